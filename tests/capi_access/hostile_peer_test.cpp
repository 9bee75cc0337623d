// The remote CAPI server is hostile: through the real libcapi20, against a server written
// for the tests, in both protocols. Whatever it sends (or leaves unsent), the monitor does
// not crash, its thread never waits on the driver beyond its bounds, a broken connection is
// a lost one (released, the cause kept), and whole frames arrive whole however TCP cuts
// them. Each client runs in a child process (libcapi20 keeps state per process) with the
// server on a thread beside it, under an outer time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "box_text.h"
#include "capi/access/capi_registration.h"
#include "capi_process_source.h"
#include "capi_test_support.h"
#include "hostile_server.h"
#include "main_loop.h"
#include "sim_process.h"
#include "temp_dir.h"

namespace linovex::capi {
namespace {

using namespace std::chrono_literals;
using linesim::Protocol;
using testing::Chunk;
using testing::Hostility;
using testing::HostileScript;
using testing::HostileServer;
using testing::MainLoop;
using testing::Question;
using testing::RecordingEvents;
using Bytes = linesim::Bytes;
using Clock = std::chrono::steady_clock;

// waitTimeout, threadEnd, confirmations, management, stall, socket, release
constexpr RegistrationTiming kTiming{50ms, 2000ms, 1000ms, 800ms, 1000ms, 300ms, 500ms};
constexpr std::chrono::seconds kClientLimit{120};
// The D-channel frame the scripts carry, and its decoded form.
const Bytes kDFrame{0x02, 0x01, 0x01, 0x08, 0x01, 0x81, 0x05, 0xA1};
constexpr const char* kDecoded = "decode 1 [02 01 01 08 01 81 05 A1]";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// childProcesses: the ids of this process's children (the CAPI process), blank-separated.
std::string childProcesses() {
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return {};
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    std::string text(buffer, n);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Session: one registration on the test's thread, its loop and what it reported.
struct Session {
    explicit Session(RegistrationTiming timing = kTiming) : registration(source, events, clock, loop.notifier(), timing) {}
    RecordingEvents events;
    MainLoop loop;
    testing::CapiProcessSource source;
    SystemClock clock;
    CapiRegistration registration;
    // The longest the owner's thread spent in one serveHandOver.
    Clock::duration longestServe{};

    // pumpUntil: serves hand-overs as the monitor's loop does, timing each.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            if (!loop.waitForPosted(10ms)) continue;
            const auto started = Clock::now();
            registration.serveHandOver();
            longestServe = std::max(longestServe, Clock::now() - started);
        }
        return true;
    }
    int decoded() const { return events.count(kDecoded); }
};

class HostilePeer : public ::testing::TestWithParam<Protocol> {
protected:
    bool fritzbox() const { return GetParam() == Protocol::Fritzbox; }
    Bytes frame(const Bytes& message) const { return HostileServer::frame(GetParam(), message); }
    // isolated: body in a child process, with the server of the script beside it and HOME
    // at a folder whose .capi20rc points at that server.
    void isolated(HostileScript script, const std::function<void(HostileServer&)>& body) {
        script.protocol = GetParam();
        testing::runIsolated(kClientLimit, [&] {
            HostileServer server(script);
            testing::TempDir home;
            home.write(".capi20rc", server.rcText());
            testing::ScopedEnv env("HOME", home.path());
            body(server);
        });
    }
};
INSTANTIATE_TEST_SUITE_P(Modules, HostilePeer, ::testing::Values(Protocol::Rcapi, Protocol::Fritzbox),
                         [](const auto& param) { return param.param == Protocol::Rcapi ? "rcapi" : "fritzbox"; });

// A frame the library cannot take (too long for its buffers, or shorter than a CAPI header)
// is never handed to it: the connection counts as lost and is released.
TEST_P(HostilePeer, FrameTheLibraryCannotTakeIsALostConnection) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* cause;
    };
    // rcapi: the length counts itself; fritzbox: the length of the body.
    const Bytes oversized = fritzbox() ? Bytes{0x80, 0x28, 0x23} : Bytes{0x23, 0x2A};  // 9000 octets of body
    const Bytes undersized = fritzbox() ? Bytes{0x80, 0x02, 0x00, 0x00, 0x00} : Bytes{0x00, 0x01, 0x00, 0x00};
    Bytes big = oversized;
    big.resize(big.size() + 9000, 0x41);
    const Case cases[] = {
        {"9000-octet frame", big, "longer than the CAPI library can take"},
        {"length below a CAPI header", undersized, "shorter than a CAPI header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileScript script;
        script.afterTraceOn = {{100ms, frame(HostileServer::avmIndication(kDFrame, 1))}, {50ms, c.bytes}};
        isolated(script, [&](HostileServer&) {
            Session s;
            ASSERT_TRUE(s.registration.CapiStart().ok());
            EXPECT_TRUE(s.pumpUntil([&] { return !s.registration.registered(); }, 5000ms));
            EXPECT_EQ(s.decoded(), 1);
            EXPECT_TRUE(s.registration.connectionLost());
            EXPECT_NE(s.registration.lossCause().find(c.cause), std::string::npos) << s.registration.lossCause();
        });
    }
}

