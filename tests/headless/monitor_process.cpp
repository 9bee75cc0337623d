#include "monitor_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace linovex::testing {

namespace {
constexpr std::chrono::milliseconds kPoll{20};
}

MonitorProcess::MonitorProcess(const TempDir& dir, const std::vector<std::string>& args) : dir_(dir) {
    std::filesystem::create_directories(dir.file("prog"));
    const std::string home = dir.path();
    const std::string profile = dir.file("profile.ini");
    const std::string folder = dir.file("prog");
    const std::string out = dir.file("monitor.out");
    const std::string err = dir.file("monitor.err");
    std::vector<std::string> argv = {LINOVEX_MONITOR, "--headless", "--folder", folder};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into the strings of argv, so argv must not change from here until execv.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("LINOVEX_PROFILE", profile.c_str(), 1);
        ::execv(LINOVEX_MONITOR, pointers.data());
        ::_exit(127);
    }
}

MonitorProcess::~MonitorProcess() {
    if (pid_ > 0 && running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

bool MonitorProcess::running() {
    if (pid_ <= 0) return false;
    if (status_ != -1) return false;
    int status = 0;
    // A status can be collected only once, so it is stored and later calls return at the test
    // above.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

bool MonitorProcess::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        // The monitor may have written its last output after the check above, so the condition
        // gets one more look.
        if (!running()) return condition();
        std::this_thread::sleep_for(kPoll);
    }
    return condition();
}

int MonitorProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kPoll);
    if (running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        return -1;
    }
    // An end by exit(1) gives 1; a failed execv shows as 127.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int MonitorProcess::stop(std::chrono::milliseconds limit, std::chrono::milliseconds* took, int sig) {
    const auto start = std::chrono::steady_clock::now();
    signal(sig);
    const int code = waitForExit(limit);
    if (took != nullptr) {
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    return code;
}

void MonitorProcess::signal(int sig) const {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
    // reach.
    if (pid_ > 0) ::kill(pid_, sig);
}

}  // namespace linovex::testing
