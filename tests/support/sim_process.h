#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace linovex::testing {

// SimProcess: linovex-linesim started as a child on a free port, writing its .capi20rc,
// record file (record.txt), standard output (sim.out) and errors (sim.err) into dir.
class SimProcess {
public:
    SimProcess(const TempDir& dir, const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // ready: the server printed its port and wrote the rc file (waits up to 5 s).
    bool ready() const { return port_ != 0; }
    int port() const { return port_; }
    // stop: SIGTERM, then waits (SIGKILL after 5 s); the files are complete afterwards.
    // Returns the exit status as waitpid gives it (also on later calls).
    int stop();
    std::string record() const { return dir_.read("record.txt"); }
    std::string output() const { return dir_.read("sim.out"); }

private:
    const TempDir& dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int status_ = -1;
};

// runTool: runs linovex-linesim with args to its end (at most 20 s); returns the exit code
// (-1 when it had to be killed) and its standard output and errors.
int runTool(const std::vector<std::string>& args, std::string& out, std::string& err);

// runIsolated: runs body in a forked child with its own libcapi20 state (the library keeps one
// control connection per process) and HOME as it is now. The child's assertion failures are
// reported by the child; the parent fails when the child fails, dies, or is still running after
// limit (then it is killed: a silent server would block libcapi20 for ever).
void runIsolated(std::chrono::seconds limit, const std::function<void()>& body);

// countOf: how often needle occurs in text (overlaps counted).
inline std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// SimulatorTest: one simulator per test on its own port, HOME pointing at the folder that
// holds its .capi20rc (ctest may run these tests in parallel).
class SimulatorTest : public ::testing::Test {
protected:
    void startSimulator(const std::vector<std::string>& args) {
        sim_ = std::make_unique<SimProcess>(dir_, args);
        ASSERT_TRUE(sim_->ready()) << sim_->output() << dir_.read("sim.err");
        home_ = std::make_unique<ScopedEnv>("HOME", dir_.path());
    }
    // finish: stops the simulator and returns its record file (messages and notes).
    std::string finish() {
        sim_->stop();
        return sim_->record();
    }

    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ScopedEnv> home_;
};

}  // namespace linovex::testing
