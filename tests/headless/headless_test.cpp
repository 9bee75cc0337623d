// linovex --headless end to end, through Debian's libcapi20 and the simulated adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>

#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "free_port.h"
#include "monitor_process.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using linovex::testing::MonitorProcess;
using linovex::testing::SimProcess;
using linovex::testing::TempDir;
using linovex::testing::countOf;

// The CAPI messages of the simulator's record, in order ("# " notes left out).
std::vector<std::vector<std::uint8_t>> recordedMessages(const std::string& record) {
    std::vector<std::vector<std::uint8_t>> messages;
    std::istringstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string stamp, octet;
        fields >> stamp;
        std::vector<std::uint8_t> bytes;
        while (fields >> octet) bytes.push_back(static_cast<std::uint8_t>(std::stoul(octet, nullptr, 16)));
        messages.push_back(std::move(bytes));
    }
    return messages;
}

bool isMessage(const std::vector<std::uint8_t>& m, std::uint8_t command, std::uint8_t subcommand) {
    return m.size() >= 8 && m[4] == command && m[5] == subcommand;
}

std::size_t lineCount(const std::string& text) { return countOf(text, "\n"); }

std::string scenario(const char* name) { return std::string(LINOVEX_TEST_DATA) + "/headless/" + name; }

class HeadlessTest : public linovex::testing::SimulatorTest {
protected:
    void SetUp() override {
        // Never let a test touch this machine's clock; write the log, no trace, no sounds.
        dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n");
    }
    void startSim(std::vector<std::string> args) {
        args.insert(args.end(), {"--record", dir_.file("record.txt")});
        startSimulator(args);
    }
    std::string finishSim() { return finish(); }
};

// The call lasts 3.5 s of the simulator's clock; a busy machine may shift a frame by a little.
constexpr const char* kLogLinePattern = R"(\d\d\.\d\d\.\d{4},\d\d:\d\d:\d\d,00:0[2-4],16,<,4711,0301234567\r\n)";

TEST_F(HeadlessTest, FollowsACallAndEndsCleanlyOnSigint) {
    startSim({"--manufacturer", "AVM Berlin", "--capi-version", "2,0,3,17", "--scenario", scenario("incoming_call.frames")});
    MonitorProcess monitor(dir_);
    ASSERT_TRUE(monitor.waitFor([&] { return !monitor.log().empty(); }, 20s)) << monitor.out() << monitor.err();
    std::chrono::milliseconds took{};
    EXPECT_EQ(monitor.stop(10s, &took), 0);
    EXPECT_LT(took, 5s);  // thread end and confirmations are waited for 2 s each at most

    EXPECT_TRUE(std::regex_match(monitor.log(), std::regex(kLogLinePattern))) << monitor.log();
    EXPECT_EQ(monitor.out(),
              "AVM Berlin Capi 2.0 (V0.311)\n"
              "4711<0301234567\n"
              "4711<0301234567: 3490 aufgelegt\n");
    EXPECT_EQ(monitor.err(), "");
    const std::string record = finishSim();
    EXPECT_EQ(countOf(record, "trace on: controller 1, AVM form"), 1u) << record;
    EXPECT_EQ(countOf(record, "trace off: controller 1"), 1u) << record;
}

// A call log that cannot be written is said at the start and at the first line it loses,
// never passed over in silence while the start line says "on".
TEST_F(HeadlessTest, ACallLogThatCannotBeWrittenIsSaid) {
    startSim({"--manufacturer", "AVM Berlin", "--scenario", scenario("incoming_call.frames")});
    // A folder where the log should be: no one, not even root, can append to it.
    std::filesystem::create_directories(dir_.file("prog/LINOVEX.TXT"));
    MonitorProcess monitor(dir_, {});
    const std::string lost = "linovex: the call log " + dir_.file("prog/LINOVEX.TXT") +
                             " cannot be written (not a regular file): a call's line is lost";
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.err(), lost) == 1; }, 20s)) << monitor.out()
                                                                                         << monitor.err();
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_NE(monitor.out().find("LINOVEX.TXT (on, but it cannot be written: not a regular file)"), std::string::npos)
        << monitor.out();
}

