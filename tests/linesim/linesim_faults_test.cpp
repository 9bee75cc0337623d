// The fault directives of linovex-linesim, seen through Debian's libcapi20.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>

#include <capi20.h>

#include <algorithm>
#include <thread>

#include "linesim_fixture.h"

namespace linovex::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Has the simulator fail on purpose and checks what a client sees of it: refused registrations and
// trace-ons, late answers, a closed connection, a silent spell and an oversized answer. Scenario
// files or start options carry the fault, libcapi20 clients meet it inside runIsolated, and the
// record from finish() shows what the simulator itself did where the library hides it. The
// oversized answer is read by RawRcapiClient over a plain socket. The last test uses a mute
// listener instead of the simulator to prove that runIsolated ends a hanging client.
constexpr unsigned kRegisterFailed = 0x1008;  // what libcapi20's rcapi module makes of any refusal

// Takes the confirmation off the queue, so the caller's next message is the first frame. A failed
// ASSERT returns from this helper only; the calling test carries on.
void switchTraceOn(unsigned app, std::uint32_t controller) {
    ASSERT_EQ(put(app, avmTraceRequest(controller, true, 0)), 0u);
    ASSERT_EQ(nextMessage(app, 2000).size(), 25u) << "the trace-on confirmation";
}

TEST_F(LinesimTest, RefusesTheFirstRegisterWhenToldAtStart) {
    start({"--scenario", data("refuse_register_start.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        // The client sees 0x1008 whatever Info the simulator sent, so the real value, 0x1001, can
        // only be checked in the record.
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
        // The scenario has to be running for its directive to fall due, and this first
        // registration must stay open meanwhile. The sleep then lets the directive's time pass
        // before the second attempt.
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
            // The cast cuts off fractions, so 299.9 ms counts as 299 and fails the check against
            // 300.
            return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
        };
        unsigned app = 0;
        auto start = steady_clock::now();
        ASSERT_EQ(registerApplication(app), 0u);
        EXPECT_GE(since(start), milliseconds(300)) << "REGISTER";
        // Restarted so that the time REGISTER was held does not count towards the confirmation.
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
        // Both frames were queued ahead of the close and must still arrive, in order; their sizes,
        // 34 and 35, tell them apart.
        EXPECT_EQ(nextMessage(app, 2000).size(), 34u);
        EXPECT_EQ(nextMessage(app, 2000).size(), 35u);
        // A closed connection looks like an empty queue that is always ready.
        EXPECT_TRUE(waitMessage(app, 2000));
        unsigned char* received = nullptr;
        // The library reports the same code as for an empty queue, so this call alone cannot tell
        // a client that the connection is gone.
        EXPECT_EQ(capi20_get_message(app, &received), 0x1104u);
        char octet = 0;
        // The socket itself tells the difference: 0 means end of stream, while an open connection
        // with nothing to read would give -1. MSG_PEEK consumes nothing and MSG_DONTWAIT keeps the
        // call from blocking.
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
        // Taken before the request, so the measured time can only be longer than the scenario's
        // own, which suits the lower bound below.
        const auto on = steady_clock::now();
        switchTraceOn(app, 1);
        const Bytes first = nextMessage(app, 2000);
        ASSERT_EQ(first.size(), 31u);
        // The frames have equal sizes, so the last octet serves to identify them.
        EXPECT_EQ(first.back(), 0x02);
        const Bytes next = nextMessage(app, 2000);
        ASSERT_EQ(next.size(), 31u);
        EXPECT_EQ(next.back(), 0x08) << "the frames at 0.2 s and 0.4 s fell into the silence";
        // Shows that the later frame kept its place in time and was not moved up to fill the gap.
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
        // Covers both halves of the claim: a confirmation or a frame within 700 ms would make the
        // result non-empty.
        EXPECT_TRUE(nextMessage(app, 700).empty());
        // The next attempt works, and 0.1 s later the one after it is refused again.
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0012)), 0u);
        // The number ties the confirmation to the second attempt; a late one for the refused
        // request would carry 0x0011.
        EXPECT_EQ(messageNumber(nextMessage(app, 2000)), 0x0012);
        EXPECT_EQ(nextMessage(app, 2000).size(), 34u);
        // Waits well past the 0.1 s mark, so the second refusal is in force before the third
        // attempt.
        std::this_thread::sleep_for(milliseconds(300));
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0013)), 0u);
        EXPECT_TRUE(nextMessage(app, 700).empty());
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    // The refused requests are 0x0011 and 0x0013; the one between them was confirmed.
    EXPECT_EQ(countOf(record, "refused trace-on of controller 1"), 2u) << record;
}

