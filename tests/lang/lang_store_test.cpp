#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "language_store_fixture.h"
#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "util/files.h"

namespace linovex::testing {
namespace {

std::string fixture(const char* name) {
    std::string text;
    readWholeFile(std::string(LINOVEX_TEST_DATA) + "/lang/" + name, text);
    return text;
}

// ---- Choosing the language file ----

struct ChoiceCase {
    const char* name;
    const char* orbalinkIni;            // ORBALINK.INI of the program folder, null: none
    const char* profile;                // the user profile, null: none
    std::vector<std::string> files;     // language files, each holding [ZEL] 5=<its own name>
    std::vector<std::string> folders;   // sub-folders of the program folder
    const char* language;               // LS_init's language argument
    // Allows the first file by name when nothing has been chosen. A choice that names a missing
    // file still counts as a choice and prevents this.
    bool pickFirst;
    const char* expectedFile;           // the file in use, null: store inactive
};

// Adds nothing to the fixture; the class name gives these tests a suite of their own, and tests of
// one suite must share one fixture class.
class LanguageChoice : public LanguageStoreTest {};

TEST_F(LanguageChoice, Cases) {
    const std::string longName(600, 'a');
    // The case table keeps only a pointer into this string, so it has to be a named variable that
    // outlives the table.
    const std::string longNameIni = "[Common]\r\nLanguage=" + longName + "\r\n";
    // The argument goes before the user's profile, the profile before ORBALINK.INI, and the first
    // file by name comes last. The marker <deutsch> blocks that last step only in the user's
    // profile; in ORBALINK.INI it leaves the way open to english.LX. The picked en.gb.LX is
    // shortened to en, for which no en.LX exists, so the store stays inactive.
    const ChoiceCase cases[] = {
        {"nothing anywhere: German", nullptr, nullptr, {}, {}, nullptr, true, nullptr},
        {"no choice, two files: the first by name", nullptr, nullptr, {"francais.LX", "english.lx"}, {}, nullptr,
         true, "english.lx"},
        {"explicit <deutsch> in the profile keeps German", nullptr, "[Kestrova]\nLanguage=<deutsch>\n",
         {"english.LX"}, {}, nullptr, true, nullptr},
        {"installation names a missing file: no pick-first", "[Common]\nLanguage=italiano\n", nullptr,
         {"english.LX"}, {}, nullptr, true, nullptr},
        {"installation choice, file name in another case", "[common]\nlanguage=ENGLISH\n", nullptr,
         {"francais.LX", "english.lx"}, {}, nullptr, true, "english.lx"},
        {"user choice replaces the installation's", "[Common]\nLanguage=francais\n", "[Kestrova]\nLanguage=english\n",
         {"francais.LX", "english.LX"}, {}, nullptr, true, "english.LX"},
        {"user choice present but empty: no file, no pick-first", nullptr, "[Kestrova]\nLanguage=\n",
         {"english.LX"}, {}, nullptr, true, nullptr},
        {"installation keeps the built-in texts, user chose nothing: first file",
         "[Common]\nLanguage=<deutsch>\n", "[Orbalink]\nZelLog=1\n", {"english.LX"}, {}, nullptr, true,
         "english.LX"},
        {"pick-first off", nullptr, nullptr, {"english.LX"}, {}, nullptr, false, nullptr},
        {"hidden files and folders are no language files", nullptr, nullptr, {".hidden.LX"}, {"folder.LX"}, nullptr,
         true, nullptr},
        {"other extensions are ignored", nullptr, nullptr, {"english.txt", "LX"}, {}, nullptr, true, nullptr},
        {"the argument wins over every setting", "[Common]\nLanguage=english\n", "[Kestrova]\nLanguage=english\n",
         {"francais.LX", "english.LX"}, {}, "francais", true, "francais.LX"},
        {"the argument names a missing file", nullptr, nullptr, {"english.LX"}, {}, "italiano", true, nullptr},
        {"the picked name is cut at its first point", nullptr, nullptr, {"en.gb.LX"}, {}, nullptr, true, nullptr},
        {"a 600-character language name", longNameIni.c_str(), nullptr, {"english.LX"}, {}, nullptr, true, nullptr},
        {"a name reaching into a sub-folder", nullptr, "[Kestrova]\nLanguage=sub/english\n", {}, {"sub"}, nullptr,
         true, nullptr},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset a case that expects no file could still see the texts of the case
        // before it.
        lang::resetLanguageStoreForTests();
        TempDir dir;
        TempDir profileDir;
        // Set for cases without a profile too; the path then names a file that does not exist.
        ScopedEnv profile("LINOVEX_PROFILE", profileDir.file("profile.ini"));
        if (c.orbalinkIni != nullptr) dir.write("ORBALINK.INI", c.orbalinkIni);
        // A missing profile and one with an empty Language line are different cases: only the
        // second stops the pick of the first file.
        if (c.profile != nullptr) profileDir.write("profile.ini", c.profile);
        for (const std::string& f : c.folders) std::filesystem::create_directories(dir.file(f));
        for (const std::string& f : c.files) dir.write(f, "[ZEL]\r\n5=" + f + "\r\n");
        // A file the sub-folder case must not reach.
        if (!c.folders.empty()) dir.write(c.folders.front() + "/english.LX", "[ZEL]\r\n5=sub\r\n");

        const bool active = LS_init(dir.path().c_str(), "LX", c.language, c.pickFirst);
        EXPECT_EQ(active, c.expectedFile != nullptr);
        EXPECT_EQ(LS_isActive(), active);
        // Each file holds its own name as text 5, so the result shows which file was loaded, not
        // merely that one was. An inactive store gives back "frei".
        const char* text = LSS(kSectionZel, 5, "frei", kResultBuffer1, kColonKeep, false);
        EXPECT_STREQ(text, c.expectedFile != nullptr ? c.expectedFile : "frei");
    }
}

TEST_F(LanguageChoice, ShippedTranslationWithHelpLetter) {
    folder.write("english.LX", fixture("english.LX"));
    ASSERT_TRUE(LS_init(folder.path().c_str(), "LX", nullptr, true));
    EXPECT_STREQ(LSS(kSectionCommon, 1, "Fehler", kResultBuffer2, kColonKeep, false), "Error");
    EXPECT_STREQ(LSS(kSectionZel, 3, "x", kResultBuffer1, kColonKeep, false),
                 "Registration with CAPI 2.0 failed!\nError code");
    // The built-in literal is split because a hex escape takes in all hex digits that follow:
    // \xFCc would be read as one number. No split is needed after \xE9, as i is not a hex digit.
    EXPECT_STREQ(LSS(kSectionZel, 18, "R\xFC" "cksetzen", kResultBuffer1, kColonKeep, true), "R\xE9initialiser");
    EXPECT_STREQ(LSS(kSectionZel, 22, "x", kResultBuffer1, kColonKeep, false), "Really delete the call log?");
    EXPECT_STREQ(LSS(kSectionCommon, kInfoTextNumber, "", kResultBuffer1, kColonKeep, false), "English edition");
    // The translation's help letter goes in before the point; the HelpName cases go through the
    // rule in detail.
    EXPECT_STREQ(LS_Help("LINOVEX.HTM"), "LINOVEXE.HTM");
}

TEST_F(LanguageChoice, CalledAgainWithoutFileTheStoreIsInactive) {
    useLanguageFile("[ZEL]\n5=idle\n");
    // The store is active with "idle" at this point. The failed call has to drop that file, or
    // text 5 would still come from it.
    EXPECT_FALSE(LS_init(folder.path().c_str(), "LX", "missing", false));
    EXPECT_FALSE(LS_isActive());
    EXPECT_STREQ(LSS(kSectionZel, 5, "frei", kResultBuffer1, kColonKeep, false), "frei");
}

// ---- Fetching texts ----

struct FetchCase {
    const char* name;
    int section;
    int number;
    // Used when the file has no such key; a key that is present but empty gives an empty text
    // instead.
    const char* builtIn;
    // Works on the last character: appending leaves "Name:" as it is and turns "Plain" into
    // "Plain:", removing turns "Name:" into "Name".
    int colonRule;
    bool removeAmpersand;
    const char* expected;
};

class Fetch : public LanguageStoreTest {};

TEST_F(Fetch, Cases) {
    // The backslashes are doubled once for C++, so the file itself holds half as many as are
    // written here.
    useLanguageFile(
        "[ZEL]\r\n"
        "1=Plain\r\n"
        "2=\r\n"
        "3=Line one\\nLine two\r\n"
        "4=a\\\\\\\\b\r\n"             // four backslashes in the file
        "5=C:\\\\temp\r\n"             // two backslashes, then t
        "6=  \"  quoted  \"  \r\n"
        "7=Name:\r\n"
        "8=&Datei\r\n"
        "9=&Drucken && mehr\r\n"
        "10=R\xE9initialiser\r\n"
        "11=tab\\there\\r\\n\r\n"
        "[COMMON]\r\n"
        "Info=Extra line\r\n"
        "[ZEL-MENUE]\r\n"
        "4=&Reset\r\n");
    // Escapes are decoded in two passes. Text 4 has four backslashes in the file, two after the
    // first pass and one after the second. Text 5 has two before the t; the first pass leaves one,
    // which the second reads with the t as a tab, so the result is C:, a tab and emp.
    const FetchCase cases[] = {
        {"missing key: the built-in text", kSectionZel, 99, "frei", kColonKeep, false, "frei"},
        {"present but empty: empty", kSectionZel, 2, "frei", kColonKeep, false, ""},
        {"\\n gives two lines", kSectionZel, 3, "", kColonKeep, false, "Line one\nLine two"},
        {"four backslashes give one", kSectionZel, 4, "", kColonKeep, false, "a\\b"},
        {"a backslash left by the first pass pairs with t", kSectionZel, 5, "", kColonKeep, false, "C:\temp"},
        {"tab, carriage return and line feed", kSectionZel, 11, "", kColonKeep, false, "tab\there\r\n"},
        {"blanks and one pair of quotes dropped", kSectionZel, 6, "", kColonKeep, false, "  quoted  "},
        {"Windows-1252 bytes unchanged", kSectionZel, 10, "", kColonKeep, true, "R\xE9initialiser"},
        {"colon rule 1 appends", kSectionZel, 1, "", kColonAppend, false, "Plain:"},
        {"colon rule 0 without colon: unchanged", kSectionZel, 1, "", kColonRemove, false, "Plain"},
        {"colon rule 1 with colon: unchanged", kSectionZel, 7, "", kColonAppend, false, "Name:"},
        {"colon rule 0 removes the colon", kSectionZel, 7, "", kColonRemove, false, "Name"},
        {"colon rule -1 changes nothing", kSectionZel, 7, "", kColonKeep, false, "Name:"},
        {"colon rule 0 on an empty text", kSectionZel, 2, "x", kColonRemove, false, ""},
        {"colon rule 1 on an empty text", kSectionZel, 2, "x", kColonAppend, false, ":"},
        {"ampersand removed", kSectionZel, 8, "", kColonKeep, true, "Datei"},
        {"only the first ampersand removed", kSectionZel, 9, "", kColonKeep, true, "Drucken && mehr"},
        {"ampersand kept when the switch is off", kSectionZel, 8, "", kColonKeep, false, "&Datei"},
        {"colon rule before ampersand switch", kSectionZel, 8, "", kColonAppend, true, "Datei:"},
        {"9999 reads the key Info; section name without case", kSectionCommon, kInfoTextNumber, "", kColonKeep, false,
         "Extra line"},
        {"hyphenated section name", kSectionZelMenue, 4, "&R\xFC" "cksetzen", kColonKeep, false, "&Reset"},
        {"a section the table does not name: the built-in text", 2, 1, "eigen", kColonAppend, false, "eigen:"},
        {"a section number outside the table", 4711, 1, "eigen", kColonKeep, false, "eigen"},
        {"a negative section number", -1, 1, "eigen", kColonKeep, false, "eigen"},
        {"a missing key's built-in text goes through the same rules", kSectionZel, 98, "&a\\\\b\\n", kColonAppend,
         true, "a\\b\n:"},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases can share buffer 1 because each result is compared before the next call
        // overwrites it.
        EXPECT_STREQ(LSS(c.section, c.number, c.builtIn, kResultBuffer1, c.colonRule, c.removeAmpersand), c.expected);
    }
}

TEST_F(Fetch, InactiveStoreReturnsTheBuiltInTextItself) {
    const char* builtIn = "&Datei";
    // Compares addresses: an inactive store returns the caller's pointer and applies neither the
    // colon rule nor the ampersand switch.
    EXPECT_EQ(LSS(kSectionCommon, 31, builtIn, kResultBuffer1, kColonAppend, true), builtIn);
    EXPECT_STREQ(builtIn, "&Datei");
    const char* info = "";
    EXPECT_EQ(LSS(kSectionCommon, kInfoTextNumber, info, kResultBuffer1, kColonKeep, false), info);
    // A null built-in text comes back as an empty string, so the result can still be read as text.
    EXPECT_STREQ(LSS(kSectionCommon, 1, nullptr, kResultBuffer1, kColonKeep, false), "");
}

TEST_F(Fetch, ActiveStoreWithoutBuiltInText) {
    useLanguageFile("[ZEL]\n1=one\n");
    // Key 2 is missing and there is no built-in text, so the colon rule works on an empty text and
    // leaves just the colon.
    EXPECT_STREQ(LSS(kSectionZel, 2, nullptr, kResultBuffer1, kColonAppend, false), ":");
}

TEST_F(Fetch, ResultBuffers) {
    useLanguageFile("[ZEL]\n1=one\n2=two\n3=three\n4=four\n5=five\n");
    const char* one = LSS(kSectionZel, 1, "", kResultBuffer1, kColonKeep, false);
    const char* two = LSS(kSectionZel, 2, "", kResultBuffer2, kColonKeep, false);
    const char* three = LSS(kSectionZel, 3, "", kResultBuffer3, kColonKeep, false);
    const char* four = LSS(kSectionZel, 4, "", kResultBuffer4, kColonKeep, false);
    // Compared only after all four calls; if two numbers shared a buffer, the earlier text would
    // be gone by now.
    EXPECT_STREQ(one, "one");
    EXPECT_STREQ(two, "two");
    EXPECT_STREQ(three, "three");
    EXPECT_STREQ(four, "four");

    // The same number overwrites; every number outside 2 to 4 means buffer 1.
    for (const int other : {kResultBuffer1, 0, 5, -1, 1000}) {
        SCOPED_TRACE(other);
        // The address must be that of buffer 1, which is why the pointer fetched at the start now
        // reads "five".
        EXPECT_EQ(LSS(kSectionZel, 5, "", other, kColonKeep, false), one);
        EXPECT_STREQ(one, "five");
        EXPECT_STREQ(two, "two");
        EXPECT_STREQ(three, "three");
        EXPECT_STREQ(four, "four");
    }
}

TEST_F(Fetch, ABuiltInTextInTheResultBufferItself) {
    // A relabelled caption may hand back a text the store returned before.
    useLanguageFile("[ZEL]\n1=one\n");
    // This pointer leads into buffer 1, and key 2 below is missing, so the same memory is source
    // and target of the next call. Clearing the buffer before reading the built-in text would lose
    // "one".
    const char* earlier = LSS(kSectionZel, 1, "", kResultBuffer1, kColonKeep, false);
    EXPECT_STREQ(LSS(kSectionZel, 2, earlier, kResultBuffer1, kColonAppend, false), "one:");
}

// ---- Hostile and oversized language files ----

class BadInput : public LanguageStoreTest {};

TEST_F(BadInput, ValueOf600CharactersIsCutAt511) {
    const std::string value(600, 'v');
    useLanguageFile("[ZEL]\r\n1=" + value + "\r\n");
    // At 511 characters there is no room left for a colon, so appending changes nothing; removing
    // changes nothing either, as the last character is a v.
    for (const int rule : {kColonKeep, kColonAppend, kColonRemove}) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(std::string(LSS(kSectionZel, 1, "", kResultBuffer1, rule, false)), value.substr(0, 511));
    }
    // Key 2 is not in the file, so this puts the built-in text under the same limit, in another
    // buffer.
    const std::string builtIn(600, 'b');
    EXPECT_EQ(std::string(LSS(kSectionZel, 2, builtIn.c_str(), kResultBuffer4, kColonAppend, false)),
              builtIn.substr(0, 511));
}

TEST_F(BadInput, EscapesAreDecodedAfterTheCut) {
    // 510 characters and an escape cut in its middle: the lone backslash stays.
    useLanguageFile("[ZEL]\n1=" + std::string(510, 'x') + "\\n\n");
    const std::string text = LSS(kSectionZel, 1, "", kResultBuffer1, kColonKeep, false);
    // The value has 512 characters in the file: 510 x, a backslash and an n. Decoding first would
    // have made 511 characters ending in a line feed, which would have fitted whole.
    EXPECT_EQ(text, std::string(510, 'x') + "\\");
}

TEST_F(BadInput, LineOfTwoMegabytes) {
    const std::string huge(2 * 1024 * 1024, 'x');
    // Key 2 and the section after it show that the rest of an overlong line is skipped and not
    // taken for further lines.
    useLanguageFile("[ZEL]\n1=" + huge + "\n2=after\n[common]\nHelp=" + huge + "\n");
    EXPECT_EQ(std::string(LSS(kSectionZel, 1, "", kResultBuffer1, kColonKeep, false)), huge.substr(0, 511));
    EXPECT_STREQ(LSS(kSectionZel, 2, "", kResultBuffer1, kColonKeep, false), "after");
    // Only the first character of the huge Help value is used.
    EXPECT_STREQ(LS_Help("A.HTM"), "Ax.HTM");
}

TEST_F(BadInput, ZeroByteEndsTheValue) {
    // The length is given because a string built from the bare literal would end at the zero byte,
    // after 10 of the 14 characters.
    useLanguageFile(std::string("[ZEL]\n1=ab\0cd\n", 14));
    EXPECT_STREQ(LSS(kSectionZel, 1, "", kResultBuffer1, kColonAppend, false), "ab:");
}

TEST_F(BadInput, BinaryJunk) {
    std::string junk;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 65536; ++i) {
        // The fixed seed makes the same junk in each run, starting with byte 0xD3. The unsigned
        // arithmetic wraps at 32 bits by definition, and the top byte is taken because the low
        // bits of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        junk.push_back(static_cast<char>(seed >> 24));
    }
    // The leading line feed ends whatever line the junk left open, so the section header starts a
    // line of its own.
    junk += "\n[ZEL]\n5=after the junk\n";
    folder.write("ORBALINK.INI", junk);
    folder.write("junk.LX", junk);
    ASSERT_TRUE(LS_init(folder.path().c_str(), "LX", nullptr, true));  // ORBALINK.INI names nothing usable
    EXPECT_STREQ(LSS(kSectionZel, 5, "frei", kResultBuffer1, kColonKeep, false), "after the junk");
    for (const int section : {kSectionCommon, kSectionLib, kSectionCapi, kSectionHelpFiles, kSectionZelMenue}) {
        for (int number = 0; number < 130; ++number) {
            // The number also varies the other arguments: buffers 1 to 4, colon rules -1 to 1 and
            // the ampersand switch. Number 7, for example, uses buffer 4 and rule 0 and keeps the
            // ampersand. Only the length of the result is checked.
            const char* text = LSS(section, number, "x", number % 4 + 1, number % 3 - 1, number % 2 == 0);
            ASSERT_LE(std::strlen(text), 511u);
        }
    }
}