TEST_F(HeadlessTest, BerkomVariantAnswersEveryFrame) {
    startSim({"--manufacturer", "Berkom ISDN", "--capi-version", "2,0,3,17", "--scenario", scenario("incoming_call.frames")});
    MonitorProcess monitor(dir_);
    ASSERT_TRUE(monitor.waitFor([&] { return !monitor.log().empty(); }, 20s)) << monitor.out() << monitor.err();
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim_->record(), "by MANUFACTURER_RESP") >= 7; }, 5s));
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_TRUE(std::regex_match(monitor.log(), std::regex(kLogLinePattern))) << monitor.log();
    EXPECT_EQ(monitor.out().substr(0, monitor.out().find('\n')), "Berkom ISDN Capi 2.0 (V3.17)");
    const std::string record = finishSim();
    EXPECT_EQ(countOf(record, "trace on: controller 1, Berkom form"), 1u) << record;
    EXPECT_EQ(countOf(record, "by MANUFACTURER_RESP"), 7u) << record;
    EXPECT_EQ(countOf(record, "unanswered"), 0u) << record;
}

// Start-up failures: the error box's text on standard error, then a line naming the cause
// and where to look, exit code 1.
TEST_F(HeadlessTest, StartFailuresEndWithTheErrorText) {
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        const char* error;
        const char* cause;  // a pattern of the cause line; "" for none
    };
    const Case cases[] = {
        {"no accepted manufacturer", {"--manufacturer", "Acme ISDN"},
         "Fehler: Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n.\n", ""},
        {"CAPI 2.1", {"--manufacturer", "AVM", "--capi-version", "2,1,3,1"}, "Fehler: CAPI 2.0 ist nicht installiert!\n",
         "linovex: the driver offers CAPI 2\\.1, 2\\.0 is needed\n"},
        // libcapi20 turns every refusal of a remote server into 0x1008.
        {"registration refused",
         {"--manufacturer", "AVM", "--scenario", scenario("refuse_register.frames")},
         "Fehler: Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode 1008h\n",
         "linovex: REGISTER failed - REMOTE rcapi 127\\.0\\.0\\.1 port \\d+ \\(from .*/\\.capi20rc\\).*\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\n");
        SimProcess sim(dir, c.simArgs);
        ASSERT_TRUE(sim.ready());
        MonitorProcess monitor(dir);
        EXPECT_EQ(monitor.waitForExit(10s), 1);
        const std::string err = monitor.err();
        EXPECT_EQ(err.substr(0, std::string(c.error).size()), c.error);
        EXPECT_TRUE(std::regex_match(err.substr(std::min(err.size(), std::string(c.error).size())), std::regex(c.cause)))
            << err;
        sim.stop();
    }
}

// Twelve controllers in the profile: the trace is switched on for 1 to 8 only, and off
// from 8 down to 1.
TEST_F(HeadlessTest, TwelveControllersAreCappedAtEight) {
    startSim({"--manufacturer", "AVM", "--controllers", "12", "--scenario", scenario("incoming_call.frames")});
    MonitorProcess monitor(dir_);
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim_->record(), "trace on:") >= 8; }, 10s)) << sim_->record();
    EXPECT_EQ(monitor.stop(10s), 0);
    const std::string record = finishSim();
    std::vector<std::string> switches;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("trace o");
        if (at != std::string::npos) switches.push_back(line.substr(at));
    }
    std::vector<std::string> expected;
    for (int c = 1; c <= 8; ++c) expected.push_back("trace on: controller " + std::to_string(c) + ", AVM form");
    for (int c = 8; c >= 1; --c) expected.push_back("trace off: controller " + std::to_string(c));
    EXPECT_EQ(switches, expected) << record;
}

// Indications besides the trace: each answered as CAPI requires, or left alone.
TEST_F(HeadlessTest, AnswersIndications) {
    startSim({"--manufacturer", "AVM", "--scenario", scenario("indications.frames")});
    MonitorProcess monitor(dir_);
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim_->record(), "delivered RESET_B3_IND") == 1; }, 10s))
        << sim_->record();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(monitor.stop(10s), 0);
    const std::string record = finishSim();
    for (const char* answered : {"CONNECT_IND", "CONNECT_ACTIVE_IND", "DISCONNECT_IND", "INFO_IND", "CONNECT_B3_IND",
                                 "CONNECT_B3_ACTIVE_IND", "DATA_B3_IND", "DISCONNECT_B3_IND"}) {
        SCOPED_TRACE(answered);
        EXPECT_EQ(countOf(record, std::string(": answered ") + answered + " #"), 1u) << record;
    }
    EXPECT_EQ(countOf(record, ": answered FACILITY_IND"), 0u);
    EXPECT_EQ(countOf(record, ": answered RESET_B3_IND"), 0u);
    EXPECT_EQ(countOf(record, "by DATA_B3_RESP data handle 0x0007\n"), 1u) << record;

    bool rejected = false;
    for (const auto& m : recordedMessages(record)) {
        // CONNECT_RESP: PLCI, then Reject 2 (normal call clearing).
        if (isMessage(m, 0x02, 0x83) && m.size() >= 14) rejected = m[12] == 0x02 && m[13] == 0x00;
    }
    EXPECT_TRUE(rejected) << record;
}

