#pragma once
// Runs the linovex-decode program for the tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace linovex::testing {

// runDecode: linovex-decode with args, its working directory folder, standard output into
// outputPath and standard error into errorPath (discarded when empty); with timeoutSeconds
// above 0 the program is ended after that long; with fileSizeLimit above 0 no file it writes
// may grow past that many bytes (a write beyond fails as on a full disk). Returns the exit
// status, -1 when it did not exit normally (also when it was ended for taking too long).
inline int runDecode(const std::vector<std::string>& args, const std::string& folder, const std::string& outputPath,
                     const std::string& errorPath = "", unsigned timeoutSeconds = 0, rlim_t fileSizeLimit = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (timeoutSeconds > 0) ::alarm(timeoutSeconds);  // kept across exec
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(folder.c_str()) != 0) _exit(127);
        if (!errorPath.empty()) {
            const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
        }
        std::string exe = LINOVEX_DECODE_EXE;
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace linovex::testing
