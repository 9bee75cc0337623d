// The line server with real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "events/line_server.h"
#include "loopback_socket.h"

namespace linovex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::connectTo;

// pump: lets the server serve what its sockets have for at most limit.
void pump(LineServer& server, std::chrono::milliseconds limit) {
    // The descriptors are asked for anew each time, as clients come and go between calls. A limit
    // of 0 looks once without waiting.
    std::vector<pollfd> fds;
    server.pollFds(fds);
    if (::poll(fds.data(), fds.size(), static_cast<int>(limit.count())) > 0) server.service();
}

// pumpUntil: serves until condition holds; false after limit.
bool pumpUntil(LineServer& server, const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds without serving
    // anything.
    while (!condition()) {
        if (Clock::now() > end) return false;
        pump(server, 10ms);
    }
    return true;
}

// readAvailable: appends what fd has now; false once the peer closed (or reset).
bool readAvailable(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        // MSG_DONTWAIT lets the loop drain the socket and come back instead of blocking once it is
        // empty.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // An n of 0 is the peer's orderly end and gives false, as does an error such as a reset;
        // only "nothing there now" gives true. Bytes read before the end are in the string even
        // when the result is false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

class LineServerTest : public ::testing::Test {
protected:
    LineServerTest() : server([this](const std::string& text) { said.push_back(text); }) {}
    void SetUp() override {
        std::string error;
        // Port 0 lets the kernel choose a free port, so tests running side by side do not collide;
        // port() then tells which one it is.
        ASSERT_TRUE(server.open(EventServerAddress{"127.0.0.1", 0}, error)) << error;
        ASSERT_NE(server.port(), 0);
    }
    void TearDown() override {
        for (const int fd : clients) ::close(fd);
    }
    // A valid descriptor only means that the kernel completed the connection. The server counts
    // the client after it has been pumped, so tests wait for clientCount() next. TearDown closes
    // the descriptor.
    int client(int rcvbuf = 0) {
        const int fd = connectTo(server.port(), rcvbuf);
        if (fd >= 0) clients.push_back(fd);
        return fd;
    }

    // Must stay declared before server, whose callback appends here: members are destroyed in
    // reverse order, so the vector outlives the server.
    std::vector<std::string> said;
    LineServer server;
    std::vector<int> clients;
};

TEST_F(LineServerTest, AClientThatNeverReadsIsCutOffWhileAReadingClientGetsEveryLine) {
    // The small receive buffer makes the kernel take less for the idle client, so the backlog
    // builds up in the server sooner.
    const int idle = client(4096);
    const int reader = client();
    ASSERT_GE(idle, 0);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(pumpUntil(server, [&] { return server.clientCount() == 2; }, 5s));

    std::string expected;
    std::string received;
    // Far more than any socket buffers hold: the idle client must fall 64 KiB behind.
    const std::string padding(150, 'x');
    int sent = 0;
    // Stops at the first drop; the bound of 100000 lines only keeps a failing run finite.
    for (; sent < 100000 && server.droppedCount() == 0; ++sent) {
        const std::string line = "event " + std::to_string(sent) + " " + padding + "\r\n";
        expected += line;
        server.send(line);
        // Twenty lines are a little over 3 KB, so the reader is emptied long before it could fall
        // 64 KiB behind itself.
        if (sent % 20 == 0) {
            pump(server, 0ms);
            ASSERT_TRUE(readAvailable(reader, received));
        }
    }
    EXPECT_EQ(server.droppedCount(), 1u) << "after " << sent << " lines";
    // The kernel's buffers do not hide a stuck client for megabytes.
    EXPECT_LT(expected.size(), 1024u * 1024u) << "cut off only after " << expected.size() << " bytes";
    EXPECT_EQ(server.clientCount(), 1u);
    // These 1000 lines have 9 to 11 bytes each, 10890 in all, so even unpumped they add far less
    // than 64 KiB to the reader's backlog.
    for (int more = 0; more < 1000; ++more) {
        const std::string line = "after " + std::to_string(more) + "\r\n";
        expected += line;
        server.send(line);
    }
    const auto end = Clock::now() + 20s;
    while (received.size() < expected.size() && Clock::now() < end) {
        pump(server, 10ms);
        ASSERT_TRUE(readAvailable(reader, received));
    }
    // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of both long texts.
    EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("64 KiB behind"), std::string::npos) << said[0];

    // The idle client finds its connection ended after less than everything.
    std::string idleGot;
    bool open = true;
    // Data still buffered in the kernel may come before the end, so reading goes on until
    // readAvailable reports the close.
    for (const auto idleEnd = Clock::now() + 10s; open && Clock::now() < idleEnd;) {
        pollfd p{idle, POLLIN, 0};
        ::poll(&p, 1, 100);
        open = readAvailable(idle, idleGot);
    }
    EXPECT_FALSE(open);
    EXPECT_LT(idleGot.size(), expected.size());
}

