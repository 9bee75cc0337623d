#pragma once
// Files that are no regular files, put where the monitor expects one, and a way to run code
// that must not hang on them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace linovex::testing {

// makeFifo: a FIFO at path (no writer, no reader); false when it cannot be made.
inline bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// linkToZeroDevice: path becomes a symbolic link to an endless device (/dev/zero).
inline bool linkToZeroDevice(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

// Outcome of finishesWithin.
enum class RunOutcome { Passed, Failed, Hung };

// finishesWithin: runs check in a child process that is killed after seconds; Passed when
// check returned true in time, Failed when it returned false (or crashed), Hung when it was
// killed. A blocked open or an endless read shows as Hung instead of stalling the test.
inline RunOutcome finishesWithin(unsigned seconds, const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    if (pid < 0) return RunOutcome::Failed;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return RunOutcome::Failed;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return RunOutcome::Hung;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunOutcome::Passed : RunOutcome::Failed;
}

}  // namespace linovex::testing
