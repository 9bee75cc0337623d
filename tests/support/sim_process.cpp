/*
 * Starts the line simulator as a child process and runs test code in forked children, with a time
 * limit on each wait. The parent forks, the child runs execTool or the test body and never returns
 * to the caller, and the parent polls waitFor, sending SIGKILL when the limit passes. Output
 * travels through files in a temporary folder, which the parent reads back.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace linovex::testing {

namespace {

using namespace std::chrono_literals;
constexpr auto kStartLimit = 5s;
constexpr auto kStopLimit = 5s;
constexpr auto kPollStep = 10ms;

// Runs in the forked child. Each failure ends in _exit(127), which skips the exit handlers and
// buffered output copied from the parent.
[[noreturn]] void execTool(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0) ::_exit(127);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    std::vector<char*> argv;
    static std::string tool = LINOVEX_LINESIM;
    argv.push_back(tool.data());
    // argv points into args and tool, so both must stay unchanged until execv.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
}

// waitFor: waits for pid to end within limit; true with its status, false when still running.
bool waitFor(pid_t pid, std::chrono::steady_clock::duration limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        // Checked after waitpid, so a child that ended during the last sleep still counts as in
        // time.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

}  // namespace

SimProcess::SimProcess(const TempDir& dir, const std::vector<std::string>& args) : dir_(dir) {
    // Port 0 lets the system choose a free port; the real one is read from the output below.
    std::vector<std::string> all{"--port", "0", "--write-rc", dir.path(), "--record", dir.file("record.txt")};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) execTool(all, dir.file("sim.out"), dir.file("sim.err"));
    const std::string marker = "listening on 127.0.0.1 port ";
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        const std::string out = output();
        const auto at = out.find(marker);
        // The line must be complete, or a half-written port such as 40 of 40123 would be taken. On
        // timeout port_ stays 0 and ready() is false.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos && !dir.read(".capi20rc").empty()) {
            port_ = std::atoi(out.c_str() + at + marker.size());
            return;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

SimProcess::~SimProcess() { stop(); }

int SimProcess::stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    if (!waitFor(pid_, kStopLimit, status_)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    // Makes later calls, including the destructor's, return the kept status instead of signalling
    // a process number that may be in use again.
    pid_ = -1;
    return status_;
}

int runTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
    TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) execTool(args, dir.file("out"), dir.file("err"));
    int status = 0;
    int code = -1;
    if (waitFor(pid, 20s, status)) {
        // Death by a signal gives -1 too, not only a timeout.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    out = dir.read("out");
    err = dir.read("err");
    return code;
}

void runIsolated(std::chrono::seconds limit, const std::function<void()>& body) {
    // Text still buffered at the fork would be printed by parent and child both.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // libcapi20 writes without MSG_NOSIGNAL: a closed server connection must not kill us.
        std::signal(SIGPIPE, SIG_IGN);
        body();
        std::fflush(stdout);
        // exit (not _exit) so that libcapi20's destructor frees this process's ApplIDs.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (!waitFor(pid, limit, status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the libcapi20 client did not finish within " << limit.count() << " s (killed)";
        return;
    }
    // Failures recorded in the child's memory do not reach the parent; only the exit status tells
    // it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the libcapi20 client failed (status " << status << "); its messages are above";
}

}  // namespace linovex::testing
