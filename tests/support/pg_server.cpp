#include "pg_server.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace linovex::testing {

namespace {

using namespace std::chrono_literals;

// newestBin: the bin folder of the highest installed server version.
std::string newestBin() {
    std::error_code ec;
    std::string best;
    int bestVersion = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = entry.path().filename().string();
        const int version = std::atoi(name.c_str());
        const std::string bin = entry.path().string() + "/bin";
        if (version > bestVersion && std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/postgres")) {
            best = bin;
            bestVersion = version;
        }
    }
    return best;
}

std::vector<std::string> split(const std::string& lines) {
    std::vector<std::string> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

PgServer::PgServer() {
    bin_ = newestBin();
    if (bin_.empty()) {
        why_ = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin); scripts/install-deps.sh installs it";
        return;
    }
    std::string pattern = "/tmp/linovex-pg-XXXXXX";  // short: a socket's path has a small limit
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_ = "mkdtemp failed";
        return;
    }
    folder_ = pattern;
    uid_ = ::geteuid();
    gid_ = ::getegid();
    if (uid_ == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            why_ = "running as root and there is no user nobody to run the server as";
            return;
        }
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        dropRoot_ = true;
        if (::chown(folder_.c_str(), uid_, gid_) != 0) {
            why_ = "cannot give " + folder_ + " to nobody";
            return;
        }
    }
    if (!run("initdb", "-D\n" + folder_ + "/data\n-U\nlinovex\n--auth=trust\n-E\nUTF8\n--locale=C.UTF-8\n-N", true)) {
        why_ = "initdb failed: " + why();
        return;
    }
    start();
}

PgServer::~PgServer() {
    stop();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string PgServer::why() const {
    std::ifstream log(folder_ + "/server.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return why_ + (text.empty() ? "" : "\n" + text);
}

std::string PgServer::url(const std::string& password) const {
    return "postgresql://linovex" + (password.empty() ? "" : ":" + password) + "@/postgres?host=" + folder_;
}

bool PgServer::run(const std::string& program, const std::string& args, bool wait) {
    std::vector<std::string> argv = {bin_ + "/" + program};
    for (auto& a : split(args)) argv.push_back(a);
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string logPath = folder_ + "/server.log";
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (dropRoot_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) ::_exit(126);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    if (!wait) {
        pid_ = pid;
        return true;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PgServer::start() {
    if (pid_ > 0) return true;
    if (!run("postgres", "-D\n" + folder_ + "/data\n-k\n" + folder_ +
                             "\n-c\nlisten_addresses=\n-c\nfsync=off\n-c\nsynchronous_commit=off\n"
                             "-c\nfull_page_writes=off\n-c\nshared_buffers=16MB\n-c\nmax_connections=30",
             false)) {
        why_ = "cannot start postgres";
        return false;
    }
    if (!waitUntilAccepting(60s)) {
        why_ = "postgres did not accept connections";
        stop();
        return false;
    }
    return true;
}

bool PgServer::waitUntilAccepting(std::chrono::milliseconds limit) {
    const std::string conninfo = "host=" + folder_ + " user=linovex dbname=postgres connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PQping(conninfo.c_str()) == PQPING_OK) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool PgServer::stop() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGINT);  // fast shutdown: sessions are ended, the data stays consistent
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return true;
}

}  // namespace linovex::testing