// A plain TCP client of the rcapi framing (libcapi20 would crash on the hostile answer).
class RawRcapiClient {
public:
    // Does not throw on failure, so callers must check connected() before sending. The connect is
    // skipped when no socket could be created.
    explicit RawRcapiClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawRcapiClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor; a copy would close it a second time.
    RawRcapiClient(const RawRcapiClient&) = delete;
    RawRcapiClient& operator=(const RawRcapiClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const Bytes& frame) const {
        // MSG_NOSIGNAL turns a connection closed by the peer into a false result instead of a
        // SIGPIPE that would end the test program. A partial send also counts as failure.
        return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // readFrame: one whole frame as its 2-octet length says (up to 65535 octets), within 5 s;
    // empty when it does not come whole.
    Bytes readFrame() const {
        Bytes frame;
        if (!readExactly(frame, 2)) return {};
        // High octet first, and the length counts its own two octets: 00 1b is 27, of which 25 are
        // the message.
        const std::size_t length = static_cast<std::size_t>(frame[0]) << 8 | frame[1];
        // The second argument is the total size wanted, not the remainder. A length below 2 could
        // not even cover the octets already read.
        if (length < 2 || !readExactly(frame, length)) return {};
        return frame;
    }

private:
    // Fills into until it holds size octets in all, and never asks for more, so the start of a
    // following frame stays in the socket for the next call.
    bool readExactly(Bytes& into, std::size_t size) const {
        const auto deadline = steady_clock::now() + std::chrono::seconds(5);
        while (into.size() < size) {
            // Worked out anew on each pass against one fixed deadline, so a peer that sends single
            // octets cannot stretch the wait.
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            pollfd readable{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return false;
            std::uint8_t chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, size - into.size()), 0);
            // 0 is the end of the stream, a negative value an error; either way the frame will not
            // be completed.
            if (n <= 0) return false;
            into.insert(into.end(), chunk, chunk + n);
        }
        return true;
    }

    // Owned by this object; negative when the socket could not be created.
    int fd_;
    bool connected_ = false;
};

// --hostile-answer 3000:2: the second GET_VERSION question, on whichever connection it comes,
// gets a frame of 3000 octets (the version answer, then filler, the length saying 3000); the
// questions before and after it get the plain answer.
TEST_F(LinesimTest, AnswersTheNthVersionQuestionWithAnOversizedFrame) {
    start({"--hostile-answer", "3000:2"});
    // GET_VERSION: an 8-octet header, command FC, subcommand FF, in its rcapi frame.
    const Bytes question = fromHex("00 0a 08 00 00 00 fc ff 01 00");
    // The answer (command FD): a 25-octet message with CAPI 2.0, manufacturer version 3.1.
    const Bytes plain =
        fromHex("00 1b 19 00 00 00 fd ff 00 00 10 02 00 00 00 00 00 00 00 03 00 00 00 01 00 00 00");
    RawRcapiClient first(sim_->port());
    ASSERT_TRUE(first.connected());
    ASSERT_TRUE(first.send(question));
    EXPECT_EQ(first.readFrame(), plain) << "question 1";

    // A second connection shows that the questions are counted across connections: first asks
    // number 1, this one 2 and 3, then first again number 4.
    RawRcapiClient second(sim_->port());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(second.send(question));
    const Bytes hostile = second.readFrame();
    ASSERT_EQ(hostile.size(), 3000u) << "question 2";
    // 0b b8 is 11 * 256 + 184 = 3000, so the length agrees with the size really sent.
    EXPECT_EQ(Bytes(hostile.begin(), hostile.begin() + 2), fromHex("0b b8"));
    // The two length octets are left out, as they differ; the 25 octets of the message must equal
    // the plain answer.
    EXPECT_EQ(Bytes(hostile.begin() + 2, hostile.begin() + 27), Bytes(plain.begin() + 2, plain.end()));
    EXPECT_EQ(std::count(hostile.begin() + 27, hostile.end(), 0x41), 3000 - 27) << "the filler";
    ASSERT_TRUE(second.send(question));
    EXPECT_EQ(second.readFrame(), plain) << "question 3, on the same connection";
    ASSERT_TRUE(first.send(question));
    EXPECT_EQ(first.readFrame(), plain) << "question 4";
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "answers version question 2 with a frame of 3000 octets"), 1u) << record;
    // The shorter text counts oversized answers to any question, so exactly one was sent in all.
    EXPECT_EQ(countOf(record, "with a frame of"), 1u) << record;
}

// The outer time-out itself: a server that accepts but never answers leaves libcapi20 blocked
// in recv for ever; the client is killed and the test fails instead of hanging.
TEST(OuterTimeout, KillsAClientThatASilentServerLeavesHanging) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    // The port stays 0, which lets the system choose a free one; getsockname reads it back after
    // the bind.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // accept is never called. The system completes the connection from the backlog, so the client
    // connects, asks, and then waits for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TempDir home;
    home.write(".capi20rc", "REMOTE rcapi 127.0.0.1 " + std::to_string(ntohs(address.sin_port)) + "\nTRACELEVEL 0\n");
    // libcapi20 looks for .capi20rc in HOME, so this must be in place before the client runs.
    ScopedEnv env("HOME", home.path());
    const auto started = steady_clock::now();
    // Turns the expected time-out into a pass: the statement must produce one non-fatal failure
    // whose text contains the given words.
    EXPECT_NONFATAL_FAILURE(runIsolated(std::chrono::seconds(1),
                                        [] {
                                            unsigned char text[64] = {};
                                            capi20_get_manufacturer(0, text);
                                        }),
                            "did not finish within 1 s");
    // The limit was 1 s, so staying under 5 s shows that the client was really stopped by it.
    EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(5));
    ::close(listener);
}

}  // namespace
}  // namespace linovex::testing
