// linovex --headless with the event server, through Debian's libcapi20 and the simulated
// adapter, read by a plain TCP client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "free_port.h"
#include "monitor_process.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using linovex::testing::freePort;
using linovex::testing::MonitorProcess;

// Runs the monitor as a process of its own against a simulated adapter that replays an incoming
// call, and checks the call events it gives out over TCP or on standard output. The fixture writes
// the profile and starts the simulator first; each test then starts the monitor with its own
// options. Output arrives at a time the tests do not control, so they collect it until a regular
// expression matches or a time limit passes, and then stop the monitor and look at its exit code.
std::string scenario(const char* name) { return std::string(LINOVEX_TEST_DATA) + "/headless/" + name; }

// connectWithin: connects to 127.0.0.1:port, trying again until the monitor listens.
int connectWithin(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Each try takes a new socket, because POSIX leaves the state of a socket unspecified
        // after a failed connect.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

class EventServerEndToEnd : public linovex::testing::SimulatorTest {
protected:
    void SetUp() override {
        dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n");
        // Played again and again: a client that connects during a call still sees a whole one.
        startSimulator({"--manufacturer", "AVM Berlin", "--loop", "--scenario", scenario("incoming_call.frames")});
    }
};

// A whole call: RING, CONNECT on B1 and DISCONNECT after about 3.5 s, all with one id.
const char* const kStamp = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)";

// receiveUntil: what the client on port gets until pattern shows (at most limit).
std::string receiveUntil(std::uint16_t port, const std::regex& pattern, std::chrono::seconds limit) {
    const int fd = connectWithin(port, 20s);
    if (fd < 0) return "(no connection)";
    std::string received;
    const auto end = std::chrono::steady_clock::now() + limit;
    // The search runs over everything received so far, since TCP may split a line between two
    // reads.
    while (!std::regex_search(received, pattern) && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // The 200 ms limit brings the loop back to its deadline even when the server stays silent.
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // On end of stream or an error the text so far is returned, and the caller's own check
        // then fails with that text in its message.
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return received;
}

TEST_F(EventServerEndToEnd, APlainClientReceivesRingConnectAndDisconnect) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    MonitorProcess monitor(dir_, {"--quiet", "--event-server", "127.0.0.1:" + std::to_string(port)});
    const std::string s = kStamp;
    // The three lines must follow each other directly. A client that joins in mid-call first gets
    // the tail of that call, which the search skips until a whole one has come. The range 2 to 4
    // leaves room for timing around 3.5 s.
    const std::regex call(s + ";RING;0;0301234567;4711;ISDN1;\r\n" + s + ";CONNECT;0;1;0301234567;\r\n" + s +
                          ";DISCONNECT;0;[2-4];\r\n");
    const std::string received = receiveUntil(port, call, 30s);
    EXPECT_TRUE(std::regex_search(received, call)) << received << monitor.err();
    // Nothing but whole event lines.
    EXPECT_TRUE(std::regex_match(received, std::regex("(" + s + ";(RING|CONNECT|DISCONNECT);[^\r\n]*\r\n)*")))
        << received;
    EXPECT_EQ(monitor.stop(10s), 0);
    EXPECT_EQ(monitor.err(), "");
}

TEST_F(EventServerEndToEnd, TheProfileKeySwitchesTheServerOnWithJsonLines) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    // Written before the monitor starts, in place of the fixture's profile; no --event-server
    // option is given below, so the key alone has to open the port.
    dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n[Linovex]\nEventServer=127.0.0.1:" +
                                  std::to_string(port) + "\n");
    MonitorProcess monitor(dir_, {"--quiet", "--event-format", "json"});
    const std::regex ring(R"(\{"event":"RING","id":0,[^\n]*"remote":"0301234567"[^\n]*\}\n)");
    const std::string received = receiveUntil(port, ring, 30s);
    EXPECT_TRUE(std::regex_search(received, ring)) << received << monitor.err();
    EXPECT_EQ(monitor.stop(10s), 0);
}

TEST_F(EventServerEndToEnd, AnAddressThatCannotBeListenedOnEndsTheStart) {
    // The address belongs to a block reserved for documentation, so no local interface should have
    // it and binding to it fails.
    MonitorProcess monitor(dir_, {"--quiet", "--event-server", "192.0.2.1:1012"});
    EXPECT_EQ(monitor.waitForExit(20s), 1);
    EXPECT_NE(monitor.err().find("linovex: no event server on 192.0.2.1:1012"), std::string::npos) << monitor.err();
}

TEST_F(EventServerEndToEnd, JsonOnStandardOutput) {
    MonitorProcess monitor(dir_, {"--json"});
    const std::regex disconnect(R"(\{"event":"DISCONNECT","id":0,"time":"[-0-9T:]+[+-]\d\d:\d\d","controller":1,)"
                                R"("line":"ISDN1","seconds":[2-4],"cause":"3490 aufgelegt"(,"bChannel":1)?\}\n)");
    // Waiting for the end of the call means its RING is already in the output when that is
    // searched below.
    ASSERT_TRUE(monitor.waitFor([&] { return std::regex_search(monitor.out(), disconnect); }, 30s))
        << monitor.out() << monitor.err();
    EXPECT_EQ(monitor.stop(10s), 0);
    const std::string out = monitor.out();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"((^|\n)\{"event":"RING","id":0,"time":"[^"]+","controller":1,)"
                                                  R"("line":"ISDN1","direction":"in","remote":"0301234567",)"
                                                  R"("own":"4711","remoteE164":"\+49301234567","place":"Berlin",)"
                                                  R"("numberType":"fixed_line","service":"Sprache","bChannel":1\}\n)")))
        << out;
    // The delimiter "re" is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    EXPECT_TRUE(std::regex_match(out, std::regex(R"re((\{"event":"(RING|CONNECT|DISCONNECT)"[^\n]*\}\n)*)re"))) << out;
}

}  // namespace