TEST_F(LineServerTest, ThirtyTwoClientsAreServedAndTheThirtyThirdIsClosedAtOnce) {
    for (std::size_t n = 1; n <= LineServer::kMaxClients; ++n) {
        ASSERT_GE(client(), 0);
        // Waiting after each connect has the clients taken in one by one, so the limit is reached
        // exactly when the extra one arrives.
        ASSERT_TRUE(pumpUntil(server, [&] { return server.clientCount() == n; }, 5s)) << n;
    }
    const int extra = client();
    ASSERT_GE(extra, 0) << "accepted by the kernel";
    ASSERT_TRUE(pumpUntil(server, [&] { return server.refusedCount() == 1; }, 5s));
    EXPECT_EQ(server.clientCount(), LineServer::kMaxClients);
    pollfd p{extra, POLLIN, 0};
    // poll reports the end of a stream as readable too, so this waits for the close without
    // reading.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    std::string got;
    EXPECT_FALSE(readAvailable(extra, got)) << "the 33rd sees the end";
    EXPECT_EQ(got, "");

    // The test does not pump the server after this, so the line has to reach the clients without a
    // further service() call.
    server.send("hello\r\n");
    for (std::size_t i = 0; i < LineServer::kMaxClients; ++i) {
        std::string line;
        const auto end = Clock::now() + 5s;
        while (line.size() < 7 && Clock::now() < end) {
            pollfd q{clients[i], POLLIN, 0};
            ::poll(&q, 1, 100);
            ASSERT_TRUE(readAvailable(clients[i], line));
        }
        EXPECT_EQ(line, "hello\r\n") << "client " << i;
    }
}

TEST_F(LineServerTest, InputIsReadAndIgnoredAndAClosedClientIsDropped) {
    const int talker = client();
    const int leaver = client();
    ASSERT_TRUE(pumpUntil(server, [&] { return server.clientCount() == 2; }, 5s));
    std::string garbage(200000, '\0');
    // 7 and 256 have no common factor, so the bytes 1, 8, 15 and so on run through all 256 values,
    // zero and line ends included, before they repeat.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 1);
    std::size_t written = 0;
    const auto end = Clock::now() + 10s;
    while (written < garbage.size() && Clock::now() < end) {
        // May take only part, or nothing while the buffers are full; pumping lets the server empty
        // them, and the next turn goes on from written.
        const ssize_t n = ::send(talker, garbage.data() + written, garbage.size() - written, MSG_DONTWAIT);
        if (n > 0) written += static_cast<std::size_t>(n);
        pump(server, 1ms);
    }
    EXPECT_EQ(written, garbage.size()) << "the server keeps reading";
    ::shutdown(leaver, SHUT_WR);
    // The leaver has only shut down its sending side, and that alone must make the server let it
    // go.
    ASSERT_TRUE(pumpUntil(server, [&] { return server.clientCount() == 1; }, 5s));
    server.send("still here\r\n");
    std::string got;
    for (const auto readEnd = Clock::now() + 5s; got.size() < 12 && Clock::now() < readEnd;) {
        pump(server, 10ms);
        ASSERT_TRUE(readAvailable(talker, got));
    }
    EXPECT_EQ(got, "still here\r\n");
    // The leaver is gone but not counted here: this counter is for clients cut off, as in the test
    // of the idle client.
    EXPECT_EQ(server.droppedCount(), 0u);
}

// serverSideOf: the server's descriptor of the connection whose client end is fd (-1: none).
int serverSideOf(int fd) {
    sockaddr_in mine{};
    socklen_t length = sizeof mine;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length) != 0) return -1;
    // Both ends live in this process, so the server's end is the descriptor whose peer port equals
    // the client's own port. Numbers that are not connected sockets make getpeername fail and are
    // passed over.
    for (int other = 0; other < 1024; ++other) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (other == fd || ::getpeername(other, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (peer.sin_family == AF_INET && peer.sin_port == mine.sin_port) return other;
    }
    return -1;
}

