#pragma once
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace linovex::testing {

// MonitorProcess: `linovex --headless --folder DIR/prog ARGS` started as a child with HOME=DIR
// (where the simulator wrote .capi20rc) and LINOVEX_PROFILE=DIR/profile.ini; its standard
// output goes to DIR/monitor.out and its errors to DIR/monitor.err. ARGS are --quiet (the
// bare status lines) unless given.
class MonitorProcess {
public:
    explicit MonitorProcess(const TempDir& dir, const std::vector<std::string>& args = {"--quiet"});
    ~MonitorProcess();
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    // waitFor: polls until condition() holds or limit passes; false on time-out or when the
    // monitor ended meanwhile.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    // waitForExit: the exit code once the monitor ended by itself within limit; -1 when it
    // was still running (it is killed then) or died of a signal.
    int waitForExit(std::chrono::milliseconds limit);
    // stop: sends the signal (SIGINT unless given) and waits for the end (killed after
    // limit); returns the exit code, -1 when it had to be killed, and how long the end took.
    int stop(std::chrono::milliseconds limit, std::chrono::milliseconds* took = nullptr, int sig = SIGINT);
    // signal: sends a signal without waiting.
    void signal(int sig) const;
    bool running();

    std::string out() const { return dir_.read("monitor.out"); }
    std::string err() const { return dir_.read("monitor.err"); }
    std::string log() const { return dir_.read("prog/LINOVEX.TXT"); }

private:
    const TempDir& dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace linovex::testing
