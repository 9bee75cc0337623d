/*
 * Checks the INI reader and writer on text in memory, then through files, and last the settings
 * that rest on them: the user profile's flags and LIB_isXP. The lookups share kSample, which no
 * test changes; the writing tests compare the entire resulting text, so a single altered byte
 * elsewhere shows. Where an environment variable points into a TempDir, the ScopedEnv is declared
 * after the folder, so the variable is restored before the folder is removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "irregular_files.h"
#include "temp_dir.h"
#include "util/ini_file.h"
#include "util/system_info.h"

namespace {

using linovex::testing::ScopedEnv;
using linovex::testing::TempDir;
namespace ini = linovex::ini;

// Common appears twice, in different case and with different Language values, so an answer of
// "Second" would betray a lookup that went past the first section.
constexpr const char* kSample =
    "; shared settings\r\n"
    "[Common]\r\n"
    "Language = English \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "Number= 42abc\r\n"
    "Negative=-7\r\n"
    "\r\n"
    "[LCR-Detection]\r\n"
    "01019=call-by-call\r\n"
    "010xx=\r\n"
    "0100yy=x\r\n"
    "[common]\r\n"
    "Language=Second\r\n";

// Lookups follow the Windows profile rules.
TEST(IniRead, WindowsProfileRules) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: missing
    };
    const Case cases[] = {
        {"blanks around the value dropped", "Common", "Language", "English"},
        {"section and key without regard to case", "COMMON", "language", "English"},
        {"one pair of quotes dropped, inner blanks kept", "Common", "Quoted", "  padded  "},
        {"single quotes count as a pair", "Common", "Single", "x"},
        {"an unmatched quote stays", "Common", "Half", "\"open"},
        {"present but empty", "Common", "Empty", ""},
        {"missing key", "Common", "Nothing", nullptr},
        {"missing section", "Absent", "Language", nullptr},
        {"comment lines are not keys", "Common", "; shared settings", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = ini::findIn(kSample, c.section, c.key);
        // A missing key and an empty value are different answers: Nothing gives no value at all,
        // while "Empty=" gives a value of no characters.
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value());
        } else {
            // Stops the test here, since reading an optional without a value is undefined.
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.expected);
        }
    }
}

TEST(IniRead, SectionKeysInFileOrderFromTheFirstOccurrence) {
    // A key counts even when nothing follows its '=', as with 010xx.
    EXPECT_EQ(ini::sectionKeysIn(kSample, "lcr-detection"), (std::vector<std::string>{"01019", "010xx", "0100yy"}));
    // Language, Quoted, Single, Half, Empty, Number and Negative make 7; joining in the later
    // [common] section would give 8.
    EXPECT_EQ(ini::sectionKeysIn(kSample, "Common").size(), 7u);
    EXPECT_TRUE(ini::sectionKeysIn(kSample, "none").empty());
}

TEST(IniFile, MissingFileGivesDefaultsAndNamesMatchWithoutCase) {
    TempDir dir;
    EXPECT_EQ(ini::readString(dir.file("ORBALINK.INI"), "Common", "Language", "<deutsch>"), "<deutsch>");
    EXPECT_EQ(ini::readInt(dir.file("ORBALINK.INI"), "Common", "Number", 5), 5);
    // Written in lower case and asked for in upper case below, so finding it depends on matching
    // names without case.
    dir.write("orbalink.ini", kSample);
    EXPECT_EQ(ini::readString(dir.file("ORBALINK.INI"), "Common", "Language", "<deutsch>"), "English");
    // The number is read from the front of the value and ends at the first other character: "
    // 42abc" gives 42.
    EXPECT_EQ(ini::readInt(dir.file("ORBALINK.INI"), "Common", "Number", 5), 42);
    EXPECT_EQ(ini::readInt(dir.file("ORBALINK.INI"), "Common", "Negative", 5), -7);
    // The default is for missing keys only: a key that is present with an empty value reads as 0,
    // not 5.
    EXPECT_EQ(ini::readInt(dir.file("ORBALINK.INI"), "Common", "Empty", 5), 0);
}

// Writing a key changes that one line and keeps every other byte of the file.
TEST(IniWrite, KeepsEveryOtherLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    // A replaced line takes the caller's spelling of the key and loses the blanks around '=': "x =
    // 1" becomes "X=9", and the x in [B] stays. A new key goes in front of the blank line that
    // ends its section. A last line without a line end gets one before a new section follows, but
    // not when only its value changes.
    const Case cases[] = {
        {"replace in place, CR LF kept", "; c\r\n[A]\r\nx = 1\r\ny=2\r\n[B]\r\nx=3\r\n", "a", "X",
         "; c\r\n[A]\r\nX=9\r\ny=2\r\n[B]\r\nx=3\r\n"},
        {"new key at the end of its section", "[A]\nx=1\n\n[B]\nz=3\n", "A", "y", "[A]\nx=1\ny=9\n\n[B]\nz=3\n"},
        {"new section appended", "[A]\nx=1", "B", "y", "[A]\nx=1\n[B]\ny=9\n"},
        {"empty file", "", "Orbalink", "ZelLog", "[Orbalink]\nZelLog=9\n"},
        {"last line without line end", "[A]\nx=1", "A", "x", "[A]\nx=9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string value = "9";
        EXPECT_EQ(ini::withValue(c.before, c.section, c.key, value), c.after);
    }
}

TEST(IniWrite, WritesThroughTheFileAndReadsBack) {
    TempDir dir;
    const std::string path = dir.write("Settings.INI", "[Orbalink]\r\nZelLog=0\r\n");
    // Asks for settings.ini while the folder holds Settings.INI; the read below shows that the
    // existing file was changed, with the new line taking over its CR LF.
    ASSERT_TRUE(ini::writeString(dir.file("settings.ini"), "orbalink", "ZelTrace", "1"));
    EXPECT_EQ(dir.read("Settings.INI"), "[Orbalink]\r\nZelLog=0\r\nZelTrace=1\r\n");
    // A missing folder is not created here, unlike with writeFlag below; the call just fails.
    EXPECT_FALSE(ini::writeString(dir.file("no-such-folder/x.ini"), "A", "b", "c"));
}

// A settings file replaced by a FIFO or an endless device reads as missing, at once, and a
// profile that exists but cannot be read is not replaced by one holding a single key.
TEST(IniFile, FilesThatAreNoRegularFiles) {
    TempDir dir;
    ASSERT_TRUE(linovex::testing::makeFifo(dir.file("LCR.INI")));
    ASSERT_TRUE(linovex::testing::linkToZeroDevice(dir.file("sms.ini")));
    EXPECT_EQ(linovex::testing::finishesWithin(10,
                                               [&] {
                                                   // Reading gives no value, the caller's default or an
                                                   // empty list, just as for a missing file. The write
                                                   // comes last and must fail without touching the
                                                   // FIFO.
                                                   return !ini::find(dir.file("lcr.ini"), "LCR-Detection", "x") &&
                                                          ini::readString(dir.file("SMS.INI"), "Telefon", "Amt", "d") ==
                                                              "d" &&
                                                          ini::sectionKeys(dir.file("LCR.INI"), "LCR-Detection")
                                                              .empty() &&
                                                          !ini::writeString(dir.file("LCR.INI"), "A", "b", "c");
                                               }),
              linovex::testing::RunOutcome::Passed);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("LCR.INI"))) << "the FIFO was not replaced";
}

// Hostile files: binary junk, NUL bytes, a line of 2 MB.
TEST(IniRead, SurvivesJunk) {
    std::string junk;
    // 37 is odd, so any 256 steps in a row pass through every byte value once, NUL, line ends and
    // brackets included; 4096 bytes repeat that 16 times.
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    std::string huge = "[A]\nbig=" + std::string(2 * 1024 * 1024, 'v') + "\nafter=ok\n";
    // The length is given because construction from the bare literal would stop at the NUL: 4
    // bytes of section line, then k=a, NUL, b and the line end make 10.
    const std::string withNul = std::string("[A]\nk=a\0b\n", 10);
    EXPECT_FALSE(ini::findIn(junk, "A", "k").has_value());
    EXPECT_EQ(ini::findIn(huge, "A", "big")->size(), 2u * 1024u * 1024u);
    EXPECT_EQ(*ini::findIn(huge, "A", "after"), "ok");
    EXPECT_EQ(*ini::findIn(withNul, "A", "k"), std::string("a\0b", 3));
    // The line end behind the junk makes [A] start a line of its own; the junk must come back byte
    // for byte.
    EXPECT_EQ(ini::withValue(junk + "\n[A]\nk=1\n", "A", "k", "2"), junk + "\n[A]\nk=2\n");
}

TEST(UserProfile, LocationAndFlags) {
    TempDir dir;
    {
        // The inner block restores both variables before LINOVEX_PROFILE is set again below.
        ScopedEnv noProfile("LINOVEX_PROFILE", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.path() + "cfg");
        EXPECT_EQ(linovex::profile::path(), dir.path() + "cfg/linovex/profile.ini");
        ASSERT_TRUE(linovex::profile::writeFlag("Orbalink", "ZelLog", true));  // creates the folder
        // The default is false, so true can only come from the file just written.
        EXPECT_TRUE(linovex::profile::readFlag("Orbalink", "ZelLog", false));
    }
    // The first three checks pass a default opposite to the expected answer, so falling back to it
    // would fail. "1x" counts as on, because its leading number is 1.
    ScopedEnv profile("LINOVEX_PROFILE", dir.write("p.ini", "[Orbalink]\nZelSound=0\nZelPop=1x\nZelTime=\n"));
    EXPECT_FALSE(linovex::profile::readFlag("Orbalink", "ZelSound", true));
    EXPECT_TRUE(linovex::profile::readFlag("Orbalink", "ZelPop", false));
    EXPECT_FALSE(linovex::profile::readFlag("Orbalink", "ZelTime", true));  // present but empty is off
    EXPECT_TRUE(linovex::profile::readFlag("Orbalink", "Missing", true));
}

TEST(LibIsXp, ReadsTheProfileOnceAndIsTrueOnLinux) {
    TempDir dir;
    ScopedEnv profile("LINOVEX_PROFILE", dir.write("p.ini", "[Kestrova]\nXP=1\n"));
    // An earlier test in the same process may already have left an answer in the cache.
    linovex::resetIsXpCache();
    EXPECT_TRUE(LIB_isXP());
    dir.write("p.ini", "[Kestrova]\nXP=0\n");
    // The file now says 0, but the answer found with XP=1 must stand until the cache is reset.
    EXPECT_TRUE(LIB_isXP());
    // Leaves no answer from this temporary profile to later tests.
    linovex::resetIsXpCache();
}

}  // namespace