TEST_F(LineServerTest, LinesThatFallDueAtOnceLeaveOneByOneAFewMillisecondsApart) {
    const int reader = client();
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(pumpUntil(server, [&] { return server.clientCount() == 1; }, 5s));
    const int serverSide = serverSideOf(reader);
    ASSERT_GE(serverSide, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    // Without TCP_NODELAY the kernel may hold back a small segment until the previous one is
    // acknowledged and join lines together.
    ASSERT_EQ(::getsockopt(serverSide, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0) << "TCP_NODELAY";

    // A client of the kind that takes one event per read of its socket, read after every turn
    // of the loop: each read must hold one whole line.
    const std::vector<std::string> lines = {"05.03.04 14:05:00;RING;0;0301234567;4711;ISDN1;\r\n",
                                            "05.03.04 14:05:00;CALL;1;1;5550;08912345;ISDN2;\r\n",
                                            "05.03.04 14:05:00;DISCONNECT;0;0;\r\n",
                                            "05.03.04 14:05:00;DISCONNECT;1;0;\r\n"};
    for (const std::string& line : lines) server.send(line);
    std::vector<std::string> reads;
    std::vector<Clock::time_point> times;
    const auto end = Clock::now() + 5s;
    while (reads.size() < lines.size() && Clock::now() < end) {
        pollfd readable{reader, POLLIN, 0};
        // One read per turn, before the server is served again: two lines sent together would show
        // up as a single element in reads.
        if (::poll(&readable, 1, 50) == 1) {
            char buffer[4096];
            const ssize_t n = ::recv(reader, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                reads.emplace_back(buffer, static_cast<std::size_t>(n));
                times.push_back(Clock::now());
            }
        }
        std::vector<pollfd> fds;
        server.pollFds(fds);
        // Tells how long until a held-back line is due, or nothing if none waits; the poll then
        // uses 10 ms.
        const auto due = server.serviceIn();
        ::poll(fds.data(), fds.size(), due ? static_cast<int>(due->count()) : 10);
        // Called even when poll timed out, because a held-back line falls due by the clock and not
        // by a socket becoming ready.
        server.service();
    }
    EXPECT_EQ(reads, lines) << "one line per read, in order, unchanged";
    for (std::size_t i = 1; i < times.size(); ++i) {
        // Times are taken at the reader, where one line may be noticed later than the next, hence
        // the 1 ms of tolerance.
        EXPECT_GE(times[i] - times[i - 1], LineServer::kLineSpacing - 1ms) << "line " << i;
    }
    EXPECT_FALSE(server.serviceIn().has_value()) << "nothing held back any more";
}

TEST_F(LineServerTest, APortInUseIsAnError) {
    LineServer second;
    std::string error;
    EXPECT_FALSE(second.open(EventServerAddress{"127.0.0.1", server.port()}, error));
    EXPECT_NE(error, "");
    // A failed open leaves the server closed, with no address text.
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.addressText(), "");
}

// The address text names the port listened on (the chosen one for port 0), IPv6 in brackets.
TEST_F(LineServerTest, AddressTextNamesWhatIsListenedOn) {
    EXPECT_EQ(server.addressText(), "127.0.0.1:" + std::to_string(server.port()));
    LineServer v6;
    std::string error;
    // The long spelling goes in and the short one must come out, so the text is not just the input
    // repeated.
    if (v6.open(EventServerAddress{"0:0::1", 0}, error)) {  // no IPv6 loopback on some machines
        EXPECT_EQ(v6.addressText(), "[::1]:" + std::to_string(v6.port()));
    }
    server.close();
    EXPECT_EQ(server.addressText(), "");
}

TEST(EventServerAddressText, NumericAddressesAndPorts) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    // A port alone, with or without the colon, means the IPv4 loopback. Port 0 is accepted and
    // 65536 is not, host names are refused, and IPv6 needs brackets, since in "::1:1012" the port
    // could as well be part of the address.
    for (const Case& c : {Case{"127.0.0.1:1012", true, "127.0.0.1", 1012}, Case{"1012", true, "127.0.0.1", 1012},
                          Case{":1012", true, "127.0.0.1", 1012}, Case{"0.0.0.0:0", true, "0.0.0.0", 0},
                          Case{"[::1]:1012", true, "::1", 1012}, Case{"::1:1012", false, "", 0},
                          Case{"localhost:1012", false, "", 0}, Case{"127.0.0.1:65536", false, "", 0},
                          Case{"127.0.0.1:", false, "", 0}, Case{"127.0.0.1:12x", false, "", 0},
                          Case{"", false, "", 0}, Case{"[::1]1012", false, "", 0}}) {
        EventServerAddress a;
        EXPECT_EQ(parseEventServerAddress(c.text, a), c.ok) << c.text;
        // After a refusal only the result counts; what the address then holds is left open.
        if (c.ok) {
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        }
    }
}

}  // namespace
}  // namespace linovex
