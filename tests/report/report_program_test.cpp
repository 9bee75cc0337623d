// linovex-report as a program: a call log imported twice adds its calls once and names the
// lines it cannot take; a damaged store is rebuilt from the log; the demo played through the
// simulator into the headless monitor comes back from the history as the call log has it; and
// its html page, opened in headless Chromium, shows its bars and hostile names as text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <regex>
#include <thread>
#include <ctime>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "monitor_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using linovex::testing::MonitorProcess;
using linovex::testing::SimProcess;
using linovex::testing::TempDir;

struct ReportRun {
    int code = -1;
    std::string out;
    std::string err;
};

// report: linovex-report with args, its output and errors through files of dir.
ReportRun report(const TempDir& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {"LC_ALL=C.UTF-8"}) {
    std::vector<std::string> argv = {LINOVEX_REPORT};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = dir.file("report.out");
    const std::string errPath = dir.file("report.err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        for (const auto& e : environment) ::putenv(const_cast<char*>(e.c_str()));
        ::execv(LINOVEX_REPORT, pointers.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ReportRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = dir.read("report.out");
    run.err = dir.read("report.err");
    return run;
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

const std::string kLog =
    "05.03.2026,14:07:09,01:05,1,<,4711,0301234567\r\n"
    "this is no call\r\n"
    "05.03.2026,15:00:00,00:00,1,<,4711,0309999,Anna\r\n"
    "\r\n"
    "32.03.2026,15:00:00,00:00,1,<,4711,0309999\r\n"
    "06.03.2026,09:30:00,00:12,1,>,4712,08912345\r\n";

TEST(ReportProgram, ImportingTwiceAddsNothingAndNamesTheLinesItCannotTake) {
    TempDir dir;
    const std::string log = dir.write("LINOVEX.TXT", kLog);
    const std::string db = dir.file("LINOVEX.sqlite");
    ReportRun first = report(dir, {"--import", log, "--db", db});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("3 calls added, 0 already in the history, 2 lines not call-log lines"), std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find(log + ":2: not a call-log line"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find(log + ":5: not a call-log line"), std::string::npos) << first.err;
    ReportRun second = report(dir, {"--import", log, "--db", db});
    EXPECT_EQ(second.code, 0);
    EXPECT_NE(second.out.find("0 calls added, 3 already in the history, 2 lines not call-log lines"), std::string::npos)
        << second.out;

    ReportRun csv = report(dir, {"--db", db, "--format", "csv", "--from", "2026-03-05", "--to", "2026-03-05"});
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(count(csv.out, "\r\n"), 3U) << csv.out;  // the header and the two calls of the 5th
    ReportRun missed = report(dir, {"--db", db, "--missed", "--format", "json"});
    EXPECT_EQ(count(missed.out, "\"remote\": \"0309999\""), 1U) << missed.out;
    EXPECT_EQ(count(missed.out, "\"remote\""), 1U) << missed.out;
}

TEST(ReportProgram, ADamagedStoreIsRefusedAndRebuiltFromTheLog) {
    TempDir dir;
    dir.write("LINOVEX.TXT", kLog);
    const std::string db = dir.write("LINOVEX.sqlite", std::string(8192, '\x5a'));
    ReportRun refused = report(dir, {"--db", db});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("--rebuild"), std::string::npos) << refused.err;
    ReportRun rebuilt = report(dir, {"--rebuild", "--db", db});
    EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
    ReportRun list = report(dir, {"--db", db, "--format", "csv"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(count(list.out, "\r\n"), 4U) << list.out;
    EXPECT_EQ(report(dir, {"--db", db, "--format", "xml"}).code, 2);
}

// One line of the call log in the fields a report must repeat.
struct LoggedCall {
    std::string direction, own, remote;
    int seconds = 0;
    bool operator==(const LoggedCall&) const = default;
};

std::vector<LoggedCall> callsOfLog(const std::string& log) {
    // "dd.mm.yyyy,hh:mm:ss,MM:SS,service,<|>,[c-]own,remote": split here on its own.
    std::vector<LoggedCall> calls;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        if (f.size() < 7) continue;
        LoggedCall c;
        c.seconds = std::stoi(f[2].substr(0, f[2].find(':'))) * 60 + std::stoi(f[2].substr(f[2].find(':') + 1));
        c.direction = f[4] == "<" ? "in" : "out";
        c.own = f[5].size() > 2 && f[5][1] == '-' ? f[5].substr(2) : f[5];
        c.remote = f[6];
        calls.push_back(c);
    }
    return calls;
}

std::vector<LoggedCall> callsOfJson(const std::string& json, std::size_t& inLog) {
    std::vector<LoggedCall> calls;
    const std::regex object(
        R"re(\{"start": "[^"]*", .*?"direction": "(in|out)", .*?"own": "([^"]*)", "remote": "([^"]*)", .*?"seconds": (\d+), .*?"in_log": (true|false), "monitor": "[^"]*"[^{}]*\})re");
    inLog = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), object); it != std::sregex_iterator(); ++it) {
        LoggedCall c;
        c.direction = (*it)[1];
        c.own = (*it)[2];
        c.remote = (*it)[3];
        c.seconds = std::stoi((*it)[4]);
        inLog += (*it)[5] == "true" ? 1 : 0;
        calls.push_back(c);
    }
    return calls;
}