// TCP may cut a frame anywhere, also inside its header; a frame whose rest comes a little
// later (within the stall bound) is delivered whole and the stream stays in step.
TEST_P(HostilePeer, FrameCutAnywhereArrivesWhole) {
    const Bytes first = frame(HostileServer::avmIndication(kDFrame, 1));
    const Bytes second = frame(HostileServer::avmIndication(kDFrame, 2));
    auto part = [](const Bytes& b, std::size_t from, std::size_t to) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
    };
    HostileScript script;
    script.afterTraceOn = {
        {100ms, part(first, 0, 1)},                // inside the header
        {300ms, part(first, 1, 12)},               // inside the body
        {600ms, part(first, 12, first.size())},    // the rest, after a pause shorter than the stall bound
        {50ms, part(second, 0, 2)},
        {200ms, part(second, 2, second.size())},
    };
    isolated(script, [&](HostileServer&) {
        Session s;
        ASSERT_TRUE(s.registration.CapiStart().ok());
        EXPECT_TRUE(s.pumpUntil([&] { return s.decoded() == 2; }, 5000ms)) << ::testing::PrintToString(s.events.log);
        EXPECT_TRUE(s.registration.registered());
        EXPECT_FALSE(s.registration.connectionLost()) << s.registration.lossCause();
        EXPECT_LT(s.longestServe, 200ms);
        s.registration.CapiStop();
    });
}

// A message whose CAPI length field claims more than the frame brought is read only as far
// as the frame goes: the indication's 64-octet data structure yields the two frame octets
// that arrived, not 62 octets of whatever lay in the library's buffer.
TEST_P(HostilePeer, LengthFieldBeyondTheFrameIsNotReadPast) {
    Bytes filler = HostileServer::avmIndication(Bytes(60, 0x77), 1);
    Bytes lying = HostileServer::avmIndication({0x02, 0x01}, 2);
    ASSERT_EQ(lying.size(), 29u);
    lying[0] = 0x00;  // CAPI length 2048
    lying[1] = 0x08;
    lying[24] = 64;  // the manufacturer data's length
    HostileScript script;
    script.afterTraceOn = {{100ms, frame(filler)}, {100ms, frame(lying)}};
    isolated(script, [&](HostileServer&) {
        Session s;
        ASSERT_TRUE(s.registration.CapiStart().ok());
        EXPECT_TRUE(s.pumpUntil([&] { return s.events.count("decode") == 2; }, 5000ms));
        s.pumpUntil([] { return false; }, 200ms);
        EXPECT_EQ(s.events.count("decode 1 [02 01]"), 1) << ::testing::PrintToString(s.events.log);
        s.registration.CapiStop();
    });
}

// Ten octets of a message, then silence: the owner's thread never waits for the rest, and
// after the stall bound the connection counts as lost.
TEST_P(HostilePeer, StallInsideAMessageIsALostConnection) {
    const Bytes indication = frame(HostileServer::avmIndication(kDFrame, 1));
    HostileScript script;
    script.afterTraceOn = {{100ms, Bytes(indication.begin(), indication.begin() + 10)}};
    isolated(script, [&](HostileServer&) {
        Session s;
        ASSERT_TRUE(s.registration.CapiStart().ok());
        const auto started = Clock::now();
        EXPECT_TRUE(s.pumpUntil([&] { return !s.registration.registered(); }, 5000ms));
        EXPECT_GE(Clock::now() - started, kTiming.stallBound);
        EXPECT_LT(s.longestServe, 1000ms);
        EXPECT_NE(s.registration.lossCause().find("stalled inside a message"), std::string::npos)
            << s.registration.lossCause();
        EXPECT_EQ(s.decoded(), 0);
    });
}