// The premium-rate alarm: printed after every frame from the one that raised it on.
TEST_F(HeadlessTest, PremiumRateAlarmRepeatsWithEveryFrame) {
    startSim({"--manufacturer", "AVM", "--scenario", scenario("premium.frames")});
    MonitorProcess monitor(dir_);
    const std::string alarm = "0190-Anruf entdeckt! 4712>010190190123456\n";
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.out(), alarm) == 4; }, 10s)) << monitor.out();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_EQ(countOf(monitor.out(), alarm), 4u) << monitor.out();
    EXPECT_EQ(countOf(monitor.out(), "4712>"), 4u) << monitor.out();  // the call text itself stays away
}

// SIGHUP resets: calls cleared, the status line back to the driver's text, the registration
// started anew (the trace file is kept). SIGUSR1 releases the registration as message 1124 does.
TEST_F(HeadlessTest, SighupResetsAndSigusr1Releases) {
    startSim({"--manufacturer", "AVM Berlin", "--capi-version", "2,0,3,17", "--scenario", scenario("incoming_call.frames")});
    MonitorProcess monitor(dir_);
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.out(), "4711<0301234567\n") == 1; }, 10s)) << monitor.out();
    monitor.signal(SIGHUP);
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim_->record(), "registered an application") == 2; }, 10s))
        << sim_->record();
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.out(), "AVM Berlin Capi 2.0 (V0.311)\n") == 2; }, 5s))
        << monitor.out();
    monitor.signal(SIGUSR1);
    ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim_->record(), "trace off: controller 1") == 2; }, 10s))
        << sim_->record();
    EXPECT_TRUE(monitor.running());
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_EQ(countOf(finishSim(), "registered an application"), 2u);
}

// The default output: where the files go, then every status line and every change of a
// channel row with the local time; the controller mark in the log and the trace head follows
// the number of controllers the registration found.
TEST(HeadlessOutput, TimedStatusLinesChannelRowsAndTheControllerMark) {
    struct Case {
        const char* controllers;
        const char* logOwn;     // field 5 of the log line
        const char* traceHead;  // after the date and time of a frame line
    };
    for (const Case& c : {Case{"1", "4711", "  >UI "}, Case{"2", "1-4711", " 1>UI "}}) {
        SCOPED_TRACE(c.controllers);
        TempDir dir;
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n");
        SimProcess sim(dir, {"--manufacturer", "AVM Berlin", "--controllers", c.controllers, "--scenario",
                             scenario("incoming_call.frames")});
        ASSERT_TRUE(sim.ready());
        MonitorProcess monitor(dir, {"--log", "--trace"});
        ASSERT_TRUE(monitor.waitFor([&] { return std::regex_search(monitor.out(), std::regex("Dauer.*\n(.*\n)*.* frei\n")); }, 20s))
            << monitor.out();
        EXPECT_EQ(monitor.stop(10s), 0);
        sim.stop();
        const std::string out = monitor.out();
        const std::string t = R"(\d\d:\d\d:\d\d )";
        for (const std::string& line :
             {std::string("Linovex \\(headless\\): call log .*/prog/LINOVEX\\.TXT \\(on\\), trace .*/prog/TRACE\\.TXT \\(on\\)"),
              std::string("Clock from the line: off"), t + "ISDN1 B1 klingelt 4711 < 0301234567 Sprache",
              t + "4711<0301234567", t + "ISDN1 B1 < belegt \\(00:00\\) 4711 < 0301234567 Sprache",
              t + "ISDN1 Ende 4711 < 0301234567 Dauer 00:0[2-4]", t + "4711<0301234567: 3490 aufgelegt",
              t + "ISDN1 B1 frei"}) {
            EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)" + line + "\n"))) << line << "\nin:\n" << out;
        }
        EXPECT_TRUE(std::regex_match(monitor.log(), std::regex(std::string(R"(\d\d\.\d\d\.\d{4},\d\d:\d\d:\d\d,00:0[2-4],16,<,)") +
                                                             c.logOwn + ",0301234567\r\n")))
            << monitor.log();
        const std::string trace = dir.read("prog/TRACE.TXT");
        EXPECT_TRUE(std::regex_search(trace, std::regex(std::string(R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d\d)") +
                                                          std::string(c.traceHead))))
            << trace.substr(0, 200);
    }
}

