// The monitor session over a CAPI driver in memory and a manual clock: what a front end is
// handed back (failed starts, retries, the tick's duties) and what its outputs hear.
#include "app/runtime/monitor_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_capi_driver.h"
#include "temp_dir.h"
#include "util/clock.h"

namespace linovex {
namespace {

using namespace std::chrono_literals;
using testing::FakeCapiDriver;
using testing::FakeDriverSource;

constexpr capi::RegistrationTiming kTiming{20ms, 300ms, 300ms};

// An output that writes down what it hears.
class RecordingOutput final : public SessionOutput {
public:
    void callEvent(const CallEvent& event) override {
        static const char* const kNames[] = {"RING", "CALL", "CONNECT", "DISCONNECT"};
        heard.push_back(std::string(kNames[static_cast<int>(event.kind)]) + " " + event.remote);
    }
    void controllersKnown(int count) override { heard.push_back("controllers " + std::to_string(count)); }
    std::vector<std::string> heard;
};

struct SessionFixture {
    explicit SessionFixture(RestartPolicy policy) : session(ports(), options(), policy) {}

    SessionPorts ports() {
        return SessionPorts{source, clock, [] {}, [this](const std::string& text) { said.push_back(text); }};
    }
    static SessionOptions options() {
        SessionOptions o;
        o.timing = kTiming;
        o.retryFirst = 5s;
        o.retryLimit = 20s;
        return o;
    }
    // pass: seven ticks 200 ms apart, the last of which is a check pass; the outcomes in order.
    std::vector<TickOutcome> pass() {
        std::vector<TickOutcome> outcomes;
        for (int i = 0; i < kTicksPerCheckPass; ++i) {
            clock.advance(kTickMs);
            outcomes.push_back(session.tick());
        }
        return outcomes;
    }
    // silentLine: no frame for more than a minute: the next check pass restarts the registration.
    void silentLine() { session.engine().LastFrameTime = clock.secondsSince1970() - kSilentDChannelSeconds - 1; }

