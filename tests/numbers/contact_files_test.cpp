// The contact files' readers on small fixtures with their faults: folded lines, quoted
// printable, TYPE parameters, 4.0 tel: URIs, cards without name or end; CSV with quotes,
// separators and line breaks in fields, a record without a name.
#include <gtest/gtest.h>

#include <string>

#include "numbers/contact_files.h"
#include "util/files.h"

namespace linovex {
namespace {

std::string fixture(const char* name) {
    std::string content;
    EXPECT_TRUE(readWholeFile(std::string(LINOVEX_TEST_DATA) + "/contacts/" + name, content));
    return content;
}

struct Expected {
    const char* name;
    const char* number;
    const char* kind;
    std::size_t line;
};

void expectEntries(const ContactFileContent& got, std::initializer_list<Expected> expected) {
    ASSERT_EQ(got.entries.size(), expected.size());
    std::size_t i = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(got.entries[i].name, e.name);
        EXPECT_EQ(got.entries[i].number, e.number);
        EXPECT_EQ(got.entries[i].kind, e.kind);
        EXPECT_EQ(got.entries[i].line, e.line);
        ++i;
    }
}

void expectProblemLines(const ContactFileContent& got, std::initializer_list<std::size_t> lines) {
    ASSERT_EQ(got.problems.size(), lines.size());
    std::size_t i = 0;
    for (const std::size_t line : lines) {
        EXPECT_EQ(got.problems[i].line, line) << got.problems[i].what;
        EXPECT_FALSE(got.problems[i].what.empty());
        ++i;
    }
}

TEST(VCard, FixtureWithEveryHabit) {
    const ContactFileContent got = readVCards(fixture("people.vcf"));
    expectEntries(got, {
                           {"Anna Beispiel", "+49 30 1234567", "work,voice", 5},
                           {"Anna Beispiel", "0151 2345 6789", "cell", 6},
                           {"J\xc3\xbcrgen Paul M\xc3\xbcller", "06912345678", "home", 12},  // N, folded
                           {"Caf\xc3\xa9 Zentral", "0049891234567", "work", 19},           // QP soft break
                           {"Zentrale Firma", "+49-30-1234*", "voice,work", 24},            // tel: URI
                       });
    // A TEL without digits, a card without a name, a card without its end.
    expectProblemLines(got, {25, 27, 31});
}

TEST(VCard, LinesAndCharacterSets) {
    // A line beyond the bound is a problem, the cards around it are read.
    const std::string longName(kMaxContactLine + 1, 'x');
    const std::string text = "BEGIN:VCARD\nFN:" + longName + "\nFN:Kurz\nTEL:030 1\nEND:VCARD\n";
    const ContactFileContent got = readVCards(text);
    expectEntries(got, {{"Kurz", "030 1", "", 4}});
    expectProblemLines(got, {2});
    // Latin-1 by CHARSET, and bytes that are no UTF-8 read as Windows-1252; escapes undone.
    const ContactFileContent latin = readVCards(
        "BEGIN:VCARD\r\nFN;CHARSET=ISO-8859-1:M\xfcller\\, Hans\r\nTEL:1\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nFN:G\xf6tz\r\nTEL:2\r\nEND:VCARD\r\n");
    expectEntries(latin, {{"M\xc3\xbcller, Hans", "1", "", 3}, {"G\xc3\xb6tz", "2", "", 7}});
    EXPECT_TRUE(readVCards("").entries.empty());
    EXPECT_TRUE(readVCards("\r\n\r\n").problems.empty());
}

TEST(ContactsCsv, FixtureWithQuotesAndSeparators) {
    const ContactFileContent got = readContactsCsv(fixture("people.csv"));
    expectEntries(got, {
                           {"Anna Beispiel", "030 1234567", "Telefon", 2},
                           {"Schmidt; Hans \"Hansi\"", "+49 40 1234567", "Telefon", 3},
                           {"Schmidt; Hans \"Hansi\"", "0160 1234567", "Mobil", 3},
                           {"Karl", "12", "Telefon", 7},  // short: the book finds it no number
                       });
    expectProblemLines(got, {5});  // a number without a name; "Otto" has no number and is skipped
}

TEST(ContactsCsv, HeadersAndBrokenFiles) {
    // Comma, first and last name columns, a phone column by its prefix; the type column is no number.
    expectEntries(readContactsCsv("First Name,Last Name,Phone 1 - Type,Phone 1 - Value\nAnna,Beispiel,Mobile,0151 1\n"),
                  {{"Anna Beispiel", "0151 1", "Phone 1 - Value", 2}});
    expectProblemLines(readContactsCsv("Wer,Was\nAnna,0301234567\n"), {1});
    expectProblemLines(readContactsCsv("Name,Number\n\"Anna,0301234567\n"), {2});
    EXPECT_TRUE(readContactsCsv("").entries.empty());
}

TEST(ContactFiles, VCardByNameOrContent) {
    EXPECT_TRUE(looksLikeVCard("a.VCF", ""));
    EXPECT_TRUE(looksLikeVCard("export", "\xEF\xBB\xBF\r\nbegin:vcard\r\n"));
    EXPECT_FALSE(looksLikeVCard("contacts.csv", "Name,Number\n"));
}

}  // namespace
}  // namespace linovex