// Stopping while the server stalls inside a message (and confirms nothing) ends within 3 s
// with the bounds the monitor runs with.
TEST_P(HostilePeer, StopDuringAStallEndsWithinThreeSeconds) {
    const Bytes indication = frame(HostileServer::avmIndication(kDFrame, 1));
    HostileScript script;
    script.afterTraceOn = {{50ms, Bytes(indication.begin(), indication.begin() + 10)}};
    isolated(script, [&](HostileServer&) {
        Session s(RegistrationTiming{});
        ASSERT_TRUE(s.registration.CapiStart().ok());
        s.pumpUntil([] { return false; }, 500ms);
        const auto stopping = Clock::now();
        s.registration.CapiStop();
        EXPECT_LT(Clock::now() - stopping, 3s);
        EXPECT_FALSE(s.registration.registered());
    });
}

// A server that stops reading while indications keep coming: the answers fill the
// connection and a send times out instead of blocking; the connection counts as lost.
TEST_P(HostilePeer, ServerThatStopsReadingIsALostConnection) {
    HostileScript script;
    script.stopReading = true;
    script.flood = 400000;
    isolated(script, [&](HostileServer&) {
        // A loaded machine may hold up the server's own thread; only the send is looked at here.
        RegistrationTiming timing = kTiming;
        timing.stallBound = 10000ms;
        Session s(timing);
        ASSERT_TRUE(s.registration.CapiStart().ok());
        // Every answer is one request to the CAPI process: a sanitizer build on a busy machine takes long.
        EXPECT_TRUE(s.pumpUntil([&] { return !s.registration.registered(); }, 90000ms));
        // Mostly the blocked send ends it; on a loaded machine the server's own flood may stall
        // inside a message first. Either way the connection counts as lost, and nothing blocked.
        const std::string cause = s.registration.lossCause();
        EXPECT_TRUE(cause.find("sending to the server failed") != std::string::npos ||
                    cause.find("stalled inside a message") != std::string::npos)
            << cause;
        EXPECT_LT(s.longestServe, 1500ms);
    });
}

