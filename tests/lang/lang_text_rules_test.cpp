/*
 * Checks the language store's text rules and built-in texts by comparing results with tables of
 * expected strings. The rule tests call the pure functions on strings of their own, so they need
 * no store and can run in any order. The checks over texts::kAll then hold the real table to those
 * rules: what is encoded must decode to itself, and lengths, numbers and buffers must stay in
 * range. The last test goes through a real language file, with the fixture resetting the store
 * around it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "language_store_fixture.h"
#include "lang/builtin_texts.h"
#include "lang/lang_text_rules.h"

namespace linovex::testing {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

// The rows fix the order of the steps: backslash runs shrink first, and the backslash that is left
// can then pair with the letter behind it. Two backslashes and n thus end as one line feed, not as
// a backslash and n.
TEST(LanguageEscapes, Decoding) {
    const TextCase cases[] = {
        {"plain", "abc", "abc"},
        {"line feed", "a\\nb", "a\nb"},
        {"all four", "\\\\ \\t \\r \\n", "\\ \t \r \n"},
        {"two backslashes shrink to one", "a\\\\b", "a\\b"},
        {"a run of four shrinks to one", "a\\\\\\\\b", "a\\b"},
        {"a run of five shrinks to one", "\\\\\\\\\\", "\\"},
        {"a halved backslash pairs with n", "\\\\n", "\n"},
        {"a halved backslash pairs with t", "C:\\\\temp", "C:\temp"},
        {"unknown escape kept", "\\x\\a", "\\x\\a"},
        {"lone backslash at the end", "end\\", "end\\"},
        {"upper-case letters are no escapes", "\\N\\T", "\\N\\T"},
        {"every occurrence", "\\n\\n\\t\\t", "\n\n\t\t"},
        {"Windows-1252 bytes untouched", "\xFC\\n\xDF", "\xFC\n\xDF"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        lang::decodeEscapes(text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(LanguageEscapes, Encoding) {
    // The literal "R\xFC" "ck" is split because a hexadecimal escape takes in all hex digits that
    // follow, and c is one of them.
    const TextCase cases[] = {
        {"plain", "abc", "abc"},
        {"backslash doubled", "C:\\temp", "C:\\\\temp"},
        {"two backslashes become four", "\\\\", "\\\\\\\\"},
        {"controls written as escapes", "a\tb\r\nc", "a\\tb\\r\\nc"},
        {"backslash before a control", "\\\n", "\\\\\\n"},
        {"Windows-1252 bytes untouched", "R\xFC" "ck", "R\xFC" "ck"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lang::encodeEscapes(c.input), c.expected);
    }
}

// Encoding is not reversible for arbitrary text: C:\temp is written with two backslashes, and
// decoding that gives C:, a tab and "emp". A new built-in text of that kind fails here.
TEST(LanguageEscapes, EncodedTextsWithoutBackslashRunsComeBack) {
    // A written text reads back unchanged unless it holds backslash runs or a backslash before
    // t, r or n, which the four-pass decoding folds by design.
    for (const BuiltInText& t : texts::kAll) {
        SCOPED_TRACE(t.number);
        std::string text = lang::encodeEscapes(t.text);
        lang::decodeEscapes(text);
        EXPECT_EQ(text, t.text);
    }
}

// Letters from a percent sign up to the next blank are lower-cased, the others upper-cased. The
// conversion letters must stay usable for formatting, as %S and %D mean something else or nothing
// to printf. In "%S:%D x" the colon does not end the stretch, so the x after the blank is the
// first letter raised.
TEST(LanguageTexts, CollectionMarking) {
    const TextCase cases[] = {
        {"letters upper-cased", "frei", "FREI"},
        {"directives stay lower", "Anruf von %s um %d Uhr", "ANRUF VON %s UM %d UHR"},
        {"a directive up to the next blank", "%S:%D x", "%s:%d X"},
        {"hexadecimal directive", "Fehler %lXh", "FEHLER %lxh"},
        {"percent at the end", "100%", "100%"},
        {"only ASCII letters change", "R\xFC" "cksetzen \xE4", "R\xFC" "CKSETZEN \xE4"},
        {"empty", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        lang::markCollected(text);
        EXPECT_EQ(text, c.expected);
    }
}

// The limit counts characters without the terminating null. At 511 the colon is dropped rather
// than a character replaced; at 510 it still fits and fills the text to exactly 511. Removing
// takes one colon off, so "a::" keeps its first.
TEST(LanguageTexts, ColonRuleRespectsTheLimit) {
    std::string full(511, 'x');
    lang::applyColonRule(full, kColonAppend, 511);
    EXPECT_EQ(full.size(), 511u);
    std::string almost(510, 'x');
    lang::applyColonRule(almost, kColonAppend, 511);
    EXPECT_EQ(almost, std::string(510, 'x') + ":");
    std::string twoColons = "a::";
    lang::applyColonRule(twoColons, kColonRemove, 511);
    EXPECT_EQ(twoColons, "a:");
}

// Numbers without a section, negative ones included, give an empty name instead of failing. Keys
// are the plain decimal number, except for kInfoTextNumber, which has a word as its key.
TEST(LanguageTexts, SectionTableAndKeys) {
    const std::pair<int, const char*> rows[] = {
        {kSectionCommon, "common"}, {kSectionLib, "lib"},  {kSectionCapi, "CAPI"}, {kSectionHelpFiles, "HELPFILES"},
        {kSectionZel, "ZEL"},       {kSectionZelMenue, "ZEL-MENUE"}, {2, ""},  {49, ""}, {50, ""}, {-1, ""},
    };
    for (const auto& [number, name] : rows) {
        SCOPED_TRACE(number);
        EXPECT_EQ(lang::sectionName(number), name);
    }
    EXPECT_EQ(lang::textKey(1), "1");
    EXPECT_EQ(lang::textKey(128), "128");
    EXPECT_EQ(lang::textKey(kInfoTextNumber), "Info");
}

// ---- The built-in texts ----

TEST(BuiltInTexts, AllAtOnce) {
    // Numbers need to be unique within their section alone, so the pair is the key; insert reports
    // false in second for a repeated pair.
    std::set<std::pair<int, int>> seen;
    for (const BuiltInText& t : texts::kAll) {
        SCOPED_TRACE(std::to_string(t.section) + "/" + std::to_string(t.number));
        EXPECT_TRUE(seen.insert({t.section, t.number}).second) << "number used twice in its section";
        EXPECT_FALSE(lang::sectionName(t.section).empty());
        EXPECT_GT(t.number, 0);
        // This has to be an ASSERT, because the std::string built from the pointer below would be
        // undefined for null.
        ASSERT_NE(t.text, nullptr);
        if (t.number != kInfoTextNumber) {
            EXPECT_GT(std::string(t.text).size(), 0u);
        }
        EXPECT_LE(std::string(t.text).size(), 511u);
        EXPECT_GE(t.buffer, kResultBuffer1);
        EXPECT_LE(t.buffer, kResultBuffer4);
    }
    EXPECT_EQ(std::string(texts::kAboutExtraLine.text), "");
}

// The bytes are listed as single characters so that the expectation doesn't depend on the encoding
// of this source file, and so that '\xFC' can stand before a c.
TEST(BuiltInTexts, WindowsBytes) {
    // Written from the German texts, byte by byte.
    const std::pair<const BuiltInText*, std::string> rows[] = {
        {&texts::kTrayReset, {'R', '\xFC', 'c', 'k', 's', 'e', 't', 'z', 'e', 'n'}},
        {&texts::kCloseButton, {'&', 'S', 'c', 'h', 'l', 'i', 'e', '\xDF', 'e', 'n'}},
        {&texts::kMenuAbout, {'I', 'n', 'f', 'o', ' ', '&', '\xFC', 'b', 'e', 'r', '.', '.', '.'}},
        {&texts::kRegistrationFailed, std::string("Registrierung bei der Capi 2.0 fehlgeschlagen!") + '\n' + "Fehlercode"},
    };
    for (const auto& [text, bytes] : rows) {
        SCOPED_TRACE(text->number);
        EXPECT_EQ(std::string(text->text), bytes);
    }
}

class BuiltInFetch : public LanguageStoreTest {};

TEST_F(BuiltInFetch, RowsCarryTheirBufferAndAmpersandSwitch) {
    useLanguageFile("[common]\n1=Error\n8=No browser\n9=No help\n[ZEL]\n15=&Restore\n4=Call detected!\n");
    // The three pointers are held together and compared afterwards, which works because these rows
    // use different result buffers. With a shared buffer the later fetch would overwrite the
    // earlier text.
    const char* title = fetchText(texts::kErrorTitle);
    const char* missing = fetchText(texts::kHelpFileMissing);
    const char* alarm = fetchText(texts::kPremiumAlarm);
    EXPECT_STREQ(title, "Error");
    EXPECT_STREQ(missing, "No help");
    EXPECT_STREQ(alarm, "Call detected!");
    // Both sides are const char*, so this compares addresses: the row's text must lie in the very
    // buffer that is named here.
    EXPECT_EQ(title, LSS(kSectionCommon, 1, "", kResultBuffer2, kColonKeep, false));
    EXPECT_EQ(missing, LSS(kSectionCommon, 9, "", kResultBuffer3, kColonKeep, false));
    EXPECT_STREQ(fetchText(texts::kTrayRestore), "Restore");
    // The language file has no entry for this text, so the built-in one comes back.
    EXPECT_STREQ(fetchText(texts::kStateFree), "frei");
    EXPECT_STREQ(fetchText(texts::kTrayInformation, kResultBuffer4), "Information");
}

}  // namespace
}  // namespace linovex::testing