// A text with a value is filled by replacing its first "%s", never used as a format: what a
// language file puts there stays as it is.
TEST_F(BadInput, FilledTextsAreNoFormat) {
    EXPECT_EQ(fillText(texts::kConflictWarning, "Phoner"), "Problem: Phoner!");
    useLanguageFile("[ZEL]\n66=%n%d %s %s %x\n67=no place for the name\n");
    EXPECT_EQ(fillText(texts::kConflictWarning, "Phoner"), "%n%d Phoner %s %x");
    EXPECT_EQ(fillText(texts::kDialUpOnline, "Provider"), "no place for the name");
}

// ---- Help file name ----

struct HelpCase {
    const char* name;
    const char* helpLine;  // line of section Common, null: none
    const char* fileName;
    const char* expected;  // null: the argument itself
};

class HelpName : public LanguageStoreTest {};

TEST_F(HelpName, Cases) {
    // This makes 259 characters, and the help letter would make it 260; such a name comes back
    // without the letter.
    const std::string longName = std::string(255, 'h') + ".HTM";
    const HelpCase cases[] = {
        {"no Help key", nullptr, "LINOVEX.HTM", nullptr},
        {"empty Help key", "Help=", "LINOVEX.HTM", nullptr},
        {"help letter E", "Help=E", "LINOVEX.HTM", "LINOVEXE.HTM"},
        {"only the first character counts", "help=Fran\xE7" "ais", "LINOVEX.HTM", "LINOVEXF.HTM"},
        {"name without a point", "Help=E", "LINOVEX", nullptr},
        {"letter before the first point", "Help=E", "a.b.htm", "aE.b.htm"},
        {"a name that would not fit", "Help=E", longName.c_str(), nullptr},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        lang::resetLanguageStoreForTests();
        // The section header is written even without a Help line, so the store is active and the
        // missing key itself is tested.
        useLanguageFile(std::string("[Common]\n") + (c.helpLine != nullptr ? c.helpLine : "") + "\n");
        const char* result = LS_Help(c.fileName);
        if (c.expected == nullptr) {
            // Compares addresses, as an unchanged name must be the caller's own pointer and not a
            // copy with the same text.
            EXPECT_EQ(result, c.fileName);
        } else {
            EXPECT_STREQ(result, c.expected);
        }
    }
}

TEST_F(HelpName, InactiveStoreReturnsTheArgument) {
    const char* name = "LINOVEX.HTM";
    EXPECT_EQ(LS_Help(name), name);
    // Null is passed straight through here, unlike in LSS, which turns a null built-in text into
    // an empty string.
    EXPECT_EQ(LS_Help(nullptr), nullptr);
}

}  // namespace
}  // namespace linovex::testing
