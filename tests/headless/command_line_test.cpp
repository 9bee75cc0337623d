// linovex's command line: what it refuses (exit status 2, before anything starts) and its usage text.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"
#include "usage_shape.h"

namespace linovex::testing {
namespace {

// What one run of linovex left behind. runMonitor fills it by position, so the order status, out,
// err has to match its return statement.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// runMonitor: linovex with args, ended after 10 s at the latest (status -1 then).
Finished runMonitor(const std::vector<std::string>& args) {
    // Each run gets a folder of its own for the two output files. The return value is built before
    // dir goes out of scope, so both files are read while dir still exists.
    TempDir dir;
    const std::string out = dir.file("out");
    const std::string err = dir.file("err");
    // By convention the first argument is the program itself: args of {"--help"} gives two strings
    // here and three pointers below, the last one null.
    std::vector<std::string> argv = {LINOVEX_MONITOR};
    argv.insert(argv.end(), args.begin(), args.end());
    // execv takes an array of char* ended by a null pointer. The pointers lead into argv's
    // strings, so argv must not grow or change after this loop.
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child. The alarm outlives execv, so the time limit holds for linovex itself:
    // SIGALRM's default action kills it, which the parent reports as -1.
    if (pid == 0) {
        ::alarm(10);
        // Files instead of pipes: the parent can wait first and read afterwards, and a long usage
        // text cannot block the child on a full pipe.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed redirection or a failed execv ends the child with 127, which no test here
        // expects, so it shows up as a wrong status. _exit skips the exit handlers and the
        // buffered output the child inherited from the test process.
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) _exit(127);
        ::setenv("LINOVEX_PROFILE", "/nonexistent/profile.ini", 1);
        ::execv(LINOVEX_MONITOR, pointers.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit. Death by a signal becomes -1, which
    // cannot be mistaken for a real exit status (0 to 255).
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out"), dir.read("err")};
}

TEST(MonitorCommandLine, RefusedArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;  // the first line on standard error
    };
    // A vector, since the cases that depend on the build are appended below. Cases without
    // --headless run in both builds and expect the same text, so these errors have to be reported
    // ahead of the one about a build without a window.
    std::vector<Case> cases = {
        {"unknown option", {"--headless", "--bogus"}, "linovex: unknown option \"--bogus\""},
        {"an argument that is no option", {"--headless", "stray"}, "linovex: unexpected argument \"stray\""},
        {"value missing at the end", {"--headless", "--folder"}, "linovex: --folder needs a value"},
        {"option in the value's place", {"--headless", "--capture", "--quiet"}, "linovex: --capture needs a value"},
        {"empty value", {"--headless", "--event-server", ""}, "linovex: --event-server needs a value"},
        {"switch with a value", {"--headless", "--quiet=1"}, "linovex: --quiet takes no value"},
        {"event format", {"--headless", "--event-format", "xml"}, "linovex: --event-format is json or line"},
        {"MQTT address", {"--headless", "--mqtt", "[::1"}, "linovex: --mqtt needs HOST or HOST:PORT ([ADDR]:PORT for IPv6)"},
        {"restart back-off of 0", {"--headless", "--restart-backoff", "0"},
         "linovex: --restart-backoff needs seconds above 0 (at most 3600)"},
        {"restart back-off above an hour", {"--restart-backoff", "3601"},
         "linovex: --restart-backoff needs seconds above 0 (at most 3600)"},
        // A folder that is not there never gives way to another one in silence, under either front end.
        {"folder that does not exist", {"--headless", "--folder", "/nonexistent/linovex"},
         "linovex: --folder /nonexistent/linovex: no such folder"},
        {"folder that does not exist, window", {"--folder", "/nonexistent/linovex"},
         "linovex: --folder /nonexistent/linovex: no such folder"},
        {"folder that is a file", {"--headless", "--folder", "/dev/null"}, "linovex: --folder /dev/null: not a folder"},
        // Ports name their range.
        {"event server port", {"--headless", "--event-server", "99999"},
         "linovex: --event-server: the port 99999 is out of range (1 to 65535)"},
        {"event server address and port", {"--event-server", "127.0.0.1:65536"},
         "linovex: --event-server: the port 65536 is out of range (1 to 65535)"},
        {"event server port 0", {"--headless", "--event-server", "[::1]:0"},
         "linovex: --event-server: the port 0 is out of range (1 to 65535)"},
        {"event server name", {"--headless", "--event-server", "localhost:1012"},
         "linovex: --event-server needs ADDR:PORT or PORT with a numeric address ([ADDR]:PORT for IPv6)"},
        {"MQTT port", {"--headless", "--mqtt", "broker:99999"},
         "linovex: --mqtt: the port 99999 is out of range (1 to 65535)"},
        {"MQTT IPv6 port", {"--mqtt", "[::1]:0"}, "linovex: --mqtt: the port 0 is out of range (1 to 65535)"},
        {"web port", {"--headless", "--web", "70000"}, "linovex: --web: the port 70000 is out of range (1 to 65535)"},
        {"web name", {"--headless", "--web", "localhost:8080"},
         "linovex: --web: not ADDR:PORT or PORT with a numeric address ([ADDR]:PORT for IPv6)"},
        // No event server on the command line or in the profile: the format would be dropped.
        {"event format without a server", {"--headless", "--event-format", "json"},
         "linovex: --event-format goes with --event-server (or the profile key EventServer in section Linovex)"},
        {"event format without a server, window", {"--event-format", "line", "--mqtt", "127.0.0.1"},
         "linovex: --event-format goes with --event-server (or the profile key EventServer in section Linovex)"},
    };
#ifdef LINOVEX_HAVE_DESKTOP
    // --headless stands before the window's option in one case and after it in another, so the
    // conflict has to be found whatever the order.
    cases.insert(cases.end(), {
        {"tick speed below 1", {"--tick-speed", "0.5"}, "linovex: --tick-speed needs a factor from 1 to 1000"},
        // The window's options with the terminal, and the terminal's with the window.
        {"--verbose with --headless", {"--headless", "--verbose"},
         "linovex: --tick-speed and --verbose go with the window"},
        {"--tick-speed with --headless", {"--tick-speed", "2", "--headless"},
         "linovex: --tick-speed and --verbose go with the window"},
        {"--json without --headless", {"--json"},
         "linovex: --log, --trace, --no-clock, --quiet and --json go with --headless"},
        {"--quiet beside the outputs", {"--mqtt", "127.0.0.1", "--capture", "/tmp/x.pcap", "--quiet"},
         "linovex: --log, --trace, --no-clock, --quiet and --json go with --headless"},
    });
#else
    // The folder is one that exists, so the absent --headless is the reason left for refusing.
    cases.push_back({"no --headless", {"--folder", "/tmp"},
                     "linovex: this build has no desktop window; start it with --headless"});
#endif
    // The checks are EXPECTs, so a failing case does not stop those after it; the trace names the
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished r = runMonitor(c.args);
        EXPECT_EQ(r.status, 2);
        // Just the first line is compared, so more text may follow it. Without a newline, find
        // gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(MonitorCommandLine, HelpAndVersion) {
    const Finished help = runMonitor({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("usage: linovex", 0), 0u) << help.out;
    // The options expected in both builds; the window's two are added for a desktop build only.
    std::vector<std::string> options = {"--headless", "--folder", "--help",        "--version", "--log",
                                        "--trace",    "--no-clock", "--quiet",     "--json",    "--capture",
                                        "--event-server", "--event-format", "--mqtt", "--web", "--restart-backoff"};
#ifdef LINOVEX_HAVE_DESKTOP
    options.insert(options.end(), {"--verbose", "--tick-speed"});
#endif
    // The first check compares the help with the list above, the second works from the help text
    // alone.
    expectOptionsOnLinesOfTheirOwn(help.out, options);
    expectUsageLinesNameEveryOption(help.out);
    // Reading ends at --help: what follows is not looked at.
    EXPECT_EQ(runMonitor({"--help", "--bogus"}).status, 0);

    const Finished version = runMonitor({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the program name and the space after it are fixed, so a new version number does not
    // break the test.
    EXPECT_EQ(version.out.rfind("linovex ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace linovex::testing
