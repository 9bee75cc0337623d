// The registration end to end: Debian's libcapi20, loaded at run time, talking to the
// simulated adapter linovex-linesim over 127.0.0.1. Each client runs in a child process
// (libcapi20 keeps one control connection per process) under an outer time-out.
#include <gtest/gtest.h>

#include <regex>

#include "box_text.h"
#include "capi/access/capi_registration.h"
#include "capi_process_source.h"
#include "capi_test_support.h"
#include "main_loop.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace linovex::capi {
namespace {

using namespace std::chrono_literals;
using testing::MainLoop;
using testing::RecordingEvents;
using testing::ScopedEnv;
using testing::SimProcess;
using testing::TempDir;
using testing::countOf;

constexpr RegistrationTiming kTiming{50ms, 2000ms, 2000ms};
constexpr std::chrono::seconds kClientLimit{30};

// Two frames of controller 1 (one from the network, one from this side), then indications.
constexpr const char* kScenario =
    "0.05 1 N 02 01 01 08 01 81 05 a1\n"
    "0.10 1 U 00 01 01 08 01 01 0d\n"
    "@0.20 1 IND CONNECT_IND 0x101\n"
    "@0.25 1 IND FACILITY_IND 0x101\n"
    "@0.30 1 IND DATA_B3_IND 0x10101 0x1234\n"
    "@0.50 1 END\n";

class LinesimRegistration : public linovex::testing::SimulatorTest {
protected:
    void start(std::vector<std::string> args) {
        args.insert(args.end(), {"--scenario", dir_.write("test.frames", kScenario)});
        startSimulator(args);
    }
};

// The cases that run against both remote modules of libcapi20. With fritzbox the library
// itself answers the manufacturer and version questions ("AVM Berlin", 2.0, 0.5).
class BothModules : public LinesimRegistration, public ::testing::WithParamInterface<const char*> {
protected:
    void start(std::vector<std::string> args) {
        args.insert(args.end(), {"--protocol", GetParam()});
        LinesimRegistration::start(args);
    }
    bool fritzbox() const { return std::string(GetParam()) == "fritzbox"; }
    std::string status() const {
        return fritzbox() ? "AVM Berlin Capi 2.0 (V0.005)" : "AVM Berlin (simulated line) Capi 2.0 (V0.301)";
    }
};
INSTANTIATE_TEST_SUITE_P(Modules, BothModules, ::testing::Values("rcapi", "fritzbox"));

// Runs one registration against the simulator: start, pump until both frames were decoded
// and the indications had time to arrive, stop. Returns the events seen.
std::vector<std::string> runRegistration(int expectedControllers, const std::string& expectedStatus) {
    RecordingEvents events;
    MainLoop loop;
    testing::CapiProcessSource source;
    SystemClock clock;
    CapiRegistration registration(source, events, clock, loop.notifier(), kTiming);
    EXPECT_TRUE(registration.CapiStart().ok()) << ::testing::PrintToString(events.log);
    if (!registration.registered()) return events.log;
    EXPECT_EQ(registration.ControllerCount(), expectedControllers);
    EXPECT_EQ(registration.CapiStatusText(), expectedStatus);
    EXPECT_TRUE(loop.pumpUntil(registration, [&] { return events.count("decode") == 2; }, 10000ms));
    loop.pumpUntil(registration, [] { return false; }, 600ms);
    const auto stopping = std::chrono::steady_clock::now();
    registration.CapiStop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, kTiming.threadEndBound + kTiming.confirmationBound);
    EXPECT_EQ(registration.PendingConfirmations(), 0);
    EXPECT_FALSE(registration.CapiThreadRunning());
    return events.log;
}

