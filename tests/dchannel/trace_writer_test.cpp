// The trace line writer: heads, direction character, labels, wrapping, control-code names,
// and when the file starts anew.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "dchannel/engine.h"
#include "engine_fixture.h"

namespace linovex::testing {
namespace {

using TraceWriter = EngineTest;

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{0});
    return v;
}

// The continuation is indented to stand under the first octet: 20 characters of date and time, 3
// for blank, controller and direction, then the label of 5 and a blank make 29. One call may write
// several lines, yet TraceWritten is 1.
TEST_F(TraceWriter, FrameLineWrapsAfterSixteenOctets) {
    const auto frame = counting(22);
    engine.TraceWrite(1, frame.data(), 22, true, 0, "UI   ");
    EXPECT_EQ(trace(),
              "05.03.04 14:05:00.00   UI    00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n"
              "                             10 11 12 13 14 15\r\n");
    EXPECT_EQ(engine.TraceWritten, 1);
}

TEST_F(TraceWriter, HeadShowsHundredthsAndTheControllerOfAMultiControllerSystem) {
    engine.ControllerCount = 2;
    // 9120 ms after 14:05:00.00 gives 14:05:09.12. With a single controller the place of its
    // number stays blank.
    clock.advance(9120);
    const std::uint8_t octets[] = {0x02, 0xFF, 0x03};
    engine.TraceDirectionChar = '>';
    engine.TraceWrite(2, octets, 3, true, 0, "I    ");
    EXPECT_EQ(trace(), "05.03.04 14:05:09.12 2>I     02 FF 03\r\n");
}

TEST_F(TraceWriter, MessageNameLine) {
    engine.TraceMessageHeader(1, 0xFF, 1, "SETUP            ");
    engine.TraceMessageHeader(1, 0x81, 0x7F, "Q931(4A)         ");
    EXPECT_EQ(trace(),
              "    SETUP             TEI=FF CallRef=01\r\n"
              "    Q931(4A)          TEI=81 CallRef=7F\r\n");
}

TEST_F(TraceWriter, DirectionCharacterOnlyOnTheFirstLine) {
    engine.SetTraceDirection(kDirectionFromUser);
    EXPECT_EQ(engine.TraceDirectionChar, '<');
    // Without a text the value is written as two hex digits. The first line written uses up the
    // direction character and sets it back to a blank, so the second line shows none.
    engine.TraceElementText(1, "B-Channel    ", nullptr, 0x01);
    engine.TraceElementText(1, "B-Channel    ", nullptr, 0x02);
    EXPECT_EQ(trace(), "      <B-Channel      01\r\n       B-Channel      02\r\n");
    EXPECT_EQ(engine.TraceDirectionChar, ' ');
}

TEST_F(TraceWriter, DirectionByteSetsFlagAndCharacter) {
    struct Case {
        std::uint8_t byte;
        int flag;
        char character;
    };
    // The order of the cases matters, as the engine keeps its state between them. Bytes 0 and 2
    // clear the flag but leave the '<' set by 8 before them.
    for (const Case c : {Case{4, 0, '>'}, Case{8, 1, '<'}, Case{0, 0, '<'}, Case{2, 0, '<'}}) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        engine.SetTraceDirection(c.byte);
        EXPECT_EQ(engine.FrameDirectionFlag, c.flag);
        EXPECT_EQ(engine.TraceDirectionChar, c.character);
    }
}

TEST_F(TraceWriter, ControlCodesAreNamed) {
    const char text[] = {'a', '\n', 'b', '\x01', '\x1f', '\x7f', '\xfc', '\0'};
    // A length of -1 means text up to the terminating NUL, which is not written itself. Codes
    // below 32 are replaced by their names; 0x7F and 0xFC pass through unchanged.
    engine.TraceWrite(1, text, -1, false, 1, nullptr);
    EXPECT_EQ(trace(), " a-LF-b-SOH--US-\x7f\xfc\r\n");
    EXPECT_STREQ(controlCodeName(0), "-NUL-");
    EXPECT_STREQ(controlCodeName(9), "-HT-");
    EXPECT_STREQ(controlCodeName(13), "-CR-");
    EXPECT_STREQ(controlCodeName(27), "-ESC-");
    EXPECT_EQ(controlCodeName(32), nullptr);
}

TEST_F(TraceWriter, TextWrapsAtColumn75) {
    // Indent 3 without label: h = 7, so 69 characters fit on the first line and the
    // continuation starts with h - 1 = 6 blanks.
    const std::string text(100, 'x');
    // The wrap is tested before each character: 75 - 7 = 68, and a line breaks once more than 68
    // are written. The 69th character therefore still fits, and the other 31 go to the next line.
    engine.TraceWrite(1, text.c_str(), -1, false, 3, nullptr);
    EXPECT_EQ(trace(), std::string(7, ' ') + std::string(69, 'x') + "\r\n" + std::string(6, ' ') +
                           std::string(31, 'x') + "\r\n");
}

