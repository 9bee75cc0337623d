// The simulator's own pieces that libcapi20 never shows: framing of a stream cut anywhere,
// the directive grammar, the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capi_message.h"
#include "rcapi_framing.h"
#include "scenario.h"
#include "sim_process.h"
#include "usage_shape.h"

namespace linovex::testing {
namespace {

using linesim::Bytes;

// The framing of both protocols: a stream of three frames (the last one empty) and the
// largest message a frame may carry, the client reading into 2048 octets.
struct FramingCase {
    // Doubles as the suffix of the generated test names, so gtest allows it letters, digits and
    // underscores only, and no two entries may share one.
    const char* name;
    linesim::Protocol protocol;
    Bytes stream;  // frames AA BB, CC and an empty one
    Bytes framed;  // the message 11 22 framed
    // 2048 less the framing octets: rcapi spends 2 on its length, leaving 2046; fritzbox spends 3
    // on type and length, leaving 2045.
    std::size_t largestMessage;
};

const FramingCase kFramings[] = {
    // rcapi: a big-endian length that counts itself.
    {"rcapi", linesim::Protocol::Rcapi, {0x00, 0x04, 0xAA, 0xBB, 0x00, 0x03, 0xCC, 0x00, 0x02},
     {0x00, 0x04, 0x11, 0x22}, 2046},
    // fritzbox: the type octet 0x80, then a little-endian length of the message.
    {"fritzbox", linesim::Protocol::Fritzbox,
     {0x80, 0x02, 0x00, 0xAA, 0xBB, 0x80, 0x01, 0x00, 0xCC, 0x80, 0x00, 0x00}, {0x80, 0x02, 0x00, 0x11, 0x22}, 2045},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FramingCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framing : public ::testing::TestWithParam<FramingCase> {};
// Each TEST_P below runs once per entry of kFramings, under names such as
// Protocols/Framing.CutsFramesFromAStreamSplitAnywhere/rcapi.
INSTANTIATE_TEST_SUITE_P(Protocols, Framing, ::testing::ValuesIn(kFramings),
                         [](const ::testing::TestParamInfo<FramingCase>& param) { return param.param.name; });

TEST_P(Framing, CutsFramesFromAStreamSplitAnywhere) {
    const Bytes& stream = GetParam().stream;
    // Both ends count: at split 0 the first part is empty, at stream.size() the second. The 9
    // octets of the rcapi stream therefore give 10 runs, the 12 of fritzbox give 13.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        // A new assembler for every split, so that octets kept from one run cannot complete a
        // frame in the next.
        linesim::FrameAssembler assembler(GetParam().protocol);
        std::vector<Bytes> frames;
        Bytes m;
        // The frames are drained between the two appends, so next() also meets a partial frame.
        // With rcapi and split 3 it sees 00 04 AA, has to return false and must keep those octets;
        // the second append then completes AA BB.
        assembler.append(std::span(stream).first(split));
        while (assembler.next(m)) frames.push_back(m);
        assembler.append(std::span(stream).subspan(split));
        while (assembler.next(m)) frames.push_back(m);
        // The empty frame has to arrive as a message of its own: next() returns true with m empty.
        // Were it swallowed, the list would hold two entries instead of three.
        EXPECT_EQ(frames, (std::vector<Bytes>{{0xAA, 0xBB}, {0xCC}, {}}));
        EXPECT_FALSE(assembler.broken());
        EXPECT_EQ(assembler.pending(), 0u);
    }
}

TEST_P(Framing, NeverWritesAFrameBeyondTheClientsBuffer) {
    const linesim::Protocol protocol = GetParam().protocol;
    // The optional is compared with plain octets, which holds only if it has a value and that
    // value matches.
    EXPECT_EQ(linesim::encodeFrame(protocol, Bytes{0x11, 0x22}), GetParam().framed);
    const std::optional<Bytes> largest = linesim::encodeFrame(protocol, Bytes(GetParam().largestMessage, 0));
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->size(), 2048u);
    // One octet more would make a frame of 2049. The refusal is an empty optional, not a shortened
    // frame.
    EXPECT_FALSE(linesim::encodeFrame(protocol, Bytes(GetParam().largestMessage + 1, 0)).has_value());
}

TEST(RcapiFraming, ALengthBelowTwoBreaksTheStream) {
    linesim::RcapiFrameAssembler assembler;
    // The length counts its own two octets, so 1 is impossible. The four octets after it would
    // form a valid frame with the message 01 02; next() must still return false, since after a bad
    // length the place where a frame starts is no longer known.
    const Bytes stream{0x00, 0x01, 0x00, 0x04, 0x01, 0x02};
    assembler.append(stream);
    Bytes m;
    EXPECT_FALSE(assembler.next(m));
    EXPECT_TRUE(assembler.broken());
}

TEST(TraceIndication, RefusesFramesTooLongForAOneOctetLength) {
    // The last argument is the traced frame, here only zeros since its size alone matters: 253
    // octets are taken in the Avm form, 254 are refused in the Berkom form. A refusal shows as an
    // empty optional.
    EXPECT_TRUE(linesim::traceIndication(linesim::TraceForm::Avm, 1, 1, 4, Bytes(253, 0)).has_value());
    EXPECT_FALSE(linesim::traceIndication(linesim::TraceForm::Berkom, 1, 1, 4, Bytes(254, 0)).has_value());
}

TEST(ManagementReplies, StayWithinTheClientsHundredOctets) {
    linesim::AdapterIdentity identity;
    identity.manufacturer = std::string(63, 'x');
    identity.serial = "1234567";
    identity.controllers = 127;
    // The order matters: the checks after the loop pick the manufacturer reply by index 1 and the
    // serial number reply by index 3.
    const Bytes replies[] = {
        linesim::registerConfirmation(0x1001),      linesim::manufacturerConfirmation(identity),
        linesim::versionConfirmation(identity),     linesim::serialNumberConfirmation(identity),
        linesim::profileConfirmation(identity, 0),  linesim::profileConfirmation(identity, 1),
        linesim::profileConfirmation(identity, 128),
    };
    for (const Bytes& reply : replies) {
        SCOPED_TRACE(reply.size());
        EXPECT_LE(reply.size(), 100u);
        // The CAPI message header takes 8 octets, so 9 is the smallest reply that carries any
        // payload.
        EXPECT_GE(reply.size(), 9u) << "libcapi20 takes a reply without payload for a failure";
        // Octet 5 of the header is the subcommand, after two octets of length, two of application
        // id and one of command.
        EXPECT_EQ(reply[5], 0xFF);
    }
    // The strings keep a terminating NUL even at their longest.
    EXPECT_EQ(replies[1][8 + 1 + 63], 0);
    // 8 header octets, one octet before the string and 7 characters put the NUL at index 16. For
    // the 63 characters of the manufacturer the same sum gives 72.
    EXPECT_EQ(replies[3][8 + 1 + 7], 0);
}

TEST(Directive, ReportsMalformedDirectives) {
    struct Case {
        const char* text;
        const char* error;  // part of the message; nullptr: accepted
    };
    // The accepted forms come first; each of the others is meant to fail for one reason, named by
    // a fragment of its message. The fragments leave the rest of the wording free to change.
    const Case cases[] = {
        {"0.5 1 IND DATA_B3_IND 0x10101 7", nullptr},
        {"start 0 REFUSE_REGISTER 0x2001", nullptr},
        {"2 1 SILENCE 70", nullptr},
        {"1 1 IND CONNECT_IND 0101", nullptr},
        {"1 1 IND CONNECT_IND 0x1G", "bad address"},
        {"1 1", "needs"},
        {"x 1 CLOSE", "bad directive time"},
        {"1 0 CLOSE", "bad directive controller"},
        {"1 1 JUMP", "unknown directive"},
        {"1 1 IND CONNECT_REQ 1", "unknown indication"},
        {"1 1 IND CONNECT_IND 1 7", "data handle"},
        {"1 1 SILENCE", "SILENCE needs"},
        {"1 1 CLOSE now", "unexpected argument"},
        {"start 1 CLOSE", "only REFUSE_REGISTER and REFUSE_TRACE"},
        {"start 0 REFUSE_TRACE", "needs a controller"},
        {"1 1 REFUSE_REGISTER 0", "other than 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        linesim::ScenarioEvent event;
        bool startup = false;
        std::string error;
        const bool ok = linesim::parseDirective(c.text, event, startup, error);
        // Wrapped in std::string because comparing two char pointers would compare addresses, not
        // text. Read as octal, 0101 would be 65.
        if (std::string(c.text) == "1 1 IND CONNECT_IND 0101") {
            EXPECT_EQ(event.directive.address, 101u) << "decimal, not octal";
        }
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// A file that cannot be opened gives an empty string, not an error; the caller has to check for
// that.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three exit codes are told apart: 0 for success, 2 for a bad command line, 1 for a scenario with
// errors. The exact comparisons of err further down also require runTool to replace the text of
// the run before instead of appending to it.
TEST(LinesimTool, HelpBadOptionsAndScenarioCheck) {
    std::string out;
    std::string err;
    EXPECT_EQ(runTool({"--help"}, out, err), 0);
    expectOptionsOnLinesOfTheirOwn(out, {"--port", "--manufacturer", "--capi-version", "--serial", "--controllers",
                                         "--scenario", "--speed", "--loop", "--stall-ms", "--hostile-answer", "--log-frames",
                                         "--record", "--protocol", "--write-rc", "--check", "--help", "--version"});
    expectUsageLinesNameEveryOption(out);
    // The port is refused although it still fits into 16 bits.
    EXPECT_EQ(runTool({"--port", "65535"}, out, err), 2);
    EXPECT_NE(err.find("--port"), std::string::npos);
    EXPECT_EQ(runTool({"--serial", "TOO-LONG"}, out, err), 2);
    EXPECT_EQ(runTool({"--stall-ms", "60001"}, out, err), 2);
    EXPECT_NE(err.find("--stall-ms needs 0 to 60000"), std::string::npos) << err;
    EXPECT_EQ(runTool({"--bogus"}, out, err), 2);
    EXPECT_EQ(err, "linovex-linesim: unknown option \"--bogus\" (see --help)\n");
    // The word after --scenario is itself an option, so it must not be taken as the file name.
    EXPECT_EQ(runTool({"--scenario", "--loop"}, out, err), 2);
    EXPECT_EQ(err, "linovex-linesim: --scenario needs a value\n");
    EXPECT_EQ(runTool({"--protocol", "tunnel"}, out, err), 2);
    EXPECT_NE(err.find("--protocol is rcapi or fritzbox"), std::string::npos) << err;
    EXPECT_EQ(runTool({"--check", "--scenario", std::string(LINOVEX_TEST_DATA) + "/linesim/broken.frames"}, out, err), 1);
    for (const char* line : {"broken.frames:3: bad direction", "broken.frames:4: unknown directive",
                             "broken.frames:5: unknown indication", "broken.frames:6: controller 0 outside"}) {
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    }
}

// --hostile-answer OCTETS[:NTH]: OCTETS 100 to 60000, NTH 1 to 1000, rcapi only.
TEST(LinesimTool, HostileAnswerBounds) {
    const std::string bounds = "linovex-linesim: --hostile-answer needs OCTETS[:NTH], OCTETS 100 to 60000, NTH 1 to 1000\n";
    const std::string rcapiOnly =
        "linovex-linesim: --hostile-answer is for --protocol rcapi only (fritzbox never asks the server the version)\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;  // "" : accepted
    };
    // Each bound is tried on both sides, 100 against 99 and 60000 against 60001. The two fritzbox
    // cases swap the order of the options: the protocol may be known only after --hostile-answer
    // was read, and the result must be the same.
    const Case cases[] = {
        {{"--hostile-answer", "100"}, ""},
        {{"--hostile-answer", "60000:1000"}, ""},
        {{"--hostile-answer", "3000:1", "--protocol", "rcapi"}, ""},
        {{"--hostile-answer", "99"}, bounds},
        {{"--hostile-answer", "60001"}, bounds},
        {{"--hostile-answer", "3000:0"}, bounds},
        {{"--hostile-answer", "3000:1001"}, bounds},
        {{"--hostile-answer", "3000:"}, bounds},
        {{"--hostile-answer", ":2"}, bounds},
        {{"--hostile-answer", "3000:2:1"}, bounds},
        {{"--hostile-answer", "-3000"}, bounds},
        {{"--hostile-answer", "3000", "--protocol", "fritzbox"}, rcapiOnly},
        {{"--protocol", "fritzbox", "--hostile-answer", "3000:2"}, rcapiOnly},
    };
    for (const Case& c : cases) {
        // Takes the second argument as the label, so every case needs at least two.
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        // Accepted options only read the scenarios (none here) and end.
        args.push_back("--check");
        std::string out;
        std::string err;
        EXPECT_EQ(runTool(args, out, err), c.error.empty() ? 0 : 2);
        EXPECT_EQ(err, c.error);
    }
}

// Wherever the simulator's texts show the monitor run against a scenario, the monitor keeps
// this machine's clock: a monitor allowed to set it would otherwise take the scenario's date.
TEST(LinesimTool, MonitorExamplesKeepTheClock) {
    std::string out;
    std::string err;
    ASSERT_EQ(runTool({"--help"}, out, err), 0);
    const std::string source = LINOVEX_SOURCE_DIR;
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"linovex-linesim --help", out},
        {"linovex-linesim(1)", readText(source + "/dist/man/linovex-linesim.1.in")},
        {"tools/linesim/README.md", readText(source + "/tools/linesim/README.md")},
        {"README.md", readText(source + "/README.md")},
    };
    // A line that runs the monitor (not one of the tools) with HOME at the simulator's .capi20rc;
    // the manual page writes "-" as "\-".
    const std::regex runsTheMonitor(R"((^|\s)HOME=\S+\s+(\S*/)?linovex\s)");
    // Each hyphen may have a backslash before it, so both --no-clock and the manual page's
    // \-\-no\-clock match.
    const std::regex keepsTheClock(R"(\\?-\\?-no\\?-clock)");
    std::size_t examples = 0;
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(text.empty());
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // The first pattern wants white space right after "linovex", so a line running
            // linovex-linesim is not counted. The search goes line by line: an example must carry
            // the option on the line that starts the monitor.
            if (!std::regex_search(line, runsTheMonitor)) continue;
            ++examples;
            EXPECT_TRUE(std::regex_search(line, keepsTheClock)) << line;
        }
    }
    // Keeps the test from passing on nothing: if the texts were reworded so that the pattern no
    // longer matched, the loop would check no line at all.
    EXPECT_GE(examples, 3u) << "the examples of --help, the manual page and the simulator's README";
}

}  // namespace
}  // namespace linovex::testing