// The demo's calls, six of them, twenty times as fast (one round in about nine seconds).
constexpr std::size_t kDemoCalls = 6;
std::vector<std::string> demoSimulator() {
    return {"--controllers", "2", "--speed", "20", "--scenario", std::string(LINOVEX_SCENARIOS) + "/demo.frames"};
}

// playDemo: the headless monitor on dir follows the demo until its call log has a round's
// calls, then ends; what it said on standard error.
std::string playDemo(TempDir& dir) {
    SimProcess sim(dir, demoSimulator());
    EXPECT_TRUE(sim.ready());
    MonitorProcess monitor(dir);
    EXPECT_TRUE(monitor.waitFor([&] { return count(monitor.log(), "\r\n") >= kDemoCalls; }, 60s)) << monitor.err();
    EXPECT_EQ(monitor.stop(20s), 0) << monitor.err();
    return monitor.err();
}

TEST(ReportProgram, TheDemosHistoryListsEveryCallOfTheCallLog) {
    TempDir dir;
    dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n");
    const std::string said = playDemo(dir);
    EXPECT_EQ(said.find("history"), std::string::npos) << said;
    // The demo plays on while the monitor ends: a busy machine may log a call of the next round.
    const std::string log = dir.read("prog/LINOVEX.TXT");
    const auto logged = callsOfLog(log);
    ASSERT_GE(logged.size(), kDemoCalls) << log;

    ReportRun json = report(dir, {"--db", dir.file("prog/LINOVEX.sqlite"), "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    std::size_t inLog = 0;
    auto listed = callsOfJson(json.out, inLog);
    EXPECT_EQ(inLog, logged.size()) << json.out;
    // The log is in the order the calls ended, the list in the order they began.
    auto order = [](const LoggedCall& a, const LoggedCall& b) {
        return std::tie(a.own, a.remote, a.direction, a.seconds) < std::tie(b.own, b.remote, b.direction, b.seconds);
    };
    auto expected = logged;
    std::sort(expected.begin(), expected.end(), order);
    std::sort(listed.begin(), listed.end(), order);
    EXPECT_EQ(listed, expected) << json.out << "\n" << log;
    // Every call comes with the cause of its clearing.
    EXPECT_EQ(count(json.out, "\"cause_value\": 16"), logged.size()) << json.out;

    // The store knew every call already: an import of the same log adds nothing.
    ReportRun import = report(dir, {"--db", dir.file("prog/LINOVEX.sqlite"), "--import", dir.file("prog/LINOVEX.TXT")});
    EXPECT_NE(import.out.find("0 calls added, " + std::to_string(logged.size()) + " already in the history"),
              std::string::npos)
        << import.out;
}

TEST(ReportProgram, ADamagedHistoryNeverStopsTheMonitorNorItsCallLog) {
    TempDir dir;
    dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n");
    std::filesystem::create_directories(dir.file("prog"));
    dir.write("prog/LINOVEX.sqlite", std::string(8192, '\x5a'));
    const std::string said = playDemo(dir);
    const std::size_t logged = count(dir.read("prog/LINOVEX.TXT"), "\r\n");
    // Said once, with the way out, however many calls failed to reach it.
    EXPECT_EQ(count(said, "cannot be written"), 1U) << said;
    EXPECT_EQ(count(said, "linovex-report --rebuild"), 1U) << said;

    ReportRun rebuilt = report(dir, {"--rebuild", "--db", dir.file("prog/LINOVEX.sqlite")});
    EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
    EXPECT_NE(rebuilt.out.find(std::to_string(logged) + " calls added"), std::string::npos) << rebuilt.out;
}

// chromium: the first of Debian's names for the browser on the PATH, or "".
std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/snap/bin/"}) {
            const std::string path = std::string(folder) + name;
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
    }
    return "";
}