TEST_P(BothModules, AvmFormTraceFramesAndAnswers) {
    start({"--controllers", "12"});
    testing::runIsolated(kClientLimit, [this] {
        const auto log = runRegistration(8, status());
        const std::vector<std::string> frames(std::find(log.begin(), log.end(), "direction 0 >"), log.end());
        ASSERT_GE(frames.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 6),
                  (std::vector<std::string>{"direction 0 >", "decode 1 [02 01 01 08 01 81 05 A1]", "alarm",
                                            "direction 1 <", "decode 1 [00 01 01 08 01 01 0D]", "alarm"}));
    });
    const std::string record = finish();
    // Trace on for 1 to 8 only, rising; off from 8 down to 1.
    std::size_t at = 0;
    for (int c = 1; c <= 8; ++c) {
        at = record.find("trace on: controller " + std::to_string(c) + ", AVM form", at);
        EXPECT_NE(at, std::string::npos) << c;
    }
    EXPECT_EQ(record.find("trace on: controller 9"), std::string::npos);
    for (int c = 8; c >= 1; --c) {
        at = record.find("trace off: controller " + std::to_string(c) + "\n", at);
        EXPECT_NE(at, std::string::npos) << c;
    }
    // CONNECT_IND rejected with Reject 2; FACILITY_IND unanswered; DATA_B3_RESP with the handle.
    EXPECT_TRUE(std::regex_search(record, std::regex("20 00 .. .. 02 83 .. .. 01 01 00 00 02 00 09 00 00 00 00 00 00 "
                                                     "00 00 00 00 00 00 04 00 00 00 00\n")))
        << record;
    EXPECT_EQ(countOf(record, "unanswered FACILITY_IND"), 1u) << record;
    EXPECT_EQ(countOf(record, "by DATA_B3_RESP data handle 0x1234\n"), 1u) << record;
    EXPECT_EQ(countOf(record, "unexpected"), 0u) << record;
}

TEST_F(LinesimRegistration, BerkomFormAnswersEveryIndication) {
    start({"--manufacturer", "Berkom (simulated)", "--capi-version", "2,0,3,1"});
    testing::runIsolated(kClientLimit, [] {
        const auto log = runRegistration(1, "Berkom (simulated) Capi 2.0 (V3.1)");
        EXPECT_EQ(std::count(log.begin(), log.end(), "decode 1 [02 01 01 08 01 81 05 A1]"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "decode 1 [00 01 01 08 01 01 0D]"), 1);
        // The Berkom form carries no direction.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("direction", 0) == 0; }),
                  0);
    });
    const std::string record = finish();
    EXPECT_NE(record.find("trace on: controller 1, Berkom form"), std::string::npos) << record;
    EXPECT_NE(record.find("trace off: controller 1"), std::string::npos) << record;
    EXPECT_EQ(countOf(record, "by MANUFACTURER_RESP"), 2u) << record;
}

TEST_F(LinesimRegistration, UnknownManufacturerIsRefused) {
    start({"--manufacturer", "Simulated ISDN AG"});
    testing::runIsolated(kClientLimit, [] {
        RecordingEvents events;
        testing::CapiProcessSource source;
        SystemClock clock;
        CapiRegistration registration(source, events, clock, nullptr, kTiming);
        const StartResult result = registration.CapiStart();
        EXPECT_EQ(result.failure, StartFailure::WrongManufacturer);
        EXPECT_EQ(testing::boxOf(result).rfind("error Fehler: Dieses Programm funktioniert nur", 0), 0u) << testing::boxOf(result);
    });
    EXPECT_EQ(finish().find("registered an application"), std::string::npos);
}

// The simulator closes the application's connection: libcapi20 then reports "ready" for
// ever. The waiting thread ends after one empty hand-over, and the stop stays within its
// bounds.
TEST_P(BothModules, ClosedConnectionEndsTheWaitingThread) {
    start({"--scenario", dir_.write("close.frames", "@0.15 1 CLOSE\n")});
    testing::runIsolated(kClientLimit, [] {
        RecordingEvents events;
        MainLoop loop;
        testing::CapiProcessSource source;
        SystemClock clock;
        CapiRegistration registration(source, events, clock, loop.notifier(), kTiming);
        ASSERT_TRUE(registration.CapiStart().ok());
        EXPECT_TRUE(loop.pumpUntil(registration, [&] { return !registration.registered(); }, 10000ms));
        // The closed connection is a lost one: released at once, the cause kept.
        EXPECT_FALSE(registration.registered());
        EXPECT_NE(registration.lossCause().find("the server closed the connection"), std::string::npos)
            << registration.lossCause();
        // The restart after a dropped connection registers afresh (and the scenario drops it again).
        ASSERT_TRUE(registration.CapiStart().ok());
        EXPECT_FALSE(registration.connectionLost());
        EXPECT_TRUE(loop.pumpUntil(registration, [&] { return !registration.registered(); }, 10000ms));
        EXPECT_FALSE(loop.waitForPosted(300ms));
        const auto stopping = std::chrono::steady_clock::now();
        registration.CapiStop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, kTiming.confirmationBound + 500ms);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "closed by the scenario"), 2u) << record;
    EXPECT_EQ(countOf(record, "registered an application"), 2u) << record;
    EXPECT_EQ(countOf(record, "trace on: controller 1, AVM form"), 2u) << record;
}

}  // namespace
}  // namespace linovex::capi
