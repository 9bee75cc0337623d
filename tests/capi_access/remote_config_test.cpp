// Reading libcapi20's configuration with the library's own rules, and peeking at the frames
// of its remote modules: the two things the monitor must get exactly as the library does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "capi/access/frame_peek.h"
#include "capi/access/remote_config.h"
#include "capi_test_support.h"

namespace linovex::capi {
namespace {

using testing::Bytes;

TEST(CapiConfig, ParsedAsTheLibraryDoes) {
    struct Case {
        const char* name;
        const char* text;
        const char* driver;
        const char* host;
        int port;
        RemoteModule module;
    };
    // The port behaves as a signed 16-bit number: 45123 becomes -20413, and 65535 becomes -1, the
    // value also found when there is no REMOTE line. A missing port and port 0 both give 2662. The
    // module name is matched without regard to case, but driver keeps the spelling of the file.
    const Case cases[] = {
        {"rcapi", "REMOTE rcapi 127.0.0.1 45123\n", "rcapi", "127.0.0.1", 45123 - 65536, RemoteModule::Rcapi},
        {"fritzbox", "REMOTE fritzbox fritz.box 5031\nTRACELEVEL 0\n", "fritzbox", "fritz.box", 5031,
         RemoteModule::Fritzbox},
        // The last character of every line is dropped, newline or not.
        {"no final newline", "REMOTE rcapi 127.0.0.1 45123", "rcapi", "127.0.0.1", 4512, RemoteModule::Rcapi},
        {"no port", "REMOTE rcapi host\n", "rcapi", "host", 2662, RemoteModule::Rcapi},
        {"port 0", "REMOTE rcapi host 0\n", "rcapi", "host", 2662, RemoteModule::Rcapi},
        {"port 65535 is none", "REMOTE rcapi host 65535\n", "rcapi", "host", -1, RemoteModule::Rcapi},
        {"blanks and comments", "# REMOTE rcapi a 1\n   \tREMOTE  FritzBox  b  7\n", "FritzBox", "b", 7,
         RemoteModule::Fritzbox},
        {"the later line wins", "REMOTE rcapi a 1\nREMOTE fritzbox b 2\n", "fritzbox", "b", 2, RemoteModule::Fritzbox},
        {"keyword is case-sensitive", "remote rcapi a 1\n", "", "", -1, RemoteModule::None},
        {"other module", "REMOTE tunnel a 1\n", "tunnel", "a", 1, RemoteModule::Other},
        {"empty", "", "", "", -1, RemoteModule::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CapiConfig config = parseCapiConfig(c.text);
        EXPECT_EQ(config.driver, c.driver);
        EXPECT_EQ(config.host, c.host);
        EXPECT_EQ(config.port, c.port);
        EXPECT_EQ(config.module, c.module);
    }
}

TEST(CapiConfig, DescriptionNamesTheFileAndTheServer) {
    CapiConfig config = parseCapiConfig("REMOTE rcapi 127.0.0.1 45123\n");
    config.file = "/home/u/.capi20rc";
    // The description shows the port unsigned again, 45123 rather than the stored -20413.
    EXPECT_EQ(describeConfig(config), "REMOTE rcapi 127.0.0.1 port 45123 (from /home/u/.capi20rc)");
    // An empty file name means that no configuration was found, which is worded differently from a
    // file that was found but names no server.
    EXPECT_EQ(describeConfig({}), "local device /dev/capi20 (no ~/.capi20rc, no /etc/capi20.conf)");
    CapiConfig noRemote;
    noRemote.file = "/etc/capi20.conf";
    EXPECT_EQ(describeConfig(noRemote), "local device /dev/capi20 (/etc/capi20.conf has no REMOTE line)");
}

// What waits on a socket, as each framing sees it; nothing is taken.
TEST(FramePeek, TellsWholeFromPartialAndBrokenFrames) {
    using S = PeekResult::State;
    struct Case {
        const char* name;
        const Framing* framing;
        Bytes bytes;
        S state;
        std::size_t body;
    };
    const Bytes header8{8, 0, 1, 0, 0xFF, 0x82, 1, 0};
    // Puts a length prefix before the eight header bytes. The prefix is passed by value, so the
    // insertion changes only the copy that is returned.
    auto rcapi = [&](Bytes prefix) { return prefix.insert(prefix.end(), header8.begin(), header8.end()), prefix; };
    // The rcapi prefix is two bytes, high byte first, and counts itself: 00 0A is 10, so the body
    // is 8. The fritzbox prefix is 0x80 and then the body length alone, low byte first: 00 10 is
    // 4096. A length over the limit is reported from the prefix alone, before any body has
    // arrived. A body under 8 bytes cannot hold a CAPI header and is Undersized even when all of
    // it is there.
    const Case cases[] = {
        {"nothing", &kRcapiFraming, {}, S::Nothing, 0},
        {"rcapi whole", &kRcapiFraming, rcapi({0x00, 0x0A}), S::Whole, 8},
        {"rcapi half a header", &kRcapiFraming, {0x00}, S::Partial, 0},
        {"rcapi body short", &kRcapiFraming, {0x00, 0x0B, 1, 2, 3}, S::Partial, 9},
        {"rcapi 2048 body", &kRcapiFraming, {0x08, 0x02}, S::Partial, 2048},
        {"rcapi beyond 2048", &kRcapiFraming, {0x08, 0x03}, S::Oversized, 2049},
        {"rcapi length 1", &kRcapiFraming, {0x00, 0x01}, S::Undersized, 0},
        {"rcapi no CAPI header", &kRcapiFraming, {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7}, S::Undersized, 7},
        {"fritzbox whole", &kFritzboxFraming, {0x80, 8, 0, 8, 0, 1, 0, 0xFF, 0x82, 1, 0}, S::Whole, 8},
        {"fritzbox two of three", &kFritzboxFraming, {0x80, 8}, S::Partial, 0},
        {"fritzbox 4096 body", &kFritzboxFraming, {0x80, 0x00, 0x10}, S::Partial, 4096},
        {"fritzbox beyond 4096", &kFritzboxFraming, {0x80, 0x01, 0x10}, S::Oversized, 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The empty case leaves the socket open with nothing in it. The peek has to return at once
        // then, as nobody else would write and the test would hang.
        if (!c.bytes.empty()) {
            ASSERT_EQ(::write(pair[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        }
        const PeekResult first = peekFrame(pair[0], *c.framing);
        EXPECT_EQ(first.state, c.state);
        EXPECT_EQ(first.body, c.body);
        EXPECT_EQ(first.available, c.bytes.size());
        // The second peek finds the same number of bytes, prefix included, so the first one
        // consumed nothing that the library still has to read.
        EXPECT_EQ(peekFrame(pair[0], *c.framing).available, c.bytes.size());  // still all there
        ::close(pair[1]);
        // Only an empty socket can show the close here. With bytes still queued, a peek would see
        // those first.
        if (c.bytes.empty()) {
            EXPECT_EQ(peekFrame(pair[0], *c.framing).state, S::Closed);
        }
        ::close(pair[0]);
    }
}

}  // namespace
}  // namespace linovex::capi
