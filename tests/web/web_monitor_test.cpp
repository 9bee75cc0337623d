// linovex --headless with --web against the simulator's demo on two controllers, read as a
// browser or `curl -N` would: the channels first, then the demo's calls live; the calls stored
// in the history listed back; /metrics counting the frames. And the start refused, with the
// reason, where the web view would be open to other machines without a token.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "free_port.h"
#include "http_client.h"
#include "monitor_process.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using linovex::testing::EventReader;
using linovex::testing::freePort;
using linovex::testing::MonitorProcess;

constexpr const char* kProfile = "[Orbalink]\nZelTime=0\nZelLog=1\nZelTrace=0\nZelSound=0\n";

class WebMonitor : public linovex::testing::SimulatorTest {
protected:
    void SetUp() override {
        dir_.write("profile.ini", kProfile);
        std::filesystem::create_directories(dir_.file("prog/web"));
        dir_.write("prog/web/index.html", "<!doctype html><title>Linovex</title>\n");
        startSimulator({"--controllers", "2", "--loop", "--scenario", std::string(LINOVEX_SCENARIOS) + "/demo.frames"});
    }
    // waitForServer: the monitor answers on port within limit.
    static bool waitForServer(std::uint16_t port, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (linovex::testing::get(port, "/").status == 200) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(WebMonitor, ALiveClientSeesTheChannelsThenTheDemosCallsAndTheHistoryHasThem) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    MonitorProcess monitor(dir_, {"--quiet", "--web", std::to_string(port)});
    ASSERT_TRUE(waitForServer(port, 20s)) << monitor.err();
    EventReader events(port);
    const std::string first = events.next();
    ASSERT_EQ(first.substr(0, first.find('\n')), "channels") << first;
    // Controller 2's rows: in the first picture, or as rows of their own once the registration found it.
    bool second = first.find("{\"controller\":2,\"bChannel\":2,") != std::string::npos;

    // The demo's events, each kind at least once, the rows following them, and a stored call.
    bool ring = false, call = false, connect = false, disconnect = false, ringing = false, connected = false,
         stored = false;
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (!(ring && call && connect && disconnect && ringing && connected && stored && second) &&
           std::chrono::steady_clock::now() < end) {
        const std::string e = events.next(5s);
        if (e.empty() && events.ended()) break;
        ring = ring || e.find("call\n{\"event\":\"RING\"") == 0;
        call = call || e.find("call\n{\"event\":\"CALL\"") == 0;
        connect = connect || e.find("call\n{\"event\":\"CONNECT\"") == 0;
        disconnect = disconnect || e.find("call\n{\"event\":\"DISCONNECT\"") == 0;
        ringing = ringing || (e.find("row\n") == 0 && e.find("\"state\":\"ringing\"") != std::string::npos);
        connected = connected || (e.find("row\n") == 0 && e.find("\"state\":\"connected\"") != std::string::npos);
        stored = stored || e.find("stored\n{\"id\":") == 0;
        second = second || e.find("row\n{\"controller\":2,\"bChannel\":2,") == 0;
    }
    EXPECT_TRUE(second) << first;
    EXPECT_TRUE(ring && call && connect && disconnect) << ring << call << connect << disconnect << monitor.err();
    EXPECT_TRUE(ringing && connected) << monitor.err();
    ASSERT_TRUE(stored) << monitor.err();

    const linovex::testing::HttpReply calls = linovex::testing::get(port, "/api/calls?limit=5");
    EXPECT_EQ(calls.status, 200);
    EXPECT_EQ(calls.body.find("{\"total\":0,"), std::string::npos) << calls.body;
    EXPECT_NE(calls.body.find("\"direction\":\""), std::string::npos) << calls.body;
    const std::string metrics = linovex::testing::get(port, "/metrics").body;
    EXPECT_NE(metrics.find("\nlinovex_capi_registered 1\n"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("\nlinovex_frames_received_total{controller=\"1\"} 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nlinovex_event_clients{output=\"web_events\"} 1\n"), std::string::npos) << metrics;
    EXPECT_EQ(monitor.stop(15s), 0);
    EXPECT_TRUE(events.next(5s).empty());
    EXPECT_TRUE(events.ended());  // the stream ends with the monitor
}

TEST_F(WebMonitor, AnOpenAddressWithoutATokenIsRefusedAtTheStart) {
    const std::uint16_t port = freePort();
    MonitorProcess monitor(dir_, {"--quiet", "--web", "0.0.0.0:" + std::to_string(port)});
    EXPECT_EQ(monitor.waitForExit(20s), 2);
    EXPECT_NE(monitor.err().find("WebToken"), std::string::npos) << monitor.err();
    EXPECT_EQ(linovex::testing::get(port, "/").status, 0);
}

TEST_F(WebMonitor, TheProfileOpensItWithATokenThatTheApiAsksFor) {
    const std::uint16_t port = freePort();
    dir_.write("profile.ini", std::string(kProfile) + "[Linovex]\nWeb=0.0.0.0:" + std::to_string(port) +
                                  "\nWebToken=a-long-random-text\n");
    MonitorProcess monitor(dir_, {"--quiet"});
    ASSERT_TRUE(waitForServer(port, 20s)) << monitor.err();
    EXPECT_EQ(linovex::testing::get(port, "/api/channels").status, 401);
    EXPECT_EQ(linovex::testing::get(port, "/api/channels", "Authorization: Bearer a-long-random-text\r\n").status, 200);
    EXPECT_EQ(monitor.stop(15s), 0);
    EXPECT_EQ(monitor.err().find("a-long-random-text"), std::string::npos) << monitor.err();
}

}  // namespace
