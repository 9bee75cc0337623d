// The fault directives of linovex-linesim, seen through Debian's libcapi20.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>

#include <capi20.h>

#include <thread>

#include "linesim_fixture.h"

namespace linovex::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr unsigned kRegisterFailed = 0x1008;  // what libcapi20's rcapi module makes of any refusal

void switchTraceOn(unsigned app, std::uint32_t controller) {
    ASSERT_EQ(put(app, avmTraceRequest(controller, true, 0)), 0u);
    ASSERT_EQ(nextMessage(app, 2000).size(), 25u) << "the trace-on confirmation";
}

TEST_F(LinesimTest, RefusesTheFirstRegisterWhenToldAtStart) {
    start({"--scenario", data("refuse_register_start.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        EXPECT_EQ(registerApplication(app), kRegisterFailed);
        ASSERT_EQ(registerApplication(app), 0u) << "only one REGISTER is refused";
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "refused REGISTER with Info 0x1001"), 1u) << record;
}

TEST_F(LinesimTest, RefusesTheNextRegisterOnceTheDirectiveIsDue) {
    start({"--scenario", data("refuse_register_timed.frames")});
    runIsolated(kClientLimit, [] {
        unsigned first = 0;
        ASSERT_EQ(registerApplication(first), 0u);
        switchTraceOn(first, 1);
        std::this_thread::sleep_for(milliseconds(400));
        unsigned second = 0;
        EXPECT_EQ(registerApplication(second), kRegisterFailed);
        ASSERT_EQ(registerApplication(second), 0u);
        EXPECT_EQ(capi20_release(second), 0u);
        EXPECT_EQ(capi20_release(first), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "refused REGISTER with Info 0x1002"), 1u) << record;
}

// --stall-ms: REGISTER's answer and a request's confirmation come no sooner than the stall.
TEST_F(LinesimTest, HoldsEveryAnswerForTheStall) {
    start({"--stall-ms", "300"});
    runIsolated(kClientLimit, [] {
        const auto since = [](steady_clock::time_point start) {
            return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
        };
        unsigned app = 0;
        auto start = steady_clock::now();
        ASSERT_EQ(registerApplication(app), 0u);
        EXPECT_GE(since(start), milliseconds(300)) << "REGISTER";
        start = steady_clock::now();
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0)), 0u);
        ASSERT_EQ(nextMessage(app, 2000).size(), 25u) << "the trace-on confirmation";
        EXPECT_GE(since(start), milliseconds(300)) << "the trace-on confirmation";
        capi20_release(app);
    });
    finish();
}

TEST_F(LinesimTest, ClosesTheApplicationsConnectionAfterWhatWasQueued) {
    start({"--scenario", data("close.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        switchTraceOn(app, 1);
        EXPECT_EQ(nextMessage(app, 2000).size(), 34u);
        EXPECT_EQ(nextMessage(app, 2000).size(), 35u);
        // A closed connection looks like an empty queue that is always ready.
        EXPECT_TRUE(waitMessage(app, 2000));
        unsigned char* received = nullptr;
        EXPECT_EQ(capi20_get_message(app, &received), 0x1104u);
        char octet = 0;
        EXPECT_EQ(::recv(capi20_fileno(app), &octet, 1, MSG_PEEK | MSG_DONTWAIT), 0) << "end of stream";
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "closed by the scenario"), 1u) << record;
}

TEST_F(LinesimTest, SilenceDropsTheFramesOfItsPeriod) {
    start({"--scenario", data("silence.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        const auto on = steady_clock::now();
        switchTraceOn(app, 1);
        const Bytes first = nextMessage(app, 2000);
        ASSERT_EQ(first.size(), 31u);
        EXPECT_EQ(first.back(), 0x02);
        const Bytes next = nextMessage(app, 2000);
        ASSERT_EQ(next.size(), 31u);
        EXPECT_EQ(next.back(), 0x08) << "the frames at 0.2 s and 0.4 s fell into the silence";
        EXPECT_GE(steady_clock::now() - on, milliseconds(850));
        EXPECT_EQ(capi20_release(app), 0u);
    });
}

TEST_F(LinesimTest, RefusedTraceOnGivesNeitherConfirmationNorFrames) {
    start({"--scenario", data("refuse_trace.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0011)), 0u);
        EXPECT_TRUE(nextMessage(app, 700).empty());
        // The next attempt works, and 0.1 s later the one after it is refused again.
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0012)), 0u);
        EXPECT_EQ(messageNumber(nextMessage(app, 2000)), 0x0012);
        EXPECT_EQ(nextMessage(app, 2000).size(), 34u);
        std::this_thread::sleep_for(milliseconds(300));
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0013)), 0u);
        EXPECT_TRUE(nextMessage(app, 700).empty());
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "refused trace-on of controller 1"), 2u) << record;
}

// The outer time-out itself: a server that accepts but never answers leaves libcapi20 blocked
// in recv for ever; the client is killed and the test fails instead of hanging.
TEST(OuterTimeout, KillsAClientThatASilentServerLeavesHanging) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TempDir home;
    home.write(".capi20rc", "REMOTE rcapi 127.0.0.1 " + std::to_string(ntohs(address.sin_port)) + "\nTRACELEVEL 0\n");
    ScopedEnv env("HOME", home.path());
    const auto started = steady_clock::now();
    EXPECT_NONFATAL_FAILURE(runIsolated(std::chrono::seconds(1),
                                        [] {
                                            unsigned char text[64] = {};
                                            capi20_get_manufacturer(0, text);
                                        }),
                            "did not finish within 1 s");
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(5));
    ::close(listener);
}

}  // namespace
}  // namespace linovex::testing
