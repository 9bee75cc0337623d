// The line's numbers read as people read them: one Berlin number in its three forms, local
// numbers with and without the own area code, and what must give nothing.
#include <gtest/gtest.h>

#include "numbers/number_reader.h"

namespace linovex {
namespace {

TEST(NumberReader, LineNumbers) {
    struct Case {
        const char* name;
        const char* areaCode;
        const char* line;
        NumberFacts facts;
    };
    // An empty NumberFacts means that nothing was recognised. "1234567" becomes +49 30 1234567
    // only when the reader knows its area code, and "030" and "30" must lead to the same result.
    const Case cases[] = {
        {"national", "", "0301234567", {"+49301234567", "Berlin", "fixed_line"}},
        {"international", "", "0049301234567", {"+49301234567", "Berlin", "fixed_line"}},
        {"local with area code", "030", "1234567", {"+49301234567", "Berlin", "fixed_line"}},
        {"area code without its 0", "30", "1234567", {"+49301234567", "Berlin", "fixed_line"}},
        {"local without area code", "", "1234567", {}},
        {"Frankfurt", "030", "06912345678", {"+496912345678", "Frankfurt am Main", "fixed_line"}},
        {"mobile: no place of its own", "", "015112345678", {"+4915112345678", "", "mobile"}},
        {"premium rate", "", "09001234567", {"+499001234567", "", "premium_rate"}},
        {"toll free", "", "08001234567", {"+498001234567", "", "toll_free"}},
        {"abroad: the country", "", "0041446681800", {"+41446681800", "Schweiz", "fixed_line"}},
        {"internal", "030", "21", {}},
        {"emergency", "", "110", {}},
        {"empty (suppressed)", "030", "", {}},
        {"not digits", "030", "12*34#", {}},
        {"too long", "030", "003012345678901234567890123456789012345", {}},
        {"00 alone", "030", "00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reader for each case, since the area code is fixed at construction and the cache must
        // not carry answers from one case to another.
        NumberReader reader({.country = "DE", .areaCode = c.areaCode, .language = "de"});
        EXPECT_EQ(reader.read(c.line), c.facts);
        EXPECT_EQ(reader.read(c.line), c.facts);  // the second time from the cache
    }
}

TEST(NumberReader, PlacesInEnglishAndOtherCountries) {
    NumberReader english({.country = "DE", .areaCode = "", .language = "en"});
    EXPECT_EQ(english.read("0041446681800").place, "Switzerland");
    // Inside the reader's own country the place is the town, in the reader's language; for a
    // number abroad it is the country.
    EXPECT_EQ(english.read("0221123456").place, "Cologne");
    NumberReader austria({.country = "AT", .areaCode = "01", .language = "de"});
    // The area code 01 loses its leading 0 and goes between country code and number: +43, 1,
    // 5123456.
    EXPECT_EQ(austria.read("5123456").e164, "+4315123456");
    EXPECT_EQ(austria.read("0049301234567").place, "Deutschland");  // abroad, the country
}

TEST(NumberReader, WrittenNumbersAndPrefixes) {
    NumberReader reader({.country = "DE", .areaCode = "030", .language = "de"});
    for (const char* written : {"030 1234567", "+49 30 1234567", "0049301234567", "+49 (30) 123-4567", "1234567",
                                "030/1234567"}) {
        // e164Of takes numbers as people write them, so blanks, brackets, hyphens and slashes are
        // dropped and "1234567" gets the area code 030.
        SCOPED_TRACE(written);
        EXPECT_EQ(reader.e164Of(written), "+49301234567");
    }
    // A plus sign is accepted only at the start, one letter spoils the whole number, and "12" is
    // too short to be a subscriber's number.
    for (const char* bad : {"", "abc", "+", "030 12+34567", "030 1234567 x", "12"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(reader.e164Of(bad), "");
    }
    // A prefix need not be a complete number: country and area code, +4930, are enough.
    EXPECT_EQ(reader.e164PrefixOf("+49 30 1234"), "+49301234");
    EXPECT_EQ(reader.e164PrefixOf("0301234"), "+49301234");
    EXPECT_EQ(reader.e164PrefixOf("0049 30"), "+4930");
    EXPECT_EQ(reader.e164PrefixOf("+49"), "");  // a country alone
    EXPECT_EQ(reader.e164PrefixOf("12ab"), "");
}

// With room for two, the second read of Berlin must renew its place; Hamburg is then the oldest
// when Frankfurt comes in. The results must be the same whether they come from the cache or are
// worked out again.
TEST(NumberReader, CacheKeepsTheRecentAndForgetsTheOldest) {
    NumberReader reader({.country = "DE", .areaCode = "030", .language = "de", .cacheSize = 2});
    const NumberFacts berlin = reader.read("0301234567");
    reader.read("0401234567");
    reader.read("0301234567");  // now the most recent
    reader.read("0691234567");  // pushes Hamburg out, not Berlin
    EXPECT_EQ(reader.read("0301234567"), berlin);
    EXPECT_EQ(reader.read("0401234567").place, "Hamburg");
}

TEST(NumberReader, TypeKeysAreDistinct) {
    std::size_t count = 0;
    const char* const* keys = numberTypeKeys(count);
    // Has to hold before the loops, which would pass without comparing anything if there were no
    // keys.
    ASSERT_GE(count, 11u);
    for (std::size_t i = 0; i < count; ++i) {
        // Compares the texts, not the pointers; starting at i + 1 takes each pair once, 55 pairs
        // for 11 keys.
        for (std::size_t j = i + 1; j < count; ++j) EXPECT_STRNE(keys[i], keys[j]);
    }
}

}  // namespace
}  // namespace linovex