// A monitor on a simulator that goes away and comes back on the same port.
class ServerAway : public ::testing::Test {
protected:
    // startMonitor: the simulator, then the monitor with the back-off given, registered.
    void startMonitor(const char* backoff) {
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\n");
        sim = std::make_unique<SimProcess>(
            dir, std::vector<std::string>{"--manufacturer", "AVM", "--record", dir.file("record.txt")});
        ASSERT_TRUE(sim->ready());
        port = sim->port();
        monitor = std::make_unique<MonitorProcess>(dir, std::vector<std::string>{"--restart-backoff", backoff});
        // Registered with the trace on: the first start is over (its failure would end the monitor).
        ASSERT_TRUE(monitor->waitFor([&] { return countOf(sim->record(), "trace on: controller 1") >= 1; }, 10s))
            << monitor->out() << sim->record();
    }
    void serverGoes() {
        sim->stop();
        sim.reset();
    }
    // serverComesBack: on the same port with a call; the monitor registers again and logs it.
    void serverComesBack() {
        sim = std::make_unique<SimProcess>(dir, std::vector<std::string>{"--manufacturer", "AVM", "--port",
                                                                         std::to_string(port), "--scenario",
                                                                         scenario("incoming_call.frames")});
        ASSERT_TRUE(sim->ready());
        ASSERT_TRUE(monitor->waitFor([&] { return countOf(monitor->out(), "CAPI registered again") == 1; }, 20s))
            << monitor->out() << monitor->err();
        ASSERT_TRUE(monitor->waitFor([&] { return lineCount(monitor->log()) == 1; }, 20s)) << monitor->out();
    }

    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    int port = 0;
    std::unique_ptr<MonitorProcess> monitor;
};

// The start lines: where the files go and the clock, then the outputs that were opened: the
// capture's file and the event server's address with its format.
TEST(HeadlessOutput, StartLinesNameTheCaptureAndTheEventServer) {
    const std::uint16_t port = linovex::testing::freePort();
    ASSERT_NE(port, 0);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* name;
        std::string profileMore;  // added to the profile
        std::vector<std::string> args;
        std::vector<std::string> outputLines;  // after the first two; "DIR/" stands for the test's folder
    };
    const std::vector<Case> cases = {
        {"none", "", {}, {}},
        {"capture and event server", "", {"--capture", "DIR/line.pcap", "--event-server", server},
         {"Capture: DIR/line.pcap", "Event server: " + server + " (line format)"}},
        {"event server with JSON Lines", "", {"--event-server", server, "--event-format", "json"},
         {"Event server: " + server + " (json format)"}},
        {"capture and event server from the profile", "[Linovex]\nCaptureFile=1\nEventServer=" + server + "\n", {},
         {"Capture: DIR/prog/TRACE.PCAP", "Event server: " + server + " (line format)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n" + c.profileMore);
        const auto inDir = [&](std::string text) {
            if (text.find("DIR/") != std::string::npos) text.replace(text.find("DIR/"), 4, dir.path());
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(inDir(a));
        SimProcess sim(dir, {"--manufacturer", "AVM Berlin"});
        ASSERT_TRUE(sim.ready());
        MonitorProcess monitor(dir, args);
        ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.out(), "Capi 2.0") == 1; }, 20s))
            << monitor.out() << monitor.err();
        EXPECT_EQ(monitor.stop(10s), 0);
        sim.stop();
        std::vector<std::string> lines;
        std::istringstream out(monitor.out());
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 3 + c.outputLines.size()) << monitor.out();
        EXPECT_EQ(lines[0], "Linovex (headless): call log " + dir.file("prog/LINOVEX.TXT") + " (on), trace " +
                                dir.file("prog/TRACE.TXT") + " (off)");
        EXPECT_EQ(lines[1], "Clock from the line: off");
        for (std::size_t i = 0; i < c.outputLines.size(); ++i) EXPECT_EQ(lines[2 + i], inDir(c.outputLines[i]));
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\d\d:\d\d:\d\d AVM Berlin Capi 2\.0 .*)")))
            << lines.back();
    }
}

