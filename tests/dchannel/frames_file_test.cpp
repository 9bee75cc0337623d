/*
 * Checks the reading of frames files at two levels. parseFramesLine gets single lines and must
 * sort them into frames, blanks, directives and errors; FramesFileReader gets whole streams, hands
 * out frames and directives in order and passes bad lines to a callback. The stream tests call
 * next() until it returns false and compare the collected results afterwards. Their inputs are
 * built in memory, some of them large enough to span several pieces of input or to pass the line
 * length limit.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dchannel/frames_file.h"

namespace {

using linovex::FrameRecord;
using linovex::FramesLineKind;

TEST(FramesFile, ParsesLines) {
    struct Case {
        const char* name;
        const char* line;
        FramesLineKind kind;
        std::uint32_t timeMs;
        std::uint32_t controller;
        char direction;
        std::vector<std::uint8_t> octets;
    };
    // Times become whole milliseconds: "12.345" is 12345 and "0.5" is 500. 4294968 seconds would
    // be 4294968000 ms, above the 32-bit maximum of 4294967295, so the line must be refused
    // instead of wrapping round. The fields after kind count only for Frame rows; the other rows
    // fill them with zeros.
    const Case cases[] = {
        {"frame", "12.345 1 N 02 FF 03 08", FramesLineKind::Frame, 12345, 1, 'N', {0x02, 0xFF, 0x03, 0x08}},
        {"octets run together, tabs, CR", "0.5\t2\tU\t0201\tab\r", FramesLineKind::Frame, 500, 2, 'U', {0x02, 0x01, 0xAB}},
        {"unknown direction, whole seconds", "7 9 - 00", FramesLineKind::Frame, 7000, 9, '-', {0x00}},
        {"comment", "  # 1 1 N 00", FramesLineKind::Blank, 0, 0, 0, {}},
        {"blank", " \t\r", FramesLineKind::Blank, 0, 0, 0, {}},
        {"directive", "@1.0 1 CLOSE ", FramesLineKind::Directive, 0, 0, 0, {}},
        {"four decimals", "1.2345 1 N 00", FramesLineKind::Error, 0, 0, 0, {}},
        {"negative time", "-1 1 N 00", FramesLineKind::Error, 0, 0, 0, {}},
        {"time beyond 32 bits of milliseconds", "4294968 1 N 00", FramesLineKind::Error, 0, 0, 0, {}},
        {"controller not a number", "1 x N 00", FramesLineKind::Error, 0, 0, 0, {}},
        {"bad direction", "1 1 X 00", FramesLineKind::Error, 0, 0, 0, {}},
        {"odd digits", "1 1 N 02 F 03", FramesLineKind::Error, 0, 0, 0, {}},
        {"odd digits at the end", "1 1 N 02F", FramesLineKind::Error, 0, 0, 0, {}},
        {"not hex", "1 1 N 0G", FramesLineKind::Error, 0, 0, 0, {}},
        {"no octets", "1 1 N", FramesLineKind::Error, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record and text for each row, so that octets or a message left by an earlier row
        // cannot satisfy a check.
        FrameRecord frame;
        std::string text;
        const FramesLineKind kind = linovex::parseFramesLine(c.line, frame, text);
        ASSERT_EQ(kind, c.kind) << text;
        if (kind == FramesLineKind::Error) {
            EXPECT_FALSE(text.empty());
        }
        // The directive text comes back without the leading '@' and without the blank at its end.
        if (kind == FramesLineKind::Directive) {
            EXPECT_EQ(text, "1.0 1 CLOSE");
        }
        if (kind != FramesLineKind::Frame) continue;
        EXPECT_EQ(frame.timeMs, c.timeMs);
        EXPECT_EQ(frame.controller, c.controller);
        EXPECT_EQ(frame.direction, c.direction);
        EXPECT_EQ(frame.octets, c.octets);
    }
}

TEST(FramesFile, LongFramesAreRefused) {
    std::string line = "1 1 N";
    // The line has 5 + 1025 * 3 = 3080 characters, well below the reader's 4096, so it is the
    // number of octets that gets it refused.
    for (int i = 0; i < 1025; ++i) line += " 00";
    FrameRecord frame;
    std::string text;
    EXPECT_EQ(linovex::parseFramesLine(line, frame, text), FramesLineKind::Error);
    EXPECT_EQ(linovex::parseFramesLine(std::string(2 * 1024 * 1024, '0'), frame, text), FramesLineKind::Error);
}

// The reader reports bad lines with their numbers and goes on; time never runs backwards.
TEST(FramesFile, ReaderSkipsBadLinesAndGoesOn) {
    std::istringstream in(
        "# scenario\n"
        "1.0 1 N 02 FF\n"
        "1.5 1 N zz\n"
        "@2.0 1 CLOSE\n"
        "0.5 1 U 00 81\n"
        "3.0 2 U 00 81\n");
    std::vector<std::pair<std::size_t, std::string>> errors;
    linovex::FramesFileReader reader(in, [&](std::size_t n, const std::string& m) { errors.emplace_back(n, m); });
    FramesLineKind kind{};
    FrameRecord frame;
    std::string directive;
    std::vector<std::string> seen;
    while (reader.next(kind, frame, directive)) {
        // The '@' is put back so that directives and frame times can share one list, which also
        // proves their order.
        seen.push_back(kind == FramesLineKind::Directive ? "@" + directive : std::to_string(frame.timeMs));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1000", "@2.0 1 CLOSE", "3000"}));
    ASSERT_EQ(errors.size(), 2u);
    // Numbers start at 1 and count comments too: the line with "zz" is the third. The fifth is
    // well formed, but its 0.5 s lies before the 1.0 s already read; 3.0 s is accepted again after
    // it.
    EXPECT_EQ(errors[0].first, 3u);
    EXPECT_EQ(errors[1].first, 5u);
    EXPECT_EQ(errors[1].second, "time goes backwards");
}

// The reader takes the input in large pieces: lines that run over the end of a piece and a
// last line without its line end come out whole, with their numbers; a line of 2 MB is
// reported and passed over.
TEST(FramesFile, ReaderKeepsLinesAcrossPieces) {
    std::string input;
    std::vector<std::uint32_t> expected;
    std::uint32_t second = 0;
    // Lines of 40 and 41 characters put line ends at every offset around the pieces' borders.
    while (input.size() < 200000) {
        input += std::to_string(100000 + second) + " 1 N 02 FF 03 08 01 02 03 04 05 06 07";
        // The tab only changes the length of the line; both kinds must give the same eleven
        // octets.
        if (second % 2 == 0) input += '\t';
        input += '\n';
        expected.push_back((100000 + second) * 1000);
        ++second;
    }
    // So far each line added one entry to expected, so the next line has this number. It must be
    // taken before the last frame is appended below.
    const std::size_t longLine = expected.size() + 1;
    // The '#' does not help this line: its length is judged first, so it is reported and not
    // passed over as a comment.
    input += "#" + std::string(2 * 1024 * 1024, 'x') + "\n";
    input += "1 1 N zz\n";
    input += "200000.5 2 U 00 81";
    expected.push_back(200000500);
    std::istringstream in(input);
    std::vector<std::pair<std::size_t, std::string>> errors;
    linovex::FramesFileReader reader(in, [&](std::size_t n, const std::string& m) { errors.emplace_back(n, m); });
    FramesLineKind kind{};
    FrameRecord frame;
    std::string directive;
    std::vector<std::uint32_t> times;
    while (reader.next(kind, frame, directive)) {
        ASSERT_EQ(kind, FramesLineKind::Frame);
        times.push_back(frame.timeMs);
        // times already holds the current frame, so the sizes are equal only at the last one,
        // which has its own two octets.
        const std::vector<std::uint8_t> octets =
            times.size() < expected.size() ? std::vector<std::uint8_t>{0x02, 0xFF, 0x03, 0x08, 1, 2, 3, 4, 5, 6, 7}
                                           : std::vector<std::uint8_t>{0x00, 0x81};
        ASSERT_EQ(frame.octets, octets) << "frame " << times.size();
    }
    EXPECT_EQ(times, expected);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].first, longLine);
    EXPECT_EQ(errors[0].second, "line longer than 4096 characters");
    EXPECT_EQ(errors[1].first, longLine + 1);
    // Skipped lines count as well: the long line, the bad line behind it, then the final frame at
    // longLine + 2.
    EXPECT_EQ(reader.lineNumber(), longLine + 2);
}

// A line is kept up to 4096 characters, wherever it lies in the pieces; a longer one, also
// the last one without a line end, is reported and skipped, and reading goes on behind it.
TEST(FramesFile, OverLongLinesAreSkipped) {
    const std::string frame = "1 1 N 02 FF 03 08";
    // The frame takes 17 characters, so 4079 blanks fill the line to exactly 4096.
    const std::string longest = frame + std::string(4096 - frame.size(), ' ');  // blanks at the end are allowed
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::size_t> errorLines;
        std::size_t frames;
    };
    // The line end does not count towards the 4096 characters. The first case also shows that a
    // frame with the same time as the one before is accepted; only an earlier time is an error.
    const Case cases[] = {
        {"4096 characters are kept", longest + "\n" + longest, {}, 2},
        {"4097 characters in one piece", longest + " \n" + frame + "\n", {1}, 1},
        {"long line across pieces", std::string(70000, '#') + "\n" + frame + "\n", {1}, 1},
        {"last line over-long without line end", frame + "\n" + longest + " ", {2}, 1},
        {"input without any line end", std::string(300000, '0'), {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        std::vector<std::size_t> errors;
        linovex::FramesFileReader reader(in, [&](std::size_t n, const std::string&) { errors.push_back(n); });
        FramesLineKind kind{};
        FrameRecord frameRecord;
        std::string directive;
        std::size_t frames = 0;
        while (reader.next(kind, frameRecord, directive)) ++frames;
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(errors, c.errorLines);
    }
}

TEST(FramesFile, DirectionBytes) {
    // These are the bytes SetTraceDirection takes: 4 selects '>', 8 selects '<', and 0 leaves the
    // character as it was.
    EXPECT_EQ(linovex::traceDirectionByte('N'), 4);
    EXPECT_EQ(linovex::traceDirectionByte('U'), 8);
    EXPECT_EQ(linovex::traceDirectionByte('-'), 0);
}

}  // namespace