    // The fake is a local driver: no REMOTE line of the developer's own .capi20rc applies.
    testing::TempDir home;
    testing::ScopedEnv homeVariable{"HOME", home.path()};
    ManualClock clock{LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}, 100000};
    FakeCapiDriver driver;
    FakeDriverSource source{driver};
    std::vector<std::string> said;
    MonitorSession session;
};

TEST(MonitorSession, TheFirstTickAndTheCheckPassAskForTheWindowsDuties) {
    SessionFixture f(RestartPolicy::EndMonitor);
    ASSERT_TRUE(f.session.startCapi().ok());
    f.session.engine().LastFrameTime = f.clock.secondsSince1970();
    const std::vector<TickOutcome> outcomes = f.pass();
    EXPECT_TRUE(outcomes.front().firstTick);
    for (std::size_t i = 0; i + 1 < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(outcomes[i].durationsDue);
        EXPECT_FALSE(outcomes[i].syncWindowState);
    }
    EXPECT_FALSE(outcomes.back().firstTick);
    EXPECT_TRUE(outcomes.back().durationsDue);
    EXPECT_TRUE(outcomes.back().syncWindowState);
    EXPECT_FALSE(outcomes.back().failedRestart);
    // No dial-up source lent: no gadget text to show.
    EXPECT_FALSE(outcomes.back().dialUpText);
}

TEST(MonitorSession, AFirstStartThatFailsIsReturnedNotPresented) {
    SessionFixture f(RestartPolicy::Retry);
    f.driver.registerResult = 0x1001;
    const capi::StartResult result = f.session.startCapi();
    EXPECT_EQ(result.failure, capi::StartFailure::RegistrationRefused);
    EXPECT_EQ(result.text, "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode 1001h");
    EXPECT_FALSE(f.session.retryPending());  // the first start's failure ends the monitor
    EXPECT_TRUE(f.said.empty());
}

TEST(MonitorSession, TheWindowsPolicyEndsTheMonitorWhenARestartFails) {
    SessionFixture f(RestartPolicy::EndMonitor);
    ASSERT_TRUE(f.session.startCapi().ok());
    f.driver.registerResult = 0x1001;
    f.silentLine();
    const TickOutcome last = f.pass().back();
    ASSERT_TRUE(last.failedRestart);
    EXPECT_EQ(last.failedRestart->failure, capi::StartFailure::RegistrationRefused);
    EXPECT_FALSE(last.retryIn);
    EXPECT_FALSE(f.session.retryPending());
}

TEST(MonitorSession, TheRetryPolicyTriesAgainOnTheBackOffUntilTheDriverIsBack) {
    SessionFixture f(RestartPolicy::Retry);
    ASSERT_TRUE(f.session.startCapi().ok());
    f.driver.registerResult = 0x1001;
    f.silentLine();
    const TickOutcome failed = f.pass().back();
    ASSERT_TRUE(failed.failedRestart);
    ASSERT_TRUE(failed.retryIn);
    EXPECT_EQ(*failed.retryIn, 5s);
    EXPECT_TRUE(f.session.retryPending());

    // Every tick until the retry is due asks nothing; the retry that fails again says so
    // without a new delay; the next one comes twice as late.
    const auto ticksUntil = [&](auto done, int limit) {
        for (int i = 0; i < limit; ++i) {
            f.clock.advance(kTickMs);
            f.session.engine().LastFrameTime = f.clock.secondsSince1970();
            const TickOutcome outcome = f.session.tick();
            if (done(outcome)) return i + 1;
        }
        return -1;
    };
    const auto failedAgain = [](const TickOutcome& o) {
        EXPECT_FALSE(o.failedRestart);
        return o.failedRetry.has_value();
    };
    EXPECT_EQ(ticksUntil(failedAgain, 100), 25);  // 5 s in ticks of 200 ms
    EXPECT_EQ(ticksUntil(failedAgain, 100), 50);  // then 10 s
    f.driver.registerResult = 0;
    const auto back = [](const TickOutcome& o) {
        EXPECT_FALSE(o.failedRetry);
        return o.registeredAgain;
    };
    EXPECT_EQ(ticksUntil(back, 200), 100);  // then 20 s, the limit
    EXPECT_FALSE(f.session.retryPending());
    EXPECT_TRUE(f.session.registration().registered());
}

TEST(MonitorSession, AResetThatCannotStartSchedulesTheRetryUnderTheRetryPolicy) {
    SessionFixture f(RestartPolicy::Retry);
    ASSERT_TRUE(f.session.startCapi().ok());
    f.driver.registerResult = 0x1001;
    const ResetOutcome outcome = f.session.reset();
    EXPECT_EQ(outcome.start.failure, capi::StartFailure::RegistrationRefused);
    ASSERT_TRUE(outcome.retryIn);
    EXPECT_EQ(*outcome.retryIn, 5s);
    EXPECT_TRUE(f.session.retryPending());
}

TEST(MonitorSession, OutputsHearTheControllersAndTheCallsUntilRemoved) {
    SessionFixture f(RestartPolicy::EndMonitor);
    RecordingOutput output;
    f.session.addOutput(output);
    f.driver.controllers = 2;
    ASSERT_TRUE(f.session.startCapi().ok());
    EXPECT_EQ(output.heard, std::vector<std::string>{"controllers 2"});

    // SETUP to all terminals on controller 1: speech, B1, calling 0301234567, called 4711.
    const std::vector<std::uint8_t> setup = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x05, 0x05, 0x04, 0x03, 0x80, 0x90,
                                             0xA3, 0x18, 0x01, 0x89, 0x6C, 0x0B, 0x21, 0x83, 0x33, 0x30, 0x31,
                                             0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x70, 0x05, 0xC1, 0x34, 0x37,
                                             0x31, 0x31, 0x7D, 0x02, 0x91, 0x81};
    f.session.engine().receiveFrame(1, 4, setup);
    EXPECT_EQ(output.heard, (std::vector<std::string>{"controllers 2", "RING 0301234567"}));
    f.session.removeOutput(output);
    f.session.engine().ClearControllerCalls(1);
    EXPECT_EQ(output.heard.size(), 2u);
}

}  // namespace
}  // namespace linovex