// A registration that cannot be started again (the server is away) no longer ends the
// headless monitor: it says so once and tries again, and follows calls when the server is back.
TEST_F(ServerAway, AFailedRestartIsTriedAgainUntilTheServerIsBack) {
    ASSERT_NO_FATAL_FAILURE(startMonitor("0.3"));
    serverGoes();
    monitor->signal(SIGHUP);  // the reset's start finds no server
    ASSERT_TRUE(monitor->waitFor([&] { return countOf(monitor->err(), "next try") >= 1; }, 30s)) << monitor->err();
    std::this_thread::sleep_for(1500ms);  // several tries fail meanwhile
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(countOf(monitor->err(), "Fehler: CAPI 2.0 ist nicht installiert!"), 1u) << monitor->err();
    ASSERT_NO_FATAL_FAILURE(serverComesBack());
    EXPECT_EQ(monitor->stop(10s), 0);
}

// A server that goes away under a running monitor is said at once, with its address, and tried
// again on the back-off schedule, well before the minute of the silent-line check.
TEST_F(ServerAway, ALostServerIsSaidAtOnceAndTriedAgainOnTheBackOff) {
    ASSERT_NO_FATAL_FAILURE(startMonitor("0.5"));
    serverGoes();
    const std::string lost = "linovex: connection to the CAPI server 127.0.0.1:" + std::to_string(port) + " lost: ";
    ASSERT_TRUE(monitor->waitFor([&] { return countOf(monitor->err(), lost) == 1; }, 15s)) << monitor->err();
    // Retries fail while the server is away: the start's error is said once, the loss once.
    ASSERT_TRUE(monitor->waitFor([&] { return countOf(monitor->err(), "nicht installiert") == 1; }, 15s))
        << monitor->err();
    EXPECT_TRUE(monitor->running());
    ASSERT_NO_FATAL_FAILURE(serverComesBack());
    EXPECT_EQ(countOf(monitor->err(), lost), 1u) << monitor->err();
    EXPECT_EQ(monitor->stop(10s), 0);
}

// After the connection is dropped (at once, on the back-off schedule), or the D-channel stays
// silent for more than 60 seconds, the monitor registers again and follows calls again.
void expectRegistrationAgainAfter(const char* name) {
    TempDir dir;
    dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\n");
    SimProcess sim(dir, {"--manufacturer", "AVM", "--scenario", scenario(name), "--record", dir.file("record.txt")});
    ASSERT_TRUE(sim.ready());
    MonitorProcess monitor(dir);
    ASSERT_TRUE(monitor.waitFor([&] { return lineCount(monitor.log()) >= 1; }, 20s)) << monitor.out();
    ASSERT_TRUE(monitor.waitFor([&] { return lineCount(monitor.log()) >= 2; }, 90s)) << monitor.out();
    EXPECT_EQ(monitor.stop(10s), 0);
    sim.stop();
    EXPECT_EQ(countOf(sim.record(), "registered an application"), 2u) << sim.record();
}

TEST(HeadlessRestart, RegistersAgainAfterALostConnection) { expectRegistrationAgainAfter("drop_then_call.frames"); }

TEST(HeadlessRestart, RegistersAgainAfterASilentLine) { expectRegistrationAgainAfter("silent_then_call.frames"); }

// lineWith: the first line of text that holds needle ("" when none does).
std::string lineWith(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    if (at == std::string::npos) return {};
    const auto start = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       (end == std::string::npos ? text.size() : end) - (start == std::string::npos ? 0 : start + 1));
}

bool namesTheServer(const std::string& line, int port) {
    const std::string p = std::to_string(port);
    return line.find("127.0.0.1:" + p) != std::string::npos || line.find("127.0.0.1 port " + p) != std::string::npos;
}

// crashLine: the line that says the CAPI process died of the library's fault ("" while none
// does). A sanitizer build's process may not die of the signal: the sanitizer catches a nested
// fault and exits with 1.
std::string crashLine(const std::string& err) {
    std::string line = lineWith(err, "crashed");
#ifdef __SANITIZE_ADDRESS__
    if (line.empty()) line = lineWith(err, "the CAPI process ended (exit status 1)");
#endif
    return line;
}

