#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "box_text.h"
#include "capi/access/capi_registration.h"
#include "capi_test_support.h"
#include "fake_capi_driver.h"
#include "main_loop.h"
#include "temp_dir.h"

namespace linovex::capi {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FakeCapiDriver;
using testing::FakeDriverSource;
using testing::hexBytes;
using testing::hexText;
using testing::MainLoop;
using testing::RecordingEvents;

constexpr RegistrationTiming kTestTiming{20ms, 300ms, 300ms};

struct Fixture {
    // The fake is a local driver: no REMOTE line of the developer's own .capi20rc applies.
    testing::TempDir home;
    testing::ScopedEnv homeVariable{"HOME", home.path()};
    FakeCapiDriver driver;
    FakeDriverSource source{driver};
    RecordingEvents events;
    MainLoop loop;
    ManualClock clock{LocalTime{2004, 3, 5, 14, 5, 0, 0, 5}};
    CapiRegistration registration{source, events, clock, loop.notifier(), kTestTiming};

    bool pumpUntilConfirmed(int pending) {
        return loop.pumpUntil(registration, [&] { return registration.PendingConfirmations() == pending; });
    }
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string avmTrace(bool on, int controller) {
    char address[4];
    std::snprintf(address, sizeof address, "%02X", controller);
    return on ? std::string("1D 00 07 00 FF 80 00 00 ") + address + " 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 04 80 0C 00 00"
              : std::string("1A 00 07 00 FF 80 00 00 ") + address + " 00 00 00 41 56 4D 21 00 00 00 00 01 00 00 00 01 00";
}

// 12 controllers reported: the trace goes on for 1 to 8, in rising order, and off from 8
// down to 1; the confirmations of both are counted.
TEST(CapiRegistration, StartAndStopWithTwelveControllers) {
    Fixture f;
    f.driver.controllers = 12;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    EXPECT_TRUE(f.registration.registered());
    EXPECT_EQ(f.registration.ControllerCount(), 8);
    EXPECT_FALSE(f.registration.BerkomTrace());
    EXPECT_EQ(f.registration.CapiApplId(), 7u);
    EXPECT_EQ(f.registration.CapiStatusText(), "AVM Berlin Capi 2.0 (V0.311)");

    const auto calls = f.driver.calls();
    const std::vector<std::string> opening(calls.begin(), calls.begin() + 5);
    EXPECT_EQ(opening, (std::vector<std::string>{"installed", "version", "manufacturer", "profile 0", "register 2 1 128"}));

    auto puts = f.driver.puts();
    ASSERT_EQ(puts.size(), 8u);
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(hexText(puts[c - 1]), avmTrace(true, c));

    std::vector<std::string> expectedEvents{"status AVM Berlin Capi 2.0 (V0.311)"};
    for (int c = 1; c <= 8; ++c) expectedEvents.push_back("clear " + std::to_string(c));
    expectedEvents.push_back("last frame time " + std::to_string(f.clock.secondsSince1970()));  // the given clock's
    EXPECT_EQ(f.events.log, expectedEvents);

    // The eight confirmations arrive through hand-overs and are counted down.
    ASSERT_TRUE(f.pumpUntilConfirmed(-8));

    // The confirmations of the trace-off requests wake the waiting thread, which sees the
    // stop and ends without another hand-over.
    const int postedBefore = f.loop.posted();
    f.registration.CapiStop();
    EXPECT_EQ(f.loop.posted(), postedBefore);
    puts = f.driver.puts();
    ASSERT_EQ(puts.size(), 16u);
    for (int c = 8; c >= 1; --c) EXPECT_EQ(hexText(puts[8 + (8 - c)]), avmTrace(false, c));
    EXPECT_EQ(f.registration.PendingConfirmations(), 0);
    EXPECT_FALSE(f.registration.registered());
    EXPECT_FALSE(f.registration.CapiThreadRunning());
    EXPECT_EQ(f.driver.releases(), 1);
    EXPECT_EQ(*f.source.unloads, 1);
    EXPECT_EQ(f.driver.calls().back(), "release 7");
}

TEST(CapiRegistration, StartFailures) {
    const std::string notInstalled = "error Fehler: CAPI 2.0 ist nicht installiert!";
    const std::string wrongMaker =
        "error Fehler: Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n.";
    struct Case {
        const char* name;
        std::function<void(FakeCapiDriver&, FakeDriverSource&)> setUp;
        std::string error;
        bool help;
    };
    const Case cases[] = {
        {"driver not found", [](FakeCapiDriver&, FakeDriverSource& s) { s.found = false; }, notInstalled, false},
        {"driver not loadable", [](FakeCapiDriver&, FakeDriverSource& s) { s.loadable = false; }, notInstalled, false},
        {"not installed", [](FakeCapiDriver& d, FakeDriverSource&) { d.installedResult = 0x1009; }, notInstalled, false},
        {"version fails", [](FakeCapiDriver& d, FakeDriverSource&) { d.versionFails = true; }, notInstalled, false},
        {"CAPI 2.1", [](FakeCapiDriver& d, FakeDriverSource&) { d.version[1] = 1; }, notInstalled, false},
        {"CAPI 1.1", [](FakeCapiDriver& d, FakeDriverSource&) { d.version[0] = 1, d.version[1] = 1; }, notInstalled,
         false},
        {"unknown maker", [](FakeCapiDriver& d, FakeDriverSource&) { d.manufacturer = "Simulated ISDN AG"; }, wrongMaker,
         true},
        {"registration refused", [](FakeCapiDriver& d, FakeDriverSource&) { d.registerResult = 0x1001; },
         "error Fehler: Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode 1001h", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.setUp(f.driver, f.source);
        const StartResult result = f.registration.CapiStart();
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(f.registration.registered());
        EXPECT_FALSE(f.registration.CapiThreadRunning());
        EXPECT_EQ(testing::boxOf(result), c.error);
        // The help file goes with the wrong maker only; the front end opens it.
        EXPECT_EQ(result.failure == StartFailure::WrongManufacturer, c.help);
        EXPECT_EQ(*f.source.unloads, f.source.loads == 1 && f.source.loadable ? 1 : 0);
        EXPECT_TRUE(f.driver.puts().empty());
        EXPECT_EQ(f.driver.releases(), 0);
    }
}

TEST(CapiRegistration, StopWithoutDriverDoesNothing) {
    Fixture f;
    f.registration.CapiStop();
    EXPECT_TRUE(f.driver.calls().empty());
    EXPECT_TRUE(f.events.log.empty());
}

TEST(CapiRegistration, BerkomDriverUsesTheBerkomForm) {
    Fixture f;
    f.driver.manufacturer = "Berkom GmbH";
    f.driver.version[2] = 3;
    f.driver.version[3] = 1;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    EXPECT_TRUE(f.registration.BerkomTrace());
    EXPECT_EQ(f.registration.CapiStatusText(), "Berkom GmbH Capi 2.0 (V3.1)");
    ASSERT_TRUE(f.pumpUntilConfirmed(-1));
    EXPECT_EQ(hexText(f.driver.puts().at(0)), "13 00 07 00 FF 80 00 00 01 00 00 00 20 53 43 42 02 21 01");

    f.driver.queue(hexBytes("17 00 07 00 FF 82 21 43  01 00 00 00  20 53 43 42  06 00 00 02 08 01 7F"));
    ASSERT_TRUE(f.loop.pumpUntil(f.registration, [&] { return f.driver.puts().size() == 2; }));
    EXPECT_EQ(hexText(f.driver.puts().at(1)), "11 00 07 00 FF 83 21 43 01 00 00 00 20 53 43 42 00");
    EXPECT_EQ(f.events.count("decode 1 [02 08 01 7F]"), 1);
    EXPECT_EQ(f.events.count("alarm"), 1);

    f.registration.CapiStop();
    EXPECT_EQ(hexText(f.driver.puts().back()), "13 00 07 00 FF 80 00 00 01 00 00 00 20 53 43 42 02 21 00");
}

// Each queued message is one hand-over and one fetch, in queue order; indications are
// answered as they arrive.
TEST(CapiRegistration, QueuedMessagesAreHandedOverOneByOne) {
    Fixture f;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(f.pumpUntilConfirmed(-1));
    const int fetchesBefore = f.driver.fetches();
    f.driver.queue(hexBytes("1C 00 07 00 02 82 01 00  01 01 00 00  01 00  02 81 31  00 00 00 00 00 00 04 00 00 00 00"));
    f.driver.queue(hexBytes("0F 00 07 00 80 82 02 00  01 01 00 00  01 00 00"));  // FACILITY_IND: no answer
    f.driver.queue(hexBytes("16 00 07 00 86 82 34 12  01 01 01 00  00 00 00 00  10 00  07 00  00 00"));
    ASSERT_TRUE(f.loop.pumpUntil(f.registration, [&] { return f.driver.fetches() == fetchesBefore + 3; }));
    const auto puts = f.driver.puts();
    ASSERT_EQ(puts.size(), 3u);
    EXPECT_EQ(hexText(puts[1]),
              "20 00 07 00 02 83 01 00 01 01 00 00 02 00 09 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00");
    EXPECT_EQ(hexText(puts[2]), "0E 00 07 00 86 83 34 12 01 01 01 00 07 00");
    f.registration.CapiStop();
}

// The deadlock the hand-over must never cause: CapiStop runs on the owner's thread while
// the waiting thread waits for that very thread to serve an arrival.
TEST(CapiRegistration, StopWhileAHandOverIsPending) {
    Fixture f;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(f.pumpUntilConfirmed(-1));
    const int postedBefore = f.loop.posted();
    f.driver.queue(hexBytes("0E 00 07 00 04 82 09 00  02 01 00 00  90 34"));  // DISCONNECT_IND
    ASSERT_TRUE(waitFor([&] { return f.loop.posted() == postedBefore + 1; }));
    // The arrival is not served; the owner stops instead.
    const auto started = std::chrono::steady_clock::now();
    f.registration.CapiStop();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, kTestTiming.threadEndBound);
    EXPECT_FALSE(f.registration.CapiThreadRunning());
    EXPECT_EQ(f.driver.releases(), 1);
    // The message of the cancelled hand-over was collected with the confirmation and answered.
    const auto puts = f.driver.puts();
    EXPECT_EQ(hexText(puts.back()), "0C 00 07 00 04 83 09 00 02 01 00 00");
    EXPECT_EQ(f.registration.PendingConfirmations(), 0);
    // The late event finds nothing to serve.
    EXPECT_FALSE(f.registration.serveHandOver());
}

// A closed connection reports "ready" for ever while the fetch finds nothing: the waiting
// thread ends after one empty hand-over instead of spinning.
TEST(CapiRegistration, ClosedConnectionEndsTheWaitingThread) {
    Fixture f;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(f.pumpUntilConfirmed(-1));
    const int fetchesBefore = f.driver.fetches();
    f.driver.closeConnection();
    ASSERT_TRUE(f.loop.pumpUntil(f.registration, [&] { return !f.registration.CapiThreadRunning(); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(f.driver.fetches(), fetchesBefore + 1);
    EXPECT_FALSE(f.loop.waitForPosted(0ms));

    const auto started = std::chrono::steady_clock::now();
    f.registration.CapiStop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kTestTiming.confirmationBound);
    EXPECT_EQ(f.driver.releases(), 1);
}

// Trace-off requests the driver never confirms: the collection ends at its bound.
TEST(CapiRegistration, UnconfirmedTraceOffEndsAtTheBound) {
    Fixture f;
    f.driver.refuseTraceOff = true;
    f.driver.controllers = 2;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(f.pumpUntilConfirmed(-2));
    const auto started = std::chrono::steady_clock::now();
    f.registration.CapiStop();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, kTestTiming.confirmationBound - 10ms);  // waits are counted in whole milliseconds
    EXPECT_LT(took, kTestTiming.confirmationBound + kTestTiming.threadEndBound);
    EXPECT_EQ(f.registration.PendingConfirmations(), 2);
    EXPECT_EQ(f.driver.releases(), 1);
    EXPECT_FALSE(f.registration.registered());
}

// A driver whose wait ignores the time-out is woken by shutting its socket down.
TEST(CapiRegistration, StuckWaitIsWokenByShutdown) {
    Fixture f;
    f.driver.waitIgnoresTimeout = true;
    f.driver.confirmRequests = false;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(waitFor([&] { return f.driver.waitsEntered() == 1; }));
    f.registration.CapiStop();
    EXPECT_TRUE(f.driver.shutDown());
    EXPECT_FALSE(f.registration.CapiThreadRunning());
    EXPECT_EQ(*f.source.unloads, 1);
    EXPECT_EQ(*f.source.keptLoaded, 0);
}

// When even that does not wake it, the stop still ends; the driver stays loaded because a
// thread is inside it.
TEST(CapiRegistration, StopEndsEvenWhenTheWaitNeverReturns) {
    Fixture f;
    f.driver.waitIgnoresTimeout = true;
    f.driver.shutdownWakes = false;
    f.driver.confirmRequests = false;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(waitFor([&] { return f.driver.waitsEntered() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    f.registration.CapiStop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3 * kTestTiming.threadEndBound);
    EXPECT_FALSE(f.registration.registered());
    EXPECT_EQ(*f.source.keptLoaded, 1);
    EXPECT_EQ(*f.source.unloads, 0);
    // The release woke the fake's wait; the detached thread ends on its own.
    ASSERT_TRUE(waitFor([&] { return f.driver.waitsReturned() >= 1; }));
    std::this_thread::sleep_for(20ms);
}

TEST(CapiRegistration, RestartMakesANewRegistration) {
    Fixture f;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    ASSERT_TRUE(f.pumpUntilConfirmed(-1));
    f.registration.CapiStop();
    f.driver.controllers = 2;
    ASSERT_TRUE(f.registration.CapiStart().ok());
    EXPECT_EQ(f.registration.ControllerCount(), 2);
    EXPECT_TRUE(f.registration.CapiThreadRunning());
    EXPECT_EQ(f.source.loads, 2);
    f.registration.CapiStop();
    EXPECT_EQ(*f.source.unloads, 2);
}

}  // namespace
}  // namespace linovex::capi