// Management questions never answered, at the first start and at a restart: the start
// gives up within its bound as a connection failure; asked to stop, it gives up at once.
TEST_P(HostilePeer, UnansweredManagementEndsTheStartInTime) {
    struct Case {
        const char* name;
        std::function<void(HostileScript&)> setUp;
        bool restart;
        bool stopAsked;
    };
    std::vector<Case> cases{
        {"accepts, never answers", [](HostileScript& s) { s.acceptOnly = true; }, false, false},
        {"REGISTER unanswered", [](HostileScript& s) { s.silentOn = Question::Register; }, false, false},
        {"profile unanswered, stop asked", [](HostileScript& s) { s.silentOn = Question::Profile; }, false, true},
        {"REGISTER of the restart unanswered",
         [](HostileScript& s) { s.silentOn = Question::Register, s.onCount = 2; }, true, false},
    };
    if (!fritzbox()) {
        // With fritzbox the library answers these itself.
        cases.push_back({"version unanswered", [](HostileScript& s) { s.silentOn = Question::Version; }, false, false});
        cases.push_back({"manufacturer unanswered, stop asked",
                         [](HostileScript& s) { s.silentOn = Question::Manufacturer; }, false, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileScript script;
        c.setUp(script);
        isolated(script, [&](HostileServer&) {
            Session s;
            if (c.restart) {
                ASSERT_TRUE(s.registration.CapiStart().ok());
                s.registration.CapiStop();
            }
            const auto started = Clock::now();
            if (c.stopAsked) s.registration.setStopCheck([&] { return Clock::now() - started > 100ms; });
            const StartResult result = s.registration.CapiStart();
            const auto took = Clock::now() - started;
            EXPECT_FALSE(result.ok());
            EXPECT_FALSE(s.registration.registered());
            if (c.stopAsked) {
                EXPECT_EQ(result.failure, StartFailure::Stopped);
                EXPECT_LT(took, 100ms + kTiming.releaseBound);
            } else {
                EXPECT_EQ(result.failure, StartFailure::Connection);
                EXPECT_NE(result.cause.find("no answer within 800 ms"), std::string::npos) << result.cause;
                EXPECT_LT(took, kTiming.managementBound + kTiming.releaseBound);
            }
        });
    }
}

// A connection dropped during the start is a connection failure (the "not installed" text
// with its cause), never an adapter of the wrong make; the next start connects afresh.
TEST_P(HostilePeer, ConnectionDroppedDuringStartIsAConnectionFailure) {
    HostileScript script;
    script.closeOn = fritzbox() ? Question::Profile : Question::Manufacturer;
    isolated(script, [&](HostileServer& server) {
        Session s;
        EXPECT_FALSE(s.registration.CapiStart().ok());
        EXPECT_EQ(s.registration.lastStart().failure, StartFailure::Connection);
        EXPECT_EQ(testing::boxOf(s.registration.lastStart()), "error Fehler: CAPI 2.0 ist nicht installiert!");
        const std::string where = "127.0.0.1 port " + std::to_string(server.port());
        EXPECT_NE(s.registration.lastStart().cause.find(where), std::string::npos) << s.registration.lastStart().cause;
        // The library's management connection of the failed start is not reused.
        EXPECT_TRUE(s.registration.CapiStart().ok()) << ::testing::PrintToString(s.events.log);
        s.registration.CapiStop();
    });
}

// A server that is down: the failure names the configuration, the server and the system
// error; once it is back, the next start succeeds.
TEST_P(HostilePeer, ServerDownThenBack) {
    testing::runIsolated(kClientLimit, [&] {
        testing::TempDir home;
        testing::ScopedEnv env("HOME", home.path());
        HostileScript script;
        script.protocol = GetParam();
        auto server = std::make_unique<HostileServer>(script);
        const std::string rc = server->rcText();
        const int port = server->port();
        server.reset();  // nobody listens on the port now
        home.write(".capi20rc", rc);
        Session s;
        const StartResult down = s.registration.CapiStart();
        EXPECT_EQ(down.failure, StartFailure::Connection);
        for (const std::string& part : {std::string(".capi20rc"), "127.0.0.1 port " + std::to_string(port),
                                       std::string(fritzbox() ? "fritzbox" : "rcapi"),
                                       std::string("Connection refused")})
            EXPECT_NE(down.cause.find(part), std::string::npos) << part << " in: " << down.cause;
        // A server is back (the configuration names it).
        HostileServer back(script);
        home.write(".capi20rc", back.rcText());
        EXPECT_TRUE(s.registration.CapiStart().ok());
        EXPECT_TRUE(s.pumpUntil([&] { return s.registration.PendingConfirmations() < 0; }, 3000ms));
        s.registration.CapiStop();
    });
}

// Answers that harm the library itself (too long for its buffers, garbage, a server gone in
// the middle of one): whatever becomes of the CAPI process, the monitor stays up; a start
// that fails is a connection failure that names the server (the rcapi module's management
// answers always break it), and the next start with a well-behaved server registers and
// delivers the next frame.
TEST_P(HostilePeer, AnswerThatHarmsTheLibraryEndsOnlyItsProcess) {
    struct Case {
        const char* name;
        Question question;
        Hostility hostility;
        std::size_t octets;
        bool rcapiOnly;  // with fritzbox the library answers version and manufacturer itself
    };
    const Case cases[] = {
        {"version answer of 3000 octets", Question::Version, Hostility::Oversize, 3000, true},
        {"manufacturer answer of 9000 octets", Question::Manufacturer, Hostility::Oversize, 9000, true},
        {"profile answer of 9000 octets", Question::Profile, Hostility::Oversize, 9000, false},
        {"garbage for REGISTER", Question::Register, Hostility::Garbage, 300, false},
        {"server gone inside the profile answer", Question::Profile, Hostility::DieMidway, 0, false},
        {"server gone inside the REGISTER answer", Question::Register, Hostility::DieMidway, 0, false},
    };
    for (const Case& c : cases) {
        if (c.rcapiOnly && fritzbox()) continue;
        SCOPED_TRACE(c.name);
        HostileScript script;
        script.hostileOn = c.question;
        script.hostility = c.hostility;
        script.octets = c.octets;
        script.afterTraceOn = {{100ms, frame(HostileServer::avmIndication(kDFrame, 1))}};
        isolated(script, [&](HostileServer& server) {
            Session s;
            const StartResult harmed = s.registration.CapiStart();
            if (c.rcapiOnly) {
                EXPECT_FALSE(harmed.ok());
            }
            if (harmed.ok()) {
                s.registration.CapiStop();
            } else {
                EXPECT_EQ(harmed.failure, StartFailure::Connection) << harmed.cause;
                const std::string where = "127.0.0.1 port " + std::to_string(server.port());
                EXPECT_NE(harmed.cause.find(where), std::string::npos) << harmed.cause;
                EXPECT_FALSE(s.registration.registered());
            }
            // The same server answers the next questions as it should (the script harms one).
            const auto started = Clock::now();
            ASSERT_TRUE(s.registration.CapiStart().ok()) << s.registration.lastStart().cause;
            EXPECT_LT(Clock::now() - started, 3s);
            EXPECT_TRUE(s.pumpUntil([&] { return s.decoded() == 1; }, 5000ms)) << ::testing::PrintToString(s.events.log);
            s.registration.CapiStop();
        });
    }
}

// The CAPI process holds none of the monitor's descriptors and gains no privileges. When it
// dies while registered (killed here, as a crash on a later message would end it), the
// monitor hears of it at once as a lost connection that says so, and reaps it.
TEST_P(HostilePeer, CapiProcessThatDiesIsALostConnection) {
    HostileScript script;
    isolated(script, [&](HostileServer&) {
        testing::TempDir dir;
        dir.write("marker", "x");
        const int inherited = ::open(dir.file("marker").c_str(), O_RDONLY);  // no close-on-exec
        ASSERT_GE(inherited, 0);
        Session s;
        ASSERT_TRUE(s.registration.CapiStart().ok());
        ASSERT_TRUE(s.pumpUntil([&] { return s.registration.PendingConfirmations() < 0; }, 3000ms));
        const std::string processes = childProcesses();
        ASSERT_FALSE(processes.empty());
        const std::string proc = "/proc/" + processes;
        for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
            const std::string target = std::filesystem::read_symlink(entry.path()).string();
            EXPECT_EQ(target.find(dir.path()), std::string::npos) << entry.path() << " -> " << target;
        }
        EXPECT_NE(readText(proc + "/status").find("NoNewPrivs:\t1"), std::string::npos);
        ::close(inherited);
        ::kill(std::stoi(processes), SIGKILL);  // (a sanitizer build catches SIGSEGV and exits)
        EXPECT_TRUE(s.pumpUntil([&] { return !s.registration.registered(); }, 3000ms));
        EXPECT_NE(s.registration.lossCause().find("the CAPI library crashed"), std::string::npos)
            << s.registration.lossCause();
        EXPECT_NE(s.registration.lossCause().find("SIGKILL"), std::string::npos) << s.registration.lossCause();
        EXPECT_TRUE(childProcesses().empty()) << "not reaped: " << childProcesses();
    });
}

// Without any configuration the library uses the local device: the cause says so.
TEST(HostilePeerConfig, NoConfigurationNamesTheLocalDevice) {
    testing::runIsolated(kClientLimit, [] {
        testing::TempDir home;
        testing::ScopedEnv env("HOME", home.path());
        Session s;
        EXPECT_FALSE(s.registration.CapiStart().ok());
        const StartResult& r = s.registration.lastStart();
        if (::access("/etc/capi20.conf", F_OK) == 0) GTEST_SKIP() << "this machine has an /etc/capi20.conf";
        EXPECT_EQ(r.failure, StartFailure::NotInstalled);
        EXPECT_NE(r.cause.find("local device /dev/capi20 (no ~/.capi20rc, no /etc/capi20.conf)"), std::string::npos)
            << r.cause;
        EXPECT_EQ(testing::boxOf(r), "error Fehler: CAPI 2.0 ist nicht installiert!");
    });
}

}  // namespace
}  // namespace linovex::capi