// runWithin: a program with its standard output to outPath; its exit code, or -1 when it had
// not ended within limit (it is killed then).
int runWithin(std::vector<std::string> argv, const std::string& outPath, std::chrono::milliseconds limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::setpgid(0, 0);
        std::vector<char*> pointers;
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(50ms);  // polling the child's end, bounded by the deadline
    }
    ::kill(-pid, SIGKILL);  // helpers the browser left behind
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> browserArgs(const TempDir& dir) {
    std::vector<std::string> args = {chromium(), "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + dir.file("chromium-profile"),
                                     "--window-size=1200,900"};
    if (::geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses root otherwise
    return args;
}

TEST(ReportProgram, TheDemosHtmlPageInABrowserShowsItsBarsAndHostileNamesAsText) {
    if (chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    TempDir dir;
    dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n");
    playDemo(dir);
    const std::string db = dir.file("prog/LINOVEX.sqlite");
    // Two more calls, two days before the demo's, with names no page may run.
    ReportRun demo = report(dir, {"--db", db, "--format", "csv"});
    ASSERT_EQ(demo.code, 0) << demo.err;
    const std::string demoDay = demo.out.substr(demo.out.find("\r\n") + 2, 10);  // the first call's YYYY-MM-DD
    const std::string day = demoDay.substr(8, 2) + "." + demoDay.substr(5, 2) + "." + demoDay.substr(0, 4);
    ASSERT_EQ(day.size(), 10U) << demo.out;
    char earlier[16];
    {
        std::tm tm{};
        tm.tm_year = std::stoi(demoDay.substr(0, 4)) - 1900;
        tm.tm_mon = std::stoi(demoDay.substr(5, 2)) - 1;
        tm.tm_mday = std::stoi(demoDay.substr(8, 2)) - 2;
        tm.tm_hour = 12;
        std::mktime(&tm);
        std::strftime(earlier, sizeof earlier, "%d.%m.%Y", &tm);
    }
    dir.write("hostile.txt", std::string(earlier) + ",10:00:00,00:00,1,<,4711,0301,<script>alert(1)</script>\r\n" +
                                 earlier + ",11:00:00,01:00,1,<,4711,0302,<img src=x onerror=alert(2)>\r\n");
    ASSERT_EQ(report(dir, {"--db", db, "--import", dir.file("hostile.txt")}).code, 0);

    ReportRun page = report(dir, {"--db", db, "--format", "html"}, {"LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(page.code, 0) << page.err;
    const std::string html = dir.write("report.html", page.out);

    auto dump = browserArgs(dir);
    dump.push_back("--dump-dom");
    dump.push_back("file://" + html);
    ASSERT_EQ(runWithin(dump, dir.file("dom.html"), 90s), 0);
    const std::string dom = dir.read("dom.html");
    // Three days from the first call to the last, the one between without calls.
    EXPECT_EQ(count(dom, "<g class=\"day\">"), 3U) << dom;
    EXPECT_NE(dom.find("<title>" + std::string(earlier) + ": Anrufe 2, kommend 2 (verpasst 1), gehend 0</title>"),
              std::string::npos)
        << dom;
    EXPECT_NE(dom.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<td>&lt;img src=x onerror=alert(2)&gt;</td>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Anrufe pro Tag"), std::string::npos);
    EXPECT_NE(dom.find(day), std::string::npos) << day;

    auto shot = browserArgs(dir);
    shot.push_back("--screenshot=" + dir.file("report.png"));
    shot.push_back("file://" + html);
    ASSERT_EQ(runWithin(shot, dir.file("shot.out"), 90s), 0);
    const std::string png = dir.read("report.png");
    EXPECT_GT(png.size(), 10000U);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