// At 67 characters the limit is not yet passed, so the name is written whole and never split, even
// though it runs beyond the column.
TEST_F(TraceWriter, ControlCodeNamesCountTowardsTheWrap) {
    // 67 characters, then "-LF-" makes 71 > 68 left at h = 7: the next character wraps.
    std::string text(67, 'x');
    text += "\n";
    text += "yz";
    engine.TraceWrite(1, text.c_str(), -1, false, 3, nullptr);
    EXPECT_EQ(trace(), std::string(7, ' ') + std::string(67, 'x') + "-LF-\r\n" + std::string(6, ' ') + "yz\r\n");
}

TEST_F(TraceWriter, HeadWiderThanTheLineWrapsBeforeEveryCharacter) {
    // Indent 1 and an 80-character label: h = 1 + 81 = 82 > 75, so every data character
    // starts a new line of 81 blanks.
    const std::string label(80, 'L');
    engine.TraceWrite(1, "ab", -1, false, 1, label.c_str());
    const std::string continuation = "\r\n" + std::string(81, ' ');
    EXPECT_EQ(trace(), " " + label + " " + continuation + "a" + continuation + "b\r\n");
}

TEST_F(TraceWriter, ElementHexLineWithAndWithoutOctets) {
    const std::uint8_t octets[] = {0x91, 0x99};
    engine.TraceElementHex(1, "HLC           ", octets, 2);
    // With no octets the line ends after the label and its separating blank, which stays in the
    // file.
    engine.TraceElementHex(1, "Bearer         speech", nullptr, 0);
    EXPECT_EQ(trace(), "       HLC            91 99\r\n       Bearer         speech \r\n");
}

// The first write drops what an earlier run left and records the current tick in TraceStartTick;
// the second write finds the run started and appends.
TEST_F(TraceWriter, FirstWriteOfTheRunStartsTheFileAnew) {
    services.files[engine.TracePath] = "old run\r\n";
    engine.TraceElementText(1, "A", "1", 0);
    engine.TraceElementText(1, "B", "2", 0);
    EXPECT_EQ(trace(), "       A  1\r\n       B  2\r\n");
    EXPECT_EQ(engine.TraceStartTick, 100000u);
}

TEST_F(TraceWriter, RunStartingAtTickZeroStillStartsTheFileOnlyOnce) {
    // A recorded start tick of 0 looks the same as no start at all, so the tick alone cannot tell
    // the second write to append. Both lines must still be there.
    clock.setTick(0);
    engine.TraceElementText(1, "A", "1", 0);
    engine.TraceElementText(1, "B", "2", 0);
    EXPECT_EQ(trace(), "       A  1\r\n       B  2\r\n");
}

TEST_F(TraceWriter, FileAbove300000BytesStartsAnew) {
    // A start tick other than 0 marks the run as begun. Otherwise the first write would empty the
    // file whatever its size, and the limit would not be tested.
    engine.TraceStartTick = 1;
    services.files[engine.TracePath] = std::string(300000, 'x');
    engine.TraceElementText(1, "A", "1", 0);
    // The added line has 13 bytes: 7 blanks, "A", 2 blanks, "1" and CR LF. The size is compared
    // before writing, so the file may end up above the limit.
    EXPECT_EQ(trace().size(), 300000u + 13u) << "exactly 300000 bytes is not above the limit";
    services.files[engine.TracePath] = std::string(300001, 'x');
    engine.TraceElementText(1, "A", "1", 0);
    EXPECT_EQ(trace(), "       A  1\r\n");
}

// With the option off no file is even created, and the direction character waits for a line that
// is really written.
TEST_F(TraceWriter, OptionOffWritesNothingAndKeepsTheDirection) {
    engine.TraceOption = 0;
    engine.TraceDirectionChar = '>';
    engine.TraceElementText(1, "A", "1", 0);
    engine.TraceMessageHeader(1, 0xFF, 1, "SETUP            ");
    EXPECT_TRUE(services.files.empty());
    EXPECT_EQ(engine.TraceDirectionChar, '>');
    EXPECT_EQ(engine.TraceWritten, 0);
}

TEST_F(TraceWriter, UnopenableFileLosesTheLineSilently) {
    // A failed open is treated like no write at all: TraceWritten stays 0 and the direction
    // character is not used up.
    services.filesWritable = false;
    engine.TraceDirectionChar = '<';
    engine.TraceElementText(1, "A", "1", 0);
    EXPECT_EQ(engine.TraceWritten, 0);
    EXPECT_EQ(engine.TraceDirectionChar, '<');
}

TEST_F(TraceWriter, RealFileIsWrittenWithCrLf) {
    TempDir dir;
    // Files and path must be set before the first write, since that write empties the file. The
    // second line then shows that reopening for each line appends.
    engine.setFiles(diskFiles());  // open, append and close per line
    engine.TracePath = dir.file("TRACE.TXT");
    dir.write("TRACE.TXT", "left over\r\n");
    engine.TraceMessageHeader(1, 0xFF, 1, "SETUP            ");
    engine.TraceElementText(1, "B-Channel    ", nullptr, 0x01);
    EXPECT_EQ(dir.read("TRACE.TXT"), "    SETUP             TEI=FF CallRef=01\r\n       B-Channel      01\r\n");
}

}  // namespace
}  // namespace linovex::testing