// A server whose answer to the restart's version question overflows the CAPI library's
// buffers: the library crashes in the CAPI process, the monitor stays up, says why with the
// server's address, registers again on the back-off once the server answers as it should,
// and logs the scenario's next call.
TEST(HeadlessHostileServer, ACrashOfTheCapiLibraryIsSaidAndOutlived) {
    struct Case {
        const char* name;
        const char* hostileAnswer;  // the second version question: the restart's
        const char* octets;
    };
    const Case cases[] = {
        {"3000 octets", "3000:2", "3000"},
        {"9000 octets", "9000:2", "9000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\n");
        SimProcess sim(dir, {"--manufacturer", "AVM", "--scenario", scenario("drop_then_call.frames"),
                             "--hostile-answer", c.hostileAnswer});
        ASSERT_TRUE(sim.ready());
        MonitorProcess monitor(dir, {"--quiet", "--restart-backoff", "1"});
        // The first start registers (its failure would end the monitor) and the call is logged.
        ASSERT_TRUE(monitor.waitFor([&] { return lineCount(monitor.log()) == 1; }, 20s)) << monitor.out()
                                                                                        << monitor.err();
        ASSERT_TRUE(monitor.waitFor([&] { return !crashLine(monitor.err()).empty(); }, 30s))
            << monitor.err() << sim.record();
        const std::string crash = crashLine(monitor.err());
        EXPECT_TRUE(namesTheServer(crash, sim.port())) << crash;
        EXPECT_TRUE(monitor.running());
        EXPECT_EQ(countOf(sim.record(), std::string("with a frame of ") + c.octets + " octets"), 1u) << sim.record();
        ASSERT_TRUE(monitor.waitFor([&] { return countOf(monitor.out(), "CAPI registered again") == 1; }, 30s))
            << monitor.out() << monitor.err();
        ASSERT_TRUE(monitor.waitFor([&] { return lineCount(monitor.log()) == 2; }, 20s)) << monitor.out();
        EXPECT_EQ(monitor.stop(10s), 0);
        sim.stop();
        EXPECT_EQ(countOf(sim.record(), "registered an application"), 2u) << sim.record();
    }
}

// SIGTERM ends the headless monitor with 0 within 3 s in every state: registered, waiting on
// the back-off after the CAPI process crashed, and while a start (the first one, or one that
// follows a lost connection) waits on a server that holds its answers.
TEST(HeadlessSigterm, EndsWithinThreeSecondsInEveryState) {
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        // Until the state is reached; a second simulator, when given, takes the first one's
        // place (same port) once the monitor is registered.
        std::function<bool(MonitorProcess&, SimProcess&)> reached;
        std::vector<std::string> secondSimArgs;
    };
    const std::vector<Case> cases = {
        {"registered", {"--scenario", scenario("incoming_call.frames")},
         [](MonitorProcess&, SimProcess& s) { return countOf(s.record(), "trace on: controller 1") == 1; }, {}},
        {"restart back-off after a crash of the CAPI process",
         {"--scenario", scenario("drop_then_call.frames"), "--hostile-answer", "3000:2"},
         [](MonitorProcess& m, SimProcess&) { return countOf(m.err(), "crashed") >= 1; }, {}},
        {"first start waiting on a stalling server", {"--stall-ms", "2500"},
         [](MonitorProcess&, SimProcess& s) { return countOf(s.record(), "connected") >= 1; }, {}},
        {"restart waiting on a stalling server", {},
         [](MonitorProcess&, SimProcess& s) { return countOf(s.record(), "connected") >= 1; }, {"--stall-ms", "2500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=1\n");
        const auto simArgs = [&](const std::vector<std::string>& more) {
            std::vector<std::string> args{"--manufacturer", "AVM"};
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
        auto sim = std::make_unique<SimProcess>(dir, simArgs(c.simArgs));
        ASSERT_TRUE(sim->ready());
        MonitorProcess monitor(dir);
        if (!c.secondSimArgs.empty()) {
            ASSERT_TRUE(monitor.waitFor([&] { return countOf(sim->record(), "trace on: controller 1") == 1; }, 20s))
                << monitor.err();
            const int port = sim->port();
            sim->stop();
            sim.reset();
            // The new simulator is ready once it has said its port in a new sim.out, and the
            // state is seen in its own record.
            std::filesystem::remove(dir.file("sim.out"));
            std::filesystem::remove(dir.file("record.txt"));
            std::vector<std::string> args = simArgs(c.secondSimArgs);
            args.insert(args.end(), {"--port", std::to_string(port)});
            sim = std::make_unique<SimProcess>(dir, args);
            ASSERT_TRUE(sim->ready());
        }
        ASSERT_TRUE(monitor.waitFor([&] { return c.reached(monitor, *sim); }, 30s)) << monitor.err() << sim->record();
        std::chrono::milliseconds took{};
        EXPECT_EQ(monitor.stop(10s, &took, SIGTERM), 0) << monitor.err();
        EXPECT_LT(took, 3s);
        sim->stop();
    }
}

}  // namespace
