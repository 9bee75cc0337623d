// The monitor session over a CAPI driver in memory and a manual clock: what a front end is
// handed back (failed starts, retries, the tick's duties) and what its outputs hear.
#include "app/runtime/monitor_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_capi_driver.h"
#include "phonebook/phone_book.h"
#include "runtime_calls.h"
#include "telbook_builder.h"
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

using Offload = std::function<void(std::function<void()>, std::function<void()>)>;

struct SessionFixture {
    explicit SessionFixture(RestartPolicy policy, Offload offload = {})
        : session(ports(std::move(offload)), options(), policy) {}

    SessionPorts ports(Offload offload) {
        SessionPorts ports{source, clock, [] {}, [this](const std::string& text) { said.push_back(text); }};
        ports.offload = std::move(offload);
        return ports;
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

// The Name column of the session's rows: the phone book's name, else the contact's, else the
// place of the numbers' directory the call events use (Windows-1252; nothing of it with
// PlaceInNames=0).
TEST(MonitorSession, TheNameColumnShowsAnUnnamedCallersPlaceUnlessSwitchedOff) {
    struct Case {
        const char* name;
        const char* key;
        std::vector<std::string> cells;  // phone-book name, unnamed, contact's number
    };
    const Case cases[] = {
        {"key missing: on", "", {"Muster K", "M\xFCnchen", "Bert"}},
        {"PlaceInNames=1", "PlaceInNames=1\n", {"Muster K", "M\xFCnchen", "Bert"}},
        {"PlaceInNames=0", "PlaceInNames=0\n", {"Muster K", "", "Bert"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string install = dir.file("install/");
        std::filesystem::create_directories(install + "INTERN");
        for (int i = 0; i < 36; ++i) std::ofstream(install + "INTERN/ol" + std::to_string(i) + ".pcm");
        dir.write("install/telbook.dat", testing::telbookFile({{"Muster K", "0301234567", 0xFF, ""}}));
        const std::string contacts = dir.write("c.csv", "Name,Number\nBert,+49 40 1234567\n");
        testing::ScopedEnv profile("LINOVEX_PROFILE",
                                   dir.write("profile.ini", "[Kestrova]\nOLAll32=" + install + "\n[Linovex]\nCountry=DE\n" +
                                                                "Contacts=" + contacts + "\n" + c.key));
        SessionFixture f(RestartPolicy::EndMonitor);
        f.session.readOptions();
        ASSERT_NE(f.session.numbers(), nullptr);
        EXPECT_TRUE(f.session.numbers()->check(0).empty());
        ASSERT_TRUE(f.session.switchOnPhoneBook());
        CallTable& calls = f.session.engine().calls;
        const char* const callers[] = {"0301234567", "0891234567", "0401234567"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(callers[i]);
            testing::putCall(calls, i, {CallState::SetUp, 0, true, "5551", callers[i], "", 1, 16, 0});
            const RowView row = f.session.rows().RefreshRow(calls, i, false, 0);
            EXPECT_EQ(row.name, c.cells[static_cast<std::size_t>(i)]);
            EXPECT_EQ(row.nameIsPlace, i == 1 && !row.name.empty());
        }
        NRLISTFree(f.session.engine().PhoneBook);
        f.session.engine().PhoneBook = nullptr;
    }
}

// Contacts name callers without any voice server's folder: they bring the Name column with
// their names.
TEST(MonitorSession, ContactsAloneBringTheNameColumn) {
    testing::TempDir dir;
    const std::string contacts = dir.write("c.csv", "Name,Number\nBert,+49 40 1234567\n");
    testing::ScopedEnv profile("LINOVEX_PROFILE",
                               dir.write("profile.ini", "[Linovex]\nCountry=DE\nContacts=" + contacts + "\n"));
    SessionFixture f(RestartPolicy::EndMonitor);
    f.session.readOptions();
    ASSERT_NE(f.session.numbers(), nullptr);
    EXPECT_TRUE(f.session.numbers()->check(0).empty());  // the tick's first look reads the files
    ASSERT_TRUE(f.session.switchOnPhoneBook());
    CallTable& calls = f.session.engine().calls;
    testing::putCall(calls, 0, {CallState::SetUp, 0, true, "5551", "0401234567", "", 1, 16, 0});
    const RowView row = f.session.rows().RefreshRow(calls, 0, false, 0);
    EXPECT_EQ(row.name, "Bert");
    EXPECT_FALSE(row.nameIsPlace);
}

// Without phone book and contacts there is no Name column, as before.
TEST(MonitorSession, NoNamesNoNameColumn) {
    testing::TempDir dir;
    testing::ScopedEnv profile("LINOVEX_PROFILE", dir.write("profile.ini", "[Linovex]\nCountry=DE\n"));
    SessionFixture f(RestartPolicy::EndMonitor);
    f.session.readOptions();
    EXPECT_FALSE(f.session.switchOnPhoneBook());
}

// An offload as the window's: each work on another thread, its done kept until the test's
// thread (the window's event loop) gets to it.
struct ThreadOffload {
    void run(std::function<void()> work, std::function<void()> done) {
        std::thread(std::move(work)).join();
        dones.push_back(std::move(done));
    }
    void runDones() {
        for (auto& done : std::exchange(dones, {})) done();
    }
    std::vector<std::function<void()>> dones;
};

// What the engine tells, and whether all of it came on the test's thread.
class ThreadCheckingListener final : public EngineListener {
public:
    unsigned interests() const override { return kOtherEvents; }
    void rowsChanged(std::uint32_t controller) override { note("rows " + std::to_string(controller)); }
    void statusWritten(std::string_view text) override { note("status " + std::string(text)); }
    void note(const std::string& line) {
        heard.push_back(line);
        if (std::this_thread::get_id() != owner) elsewhere = true;
    }
    std::thread::id owner = std::this_thread::get_id();
    std::vector<std::string> heard;
    bool elsewhere = false;
};

TEST(MonitorSession, OffloadedCallsLeaveTheEngineToTheSessionsThreadAndReportLater) {
    ThreadOffload offload;
    SessionFixture f(RestartPolicy::EndMonitor,
                     [&offload](std::function<void()> work, std::function<void()> done) {
                         offload.run(std::move(work), std::move(done));
                     });
    ThreadCheckingListener listener;
    f.session.engine().events().subscribe(listener);
    f.driver.controllers = 2;

    // The start ran elsewhere; nothing of it reached the engine before its done.
    std::optional<capi::StartResult> started;
    f.session.startCapi([&started](const capi::StartResult& result) { started = result; });
    EXPECT_TRUE(f.session.capiBusy());
    EXPECT_FALSE(started);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(f.session.controllerCount(), 0);
    offload.runDones();
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->ok());
    EXPECT_FALSE(f.session.capiBusy());
    EXPECT_EQ(f.session.controllerCount(), 2);
    EXPECT_EQ(f.session.engine().ControllerCount, 2);
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.front(), "status " + f.session.capiStatusText());
    EXPECT_NE(f.session.capiStatusText(), "");

    // A restart of the silent line that fails: the check pass goes on at once, the failure
    // comes with the first tick after its done; no second restart while it is under way.
    f.driver.registerResult = 0x1001;
    f.silentLine();
    EXPECT_FALSE(f.pass().back().failedRestart);
    EXPECT_TRUE(f.session.capiBusy());
    f.silentLine();
    EXPECT_FALSE(f.pass().back().failedRestart);
    const auto registers = [&f] {
        const std::vector<std::string> calls = f.driver.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("register", 0) == 0; });
    };
    EXPECT_EQ(registers(), 2);
    offload.runDones();
    f.clock.advance(kTickMs);
    const TickOutcome outcome = f.session.tick();
    ASSERT_TRUE(outcome.failedRestart);
    EXPECT_EQ(outcome.failedRestart->failure, capi::StartFailure::RegistrationRefused);
    EXPECT_FALSE(listener.elsewhere);
    f.session.engine().events().unsubscribe(listener);
}

}  // namespace
}  // namespace linovex
