/*
 * Checks the small text and time helpers: placeholder replacement, bounded copying, date strings,
 * the clocks made for tests, and the conversions from Windows-1252 and to printable ASCII. The
 * buffer tests put marker bytes behind the allowed range to catch a write too far. The time tests
 * drive a ManualClock by hand, so their results are exact; only the test of the machine's own time
 * has to settle for the shape of the text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "util/clock.h"
#include "util/text.h"
#include "util/time_text.h"
#include "util/windows_1252.h"

namespace {

// CONVERT_SwitchString: left to right, inserted text never searched again, stop at capacity.
TEST(ConvertSwitchString, Cases) {
    struct Case {
        const char* name;
        const char* text;
        std::size_t capacity;
        const char* search;
        const char* replacement;
        const char* expected;
        bool changed;
    };
    // The result tells whether anything was replaced, not whether everything was. With capacity 10
    // the first swap gives length 9, which fits with its terminator; the second would give 12, so
    // it stays and the result is still true.
    const Case cases[] = {
        {"single", "call %NUMBER% now", 64, "%NUMBER%", "0301234", "call 0301234 now", true},
        {"every occurrence", "%N%-%N%", 64, "%N%", "12", "12-12", true},
        {"replacement holds the placeholder", "a%N%b", 64, "%N%", "x%N%y", "ax%N%yb", true},
        {"nothing found", "abc", 64, "%N%", "1", "abc", false},
        {"shrinking", "aXXbXX", 64, "XX", "", "ab", true},
        // New length 9 is not below capacity 9: that and every later occurrence stay.
        {"does not fit", "%N%%N%", 9, "%N%", "123456", "%N%%N%", false},
        {"first fits, second does not", "%N%%N%", 10, "%N%", "123456", "123456%N%", true},
        {"empty search", "abc", 64, "", "x", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is larger than every capacity in the table, so the limit under test is the
        // one passed in.
        char buffer[128] = {};
        std::strcpy(buffer, c.text);
        EXPECT_EQ(CONVERT_SwitchString(buffer, c.capacity, c.search, c.replacement), c.changed);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(ConvertSwitchString, NeverWritesBeyondCapacity) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "ab%N%");
    EXPECT_TRUE(CONVERT_SwitchString(buffer, 8, "%N%", "xyz"));
    EXPECT_STREQ(buffer, "abxyz");
    // Index 8 is the first byte behind the capacity of 8, so it must still hold the filler.
    EXPECT_EQ(buffer[8], '#');
}

TEST(LibStrncpy, AlwaysTerminatesAtCount) {
    char target[8];
    std::memset(target, '#', sizeof target);
    // The count leaves out the terminator: five characters go to 0 to 4 and the zero to 5, so a
    // target needs count + 1 bytes. Byte 6 stays untouched.
    LIB_strncpy(target, "0123456789", 5);
    EXPECT_STREQ(target, "01234");
    EXPECT_EQ(target[6], '#');
    LIB_strncpy(target, "ab", 5);
    EXPECT_STREQ(target, "ab");
}

TEST(LibFilename, PartBehindLastSeparator) {
    EXPECT_STREQ(LIB_Filename("/home/u/LINOVEX.TXT", '/'), "LINOVEX.TXT");
    EXPECT_STREQ(LIB_Filename("C:\\Tools\\TRACE.TXT", '\\'), "TRACE.TXT");
    EXPECT_STREQ(LIB_Filename("TRACE.TXT", '/'), "TRACE.TXT");
    EXPECT_STREQ(LIB_Filename("folder/", '/'), "");
}

TEST(FormatDateString, FormatsTheGivenClocksTime) {
    linovex::ManualClock clock({2004, 4, 3, 9, 5, 0, 470, 6});
    char buffer[32];
    EXPECT_STREQ(linovex::formatDateString(buffer, clock.localTime(), false), "03.04.04 09:05:00");
    EXPECT_STREQ(linovex::formatDateString(buffer, clock.localTime(), true), "03.04.04 09:05:00.47");
    // From 3 April to 31 December is 27 + 245 = 272 days. Going day by day keeps each step within
    // 32 bits; the whole span is 23,500,800,000 ms.
    for (int day = 0; day < 272; ++day) clock.advance(24u * 3600u * 1000u);  // to new year's eve
    clock.advance(3000u);
    EXPECT_STREQ(linovex::formatDateString(buffer, clock.localTime(), false), "31.12.04 09:05:03");
}

TEST(TimeGetAktDateString, TheMachinesTimeInTheSameForm) {
    char buffer[32];
    const std::string text = TIME_GetAktDateString(buffer, true);
    // The length must be certain before the loop, because the same index reads the 20-character
    // pattern below.
    ASSERT_EQ(text.size(), 20u) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const char form = "dd.dd.dd dd:dd:dd.dd"[i];
        if (form == 'd') EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
        else EXPECT_EQ(text[i], form) << text;
    }
}

TEST(ManualClock, TickAndLocalTimeAdvanceTogetherAndTickWraps) {
    linovex::ManualClock clock({1999, 12, 31, 23, 59, 59, 900, 5}, 0xFFFFFF00u);
    // 0x200 is 512 ms: 59.900 s becomes 60.412 s, which carries into the next year, while the tick
    // count passes 2^32 and restarts at 0x100.
    clock.advance(0x200);
    EXPECT_EQ(clock.tickCount(), 0x100u);
    const auto t = clock.localTime();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 412);
    EXPECT_EQ(t.weekday, 6);  // 2000-01-01 was a Saturday
    EXPECT_EQ(clock.secondsSince1970(), 946684800);
}

TEST(FasterTickClock, TicksRunFasterAcrossTheWrapWhileTheTimeOfDayStays) {
    linovex::ManualClock base({1999, 12, 31, 23, 59, 59, 900, 5}, 0xFFFFFF00u);
    // The factor applies to the ticks passed since this construction, not to the count itself, so
    // the first reading equals the base. Later, 0x200 base ticks become 0x800, and 0xFFFFFF00 +
    // 0x800 wraps to 0x700. The clock follows base, which must outlive it.
    linovex::FasterTickClock fast(base, 4.0);
    EXPECT_EQ(fast.tickCount(), 0xFFFFFF00u);
    base.advance(0x200);
    EXPECT_EQ(fast.tickCount(), 0x700u);  // 0x800 ticks later, past the wrap
    EXPECT_EQ(fast.secondsSince1970(), base.secondsSince1970());
    EXPECT_EQ(fast.localTime().millisecond, 412);
}

// The one table, both ways: every used byte comes back as itself, the five unused ones read as
// U+FFFD, and no character maps to a byte that reads back as another.
TEST(Windows1252, BothDirectionsAgree) {
    const std::uint8_t unused[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    int typographic = 0;
    for (unsigned b = 0; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t cp = linovex::windows1252ToUnicode(byte);
        if (std::find(std::begin(unused), std::end(unused), byte) != std::end(unused)) {
            EXPECT_EQ(cp, 0xFFFDu);
            continue;
        }
        EXPECT_EQ(linovex::unicodeToWindows1252(cp), byte);
        if (b >= 0x80 && b <= 0x9F) {
            EXPECT_GT(cp, 0xFFu);
            ++typographic;
        } else {
            EXPECT_EQ(cp, b) << "ASCII and Latin-1 keep their codes";
        }
    }
    // The range 0x80 to 0x9F has 32 codes, less the five unused ones.
    EXPECT_EQ(typographic, 27);
    // 0x80 and 0x9F are meant as code points here, control characters that the code page lacks,
    // although bytes with these numbers exist. U+FFFD must not lead back to one of the unused
    // bytes.
    for (const char32_t lacking : {char32_t{0x80}, char32_t{0x9F}, char32_t{0x0100}, char32_t{0xFFFD},
                                   char32_t{0x1F600}}) {
        EXPECT_EQ(linovex::unicodeToWindows1252(lacking), std::nullopt) << static_cast<unsigned>(lacking);
    }
    EXPECT_EQ(linovex::unicodeToWindows1252(0x20AC), 0x80);
    EXPECT_EQ(linovex::unicodeToWindows1252(0x0178), 0x9F);
}

TEST(Cp1252ToUtf8, ConvertsUmlautsAndTypography) {
    // The literals are split after \xFC and \xBC because the following "c" is a hex digit and
    // would be taken into the escape.
    EXPECT_EQ(linovex::cp1252ToUtf8("R\xFC" "cksetzen \x80 \xDF"), "R\xC3\xBC" "cksetzen \xE2\x82\xAC \xC3\x9F");
    EXPECT_EQ(linovex::cp1252ToUtf8("\x81\x9F"), "\xEF\xBF\xBD\xC5\xB8") << "unused code, last typographic code";
}

TEST(EscapeUnprintable, KeepsPrintableAsciiAndEscapesEveryOtherByte) {
    EXPECT_EQ(linovex::escapeUnprintable(" bad \"~\""), " bad \"~\"");
    // The explicit length 10 covers the bytes up to \x9B, and the zero byte is appended
    // separately. \xC2\x9B is a valid UTF-8 pair, yet each byte is escaped by itself.
    EXPECT_EQ(linovex::escapeUnprintable(std::string("\x1B[2J\a\r\n\x7F\xC2\x9B", 10) + std::string(1, '\0')),
              "\\x1B[2J\\x07\\x0D\\x0A\\x7F\\xC2\\x9B\\x00");
}

}  // namespace
