// The language store with its text-collection mode on: run with an empty language file, it
// writes every built-in text it is asked for into that file.

#include <gtest/gtest.h>

#include <string>

#include "../lang/language_store_fixture.h"
#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "lang/lang_text_rules.h"
#include "util/ini_file.h"

namespace linovex::testing {
namespace {

class TextCollection : public LanguageStoreTest {
protected:
    std::string languageFile() const { return folder.read("test.LX"); }
    // Results share kResultBuffer1, so a returned text has to be compared before the next fetch
    // replaces it.
    const char* fetch(int section, int number, const char* builtIn, int colonRule = kColonKeep, bool amp = false) {
        return LSS(section, number, builtIn, kResultBuffer1, colonRule, amp);
    }
};

// The screen gets the marked text while the file gets the raw one. For "&R\xFC" "cksetzen" the
// caller sees the ampersand dropped, the ASCII letters raised and a colon added, but the file line
// keeps the ampersand and has no colon. Sections appear in the file in the order in which they
// were first asked for.
TEST_F(TextCollection, WritesMissingTextsEscapedAndMarksThemOnScreen) {
    useLanguageFile("");
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(fetch(kSectionZel, 5, "frei"), "FREI");
    EXPECT_STREQ(fetch(kSectionZel, 3, "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode"),
                 "REGISTRIERUNG BEI DER CAPI 2.0 FEHLGESCHLAGEN!\nFEHLERCODE");
    EXPECT_STREQ(fetch(kSectionZel, 40, "Ordner C:\\temp\tEnde"), "ORDNER C:\\TEMP\tENDE");
    EXPECT_STREQ(fetch(kSectionZel, 41, "Anruf von %s um %d Uhr"), "ANRUF VON %s UM %d UHR");
    EXPECT_STREQ(fetch(kSectionZelMenue, 4, "&R\xFC" "cksetzen", kColonAppend, true), "R\xFC" "CKSETZEN:");
    // An empty built-in text still leaves its line "Info=" in the file, so a translator sees that
    // the entry exists.
    EXPECT_STREQ(fetch(kSectionCommon, kInfoTextNumber, ""), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The built-in texts as written, before colon rule, ampersand switch and marking.
    EXPECT_EQ(languageFile(),
              "[ZEL]\n"
              "5=frei\n"
              "3=Registrierung bei der Capi 2.0 fehlgeschlagen!\\nFehlercode\n"
              "40=Ordner C:\\\\temp\\tEnde\n"
              "41=Anruf von %s um %d Uhr\n"
              "[ZEL-MENUE]\n"
              "4=&R\xFC" "cksetzen\n"
              "[common]\n"
              "Info=\n");
}

// A key with nothing behind the equals sign counts as missing. The text goes into that same line,
// and the file's CR LF line ends and the following entry stay as they were.
TEST_F(TextCollection, EmptyValueIsFilledInPlace) {
    useLanguageFile("[ZEL]\r\n5=\r\n6=klingelt\r\n");
    EXPECT_STREQ(fetch(kSectionZel, 5, "frei"), "FREI");
    EXPECT_EQ(languageFile(), "[ZEL]\r\n5=frei\r\n6=klingelt\r\n");
}

// The comparison is made on decoded text: the file holds a backslash and n where the built-in text
// has a line feed, and the two still count as equal. No report and no write follow.
TEST_F(TextCollection, EqualValueIsUsedAndKept) {
    const std::string content = "[ZEL]\n5=frei\n3=Registrierung!\\nFehlercode\n";
    useLanguageFile(content);
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(fetch(kSectionZel, 5, "frei"), "FREI");
    EXPECT_STREQ(fetch(kSectionZel, 3, "Registrierung!\nFehlercode", kColonAppend), "REGISTRIERUNG!\nFEHLERCODE:");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(languageFile(), content);
}

TEST_F(TextCollection, DifferentValueIsReportedAndTheBuiltInTextUsed) {
    const std::string content = "[ZEL]\n4=Call detected!\n";
    useLanguageFile(content);
    const char* builtIn = "Anruf entdeckt!";
    ::testing::internal::CaptureStderr();
    // The operands are pointers, so the built-in text itself must come back, without a copy in the
    // result buffer. That is why neither the colon nor the upper-casing shows, although the colon
    // was asked for.
    EXPECT_EQ(fetch(kSectionZel, 4, builtIn, kColonAppend, true), builtIn);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Erzeugungsfehler im Resource-File\n[ZEL]\r\n4=Anruf entdeckt!\n");
    EXPECT_EQ(languageFile(), content);
}

// A failed LS_init leaves the store inactive. A fetch then hands back the caller's own pointer,
// and no language file comes into being.
TEST_F(TextCollection, InactiveStoreWritesNothing) {
    const char* builtIn = "frei";
    EXPECT_FALSE(LS_init(folder.path().c_str(), "LX", "missing", false));
    EXPECT_EQ(fetch(kSectionZel, 5, builtIn), builtIn);
    EXPECT_FALSE(LS_isActive());
    EXPECT_EQ(folder.read("missing.LX"), "");
}

TEST_F(TextCollection, OneRunGivesACompleteFileForTranslation) {
    useLanguageFile("");
    ::testing::internal::CaptureStderr();
    for (const BuiltInText& t : texts::kAll) fetchText(t);
    for (const BuiltInText& t : texts::kAll) fetchText(t);  // a second run finds them all equal
    // A text that differed from its stored form would have been reported on stderr, so the empty
    // capture proves that writing and reading agree for the whole table.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    for (const BuiltInText& t : texts::kAll) {
        SCOPED_TRACE(std::to_string(t.section) + "/" + std::to_string(t.number));
        auto value = ini::find(folder.file("test.LX"), lang::sectionName(t.section), lang::textKey(t.number));
        ASSERT_TRUE(value.has_value());
        // ini::find gives the value as it stands in the file, with escapes, so it must be decoded
        // before it can equal the built-in text.
        lang::decodeEscapes(*value);
        EXPECT_EQ(*value, t.text);
    }
}

}  // namespace
}  // namespace linovex::testing
