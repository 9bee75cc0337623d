#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "capi_client.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace linovex::testing {

// LinesimTest: one simulator per test on its own port, HOME pointing at the folder that
// holds its .capi20rc (ctest may run these tests in parallel).
class LinesimTest : public ::testing::Test {
protected:
    // The simulator must end cleanly on SIGTERM (and, in the sanitizer build, without leaks).
    void TearDown() override {
        if (!sim_) return;
        const int status = sim_->stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "linovex-linesim ended with status " << status << "\n" << dir_.read("sim.err");
    }
    void start(const std::vector<std::string>& args) {
        sim_ = std::make_unique<SimProcess>(dir_, args);
        ASSERT_TRUE(sim_->ready()) << sim_->output() << dir_.read("sim.err");
        home_ = std::make_unique<ScopedEnv>("HOME", dir_.path());
    }
    static std::string data(const std::string& name) { return std::string(LINOVEX_TEST_DATA) + "/linesim/" + name; }
    // finish: stops the simulator and returns its record file (messages and notes).
    std::string finish() {
        sim_->stop();
        return sim_->record();
    }
    static std::size_t countOf(const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ScopedEnv> home_;
};

// A generous outer limit for one libcapi20 client run.
inline constexpr std::chrono::seconds kClientLimit{20};

// zeroNumber: the message with ApplID and message number zeroed, for byte comparisons.
inline Bytes zeroNumber(Bytes m) {
    m = withoutApplId(std::move(m));
    if (m.size() >= 8) m[6] = m[7] = 0;
    return m;
}

}  // namespace linovex::testing
