// linovex-report as a program: a call log imported twice adds its calls once and names the
// lines it cannot take; a damaged store is rebuilt from the log; and the demo played through
// the simulator into the headless monitor comes back from the history as the call log has it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <regex>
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
ReportRun report(const TempDir& dir, const std::vector<std::string>& args) {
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
        R"re(\{"start": "[^"]*", .*?"direction": "(in|out)", .*?"own": "([^"]*)", "remote": "([^"]*)", .*?"seconds": (\d+), .*?"in_log": (true|false), "monitor": "[^"]*"\})re");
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

TEST(ReportProgram, TheDemosHistoryListsEveryCallOfTheCallLog) {
    TempDir dir;
    dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n");
    // The demo twenty times as fast: one round of six calls in about nine seconds.
    SimProcess sim(dir, {"--controllers", "2", "--speed", "20", "--scenario",
                         std::string(LINOVEX_SCENARIOS) + "/demo.frames"});
    ASSERT_TRUE(sim.ready());
    constexpr std::size_t kDemoCalls = 6;
    {
        MonitorProcess monitor(dir);
        ASSERT_TRUE(monitor.waitFor([&] { return count(monitor.log(), "\r\n") >= kDemoCalls; }, 60s)) << monitor.err();
        EXPECT_EQ(monitor.stop(20s), 0) << monitor.err();
        EXPECT_EQ(monitor.err().find("history"), std::string::npos) << monitor.err();
    }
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
    SimProcess sim(dir, {"--controllers", "2", "--speed", "20", "--scenario",
                         std::string(LINOVEX_SCENARIOS) + "/demo.frames"});
    ASSERT_TRUE(sim.ready());
    constexpr std::size_t kDemoCalls = 6;
    MonitorProcess monitor(dir);
    ASSERT_TRUE(monitor.waitFor([&] { return count(monitor.log(), "\r\n") >= kDemoCalls; }, 60s)) << monitor.err();
    EXPECT_EQ(monitor.stop(20s), 0) << monitor.err();
    const std::size_t logged = count(dir.read("prog/LINOVEX.TXT"), "\r\n");
    // Said once, with the way out, however many calls failed to reach it.
    EXPECT_EQ(count(monitor.err(), "cannot be written"), 1U) << monitor.err();
    EXPECT_EQ(count(monitor.err(), "linovex-report --rebuild"), 1U) << monitor.err();

    ReportRun rebuilt = report(dir, {"--rebuild", "--db", dir.file("prog/LINOVEX.sqlite")});
    EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
    EXPECT_NE(rebuilt.out.find(std::to_string(logged) + " calls added"), std::string::npos) << rebuilt.out;
}

}  // namespace
