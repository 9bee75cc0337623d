// The shipped scenarios: they load, every frame is well-formed LAPD and Q.931 with
// consistent sequence numbers, and together they hold the situations the demo and tests need.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "dchannel/frames_file.h"
#include "scenario.h"

namespace linovex::testing {
namespace {

using Octets = std::vector<std::uint8_t>;

constexpr std::uint8_t kSapiCallControl = 0;
constexpr std::uint8_t kSapiTeiManagement = 63;
// These control octets are written with the poll/final bit clear, and checkFile clears it before
// comparing. A SABME with the poll bit is 0x7F on the line and 0x6F here. RR has a second control
// octet that carries its poll bit instead.
constexpr std::uint8_t kUi = 0x03;
constexpr std::uint8_t kRr = 0x01;
constexpr std::uint8_t kSabme = 0x6F;
constexpr std::uint8_t kUa = 0x63;
constexpr std::uint8_t kPollFinal = 0x10;
constexpr std::uint8_t kQ931 = 0x08;

std::vector<std::string> scenarioFiles() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(LINOVEX_SCENARIOS)) {
        if (e.path().extension() == ".frames") files.push_back(e.path().string());
    }
    // Directory iteration has no defined order; sorting makes the order of the checks and their
    // messages repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// What the files hold, gathered for the coverage test.
struct Seen {
    // Filled only by checkQ931 from complete elements with a length; single-octet elements are not
    // recorded in the set of elements.
    std::set<std::uint8_t> messageTypes;
    std::set<std::uint8_t> elements;
    std::set<std::uint32_t> controllers;
    bool setupToAllTerminals = false;
    bool premiumBehindCallByCall = false;
    bool aocInRelease = false;
    // One entry per poll in file order, so links polled in the same round repeat a time.
    std::vector<std::uint32_t> pollTimesMs;
};

// checkQ931: one Q.931 message; its elements must fill it exactly.
void checkQ931(const Octets& m, std::size_t at, Seen& seen, const std::string& where) {
    // The fixed part is four octets: protocol discriminator, length of the call reference, the
    // one-octet reference, message type. A failed ASSERT leaves only this function; checkFile goes
    // on with the next frame.
    ASSERT_GE(m.size(), at + 4) << where;
    EXPECT_EQ(m[at], kQ931) << where;
    ASSERT_EQ(m[at + 1], 1) << where << ": one-octet call reference on a basic-rate line";
    const std::uint8_t type = m[at + 3];
    seen.messageTypes.insert(type);
    std::size_t i = at + 4;
    while (i < m.size()) {
        // Bit 8 set marks an element that is complete in one octet, with no length after it.
        if ((m[i] & 0x80) != 0) {  // single-octet element
            ++i;
            continue;
        }
        ASSERT_LT(i + 1, m.size()) << where << ": element without its length";
        const std::size_t length = m[i + 1];
        // Checked before the content is copied, as the iterators below would otherwise run past
        // the end. An element 18 01 89 has length 1 and moves i on by 3.
        ASSERT_LE(i + 2 + length, m.size()) << where << ": element 0x" << std::hex << int(m[i]) << " runs past the end";
        seen.elements.insert(m[i]);
        const Octets content(m.begin() + static_cast<std::ptrdiff_t>(i + 2),
                             m.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        // In a called party number the first content octet holds type and numbering plan; the
        // digits follow it. "010190190123456" counts: 01019 selects the carrier, and 0190 starts
        // at digit 5.
        if (m[i] == 0x70 && content.size() > 1) {
            const std::string digits(content.begin() + 1, content.end());
            if (digits.rfind("01019", 0) == 0 && digits.substr(5, 4) == "0190") seen.premiumBehindCallByCall = true;
        }
        if (m[i] == 0x29) {
            EXPECT_EQ(length, 5u) << where << ": date/time has five octets";
        }
        // 0x1C is the facility element and 0x4D the RELEASE message.
        if (m[i] == 0x1C && type == 0x4D) seen.aocInRelease = true;
        i += 2 + length;
    }
}

void checkFile(const std::string& path, Seen& seen) {
    std::ifstream in(path);
    std::vector<std::string> errors;
    // Read errors are only collected here and judged once the whole file has been read.
    FramesFileReader reader(in, [&](std::size_t line, const std::string& m) {
        errors.push_back(std::to_string(line) + ": " + m);
    });
    // V(S) expected next, per controller, TEI and sending side
    std::map<std::tuple<std::uint32_t, std::uint8_t, char>, unsigned> sequence;
    FramesLineKind kind{};
    FrameRecord frame;
    std::string directive;
    while (reader.next(kind, frame, directive)) {
        // Directives for the simulator are no line traffic and are skipped.
        if (kind != FramesLineKind::Frame) continue;
        const Octets& o = frame.octets;
        const std::string where = path + ":" + std::to_string(reader.lineNumber());
        seen.controllers.insert(frame.controller);
        ASSERT_GE(o.size(), 3u) << where;
        EXPECT_EQ(o[0] & 1, 0) << where << ": address octet 1 has EA 0";
        EXPECT_EQ(o[1] & 1, 1) << where << ": address octet 2 has EA 1";
        const std::uint8_t sapi = o[0] >> 2;
        const bool commandBit = (o[0] & 0x02) != 0;
        // The whole octet, extension bit included, so the broadcast TEI 127 appears as 0xFF (127 *
        // 2 + 1).
        const std::uint8_t tei = o[1];
        EXPECT_TRUE(sapi == kSapiCallControl || sapi == kSapiTeiManagement) << where;
        ASSERT_NE(frame.direction, '-') << where;
        const bool fromNetwork = frame.direction == 'N';
        if ((o[2] & 0x01) == 0) {  // I frame: a command
            ASSERT_GE(o.size(), 4u) << where;
            // The C/R bit depends on the side: a command has it set when the network sends it and
            // clear when the terminal does.
            EXPECT_EQ(commandBit, fromNetwork) << where << ": C/R of a command";
            // A key seen for the first time starts at 0, and the reference lets the line after the
            // check advance the stored value.
            unsigned& vs = sequence[{frame.controller, tei, frame.direction}];
            EXPECT_EQ(o[2] >> 1, vs) << where << ": N(S)";
            // N(S) has seven bits, so 127 is followed by 0.
            vs = (vs + 1) % 128;
            checkQ931(o, 4, seen, where);
            continue;
        }
        const std::uint8_t control = static_cast<std::uint8_t>(o[2] & ~kPollFinal);
        if (control == kUi && sapi == kSapiCallControl) {
            EXPECT_EQ(tei, 0xFF) << where << ": call control UI frames go to all terminals";
            // The message starts at octet 3 and its type is three octets further on; 0x05 is
            // SETUP.
            if (o.size() > 6 && o[6] == 0x05) seen.setupToAllTerminals = true;
            checkQ931(o, 3, seen, where);
        } else if (control == kUi) {
            // Three octets of address and control, then five of TEI management that begin with
            // 0x0F.
            EXPECT_EQ(o.size(), 8u) << where << ": TEI management message";
            EXPECT_EQ(o[3], 0x0F) << where;
        } else if (control == kSabme || control == kUa) {
            // Setting up the link restarts the numbering in both directions, whichever side sent
            // the SABME or UA.
            sequence[{frame.controller, tei, 'N'}] = 0;
            sequence[{frame.controller, tei, 'U'}] = 0;
        } else {
            EXPECT_EQ(control, kRr) << where;
            ASSERT_EQ(o.size(), 4u) << where;
            // A network response may carry the same bit as a final bit, so only a command from the
            // network counts as a poll.
            const bool poll = (o[3] & 1) != 0 && fromNetwork && commandBit;
            if (poll) seen.pollTimesMs.push_back(frame.timeMs);
        }
    }
    EXPECT_TRUE(errors.empty()) << path << ": " << (errors.empty() ? "" : errors.front());
}

TEST(ScenarioFiles, LoadWithoutErrors) {
    linesim::Scenario scenario;
    std::vector<std::string> errors;
    // The message is built only when the check fails, so front() is not called on the empty list
    // of a good load.
    EXPECT_TRUE(linesim::loadScenarios({LINOVEX_SCENARIOS}, scenario, errors)) << errors.front();
    EXPECT_GT(scenario.events.size(), 100u);
}

TEST(ScenarioFiles, EveryFrameIsWellFormedAndTheSituationsAreThere) {
    const auto files = scenarioFiles();
    ASSERT_FALSE(files.empty());
    Seen all;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Fresh for each file, because the poll times start again at 10 s in every one; the rest
        // is merged into all below.
        Seen seen;
        checkFile(file, seen);
        // The network polls every idle link every 10 s, as a real line does.
        ASSERT_FALSE(seen.pollTimesMs.empty());
        // The set sorts the times and drops repeats: two links polled at 10000 and 20000 leave two
        // rounds. A missing round or one a millisecond off fails the comparison.
        std::set<std::uint32_t> pollRounds(seen.pollTimesMs.begin(), seen.pollTimesMs.end());
        std::uint32_t expected = 10000;
        for (const std::uint32_t t : pollRounds) {
            EXPECT_EQ(t, expected);
            expected += 10000;
        }
        all.messageTypes.insert(seen.messageTypes.begin(), seen.messageTypes.end());
        all.elements.insert(seen.elements.begin(), seen.elements.end());
        all.setupToAllTerminals |= seen.setupToAllTerminals;
        all.premiumBehindCallByCall |= seen.premiumBehindCallByCall;
        all.aocInRelease |= seen.aocInRelease;
        if (file.ends_with("/demo.frames")) {
            EXPECT_EQ(seen.controllers, (std::set<std::uint32_t>{1, 2}));
        }
    }
    EXPECT_TRUE(all.setupToAllTerminals);
    EXPECT_TRUE(all.premiumBehindCallByCall);
    EXPECT_TRUE(all.aocInRelease);
    // The types may be spread over several files. They cover call setup and clearing, suspend and
    // resume (0x25 to 0x2E), FACILITY (0x62) and INFORMATION (0x7B). They are kept as int because
    // a uint8_t would be printed as a character.
    for (const int type : {0x01, 0x02, 0x05, 0x07, 0x0D, 0x0F, 0x25, 0x2D, 0x26, 0x2E, 0x45, 0x4D, 0x5A, 0x62, 0x7B}) {
        EXPECT_EQ(all.messageTypes.count(static_cast<std::uint8_t>(type)), 1u) << "message type 0x" << std::hex << type;
    }
    for (const int element : {0x04, 0x08, 0x18, 0x1C, 0x28, 0x29, 0x6C, 0x70, 0x7D}) {
        EXPECT_EQ(all.elements.count(static_cast<std::uint8_t>(element)), 1u) << "element 0x" << std::hex << element;
    }
}

}  // namespace
}  // namespace linovex::testing
