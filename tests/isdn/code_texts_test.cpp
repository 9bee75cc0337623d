#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../lang/language_store_fixture.h"
#include "isdn/code_texts.h"
#include "lang/lang_store.h"

namespace linovex::testing {
namespace {

// The tables as a whole (numbers shared with CAPI's own info values) are checked with those
// in tests/capi; here the lookups.

class CodeTexts : public LanguageStoreTest {};

struct CauseCase {
    std::uint8_t octet;
    std::string expected;
};

TEST_F(CodeTexts, CausesWithoutLanguageFile) {
    const CauseCase cases[] = {
        {0x10, "aufgelegt"},
        {0x90, "aufgelegt"},  // the extension bit set, as on the line
        {0x00, "Normaler Verbindungsabbau"},
        {0x1F, "Normaler Verbindungsabbau"},
        {0x11, "Gegenstelle besetzt"},
        {0x1A, {'\xFC', 'b', 'e', 'r', 'n', 'o', 'm', 'm', 'e', 'n'}},
        {0x7F, "Interworking, unspecified"},
        {0xFF, "Interworking, unspecified"},
        {0x04, "Code unbekannt"},
        {0x84, "Code unbekannt"},
        {0x70, "Code unbekannt"},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.octet);
        EXPECT_EQ(std::string(CauseText(c.octet)), c.expected);
    }
}

struct CipCase {
    unsigned int cip;
    const char* expected;
};

TEST_F(CodeTexts, ServicesWithoutLanguageFile) {
    const CipCase cases[] = {
        {0, "unbekannt"},      {1, "Sprache"},   {4, "Sprache"},   {5, "Sprache"},      {16, "Sprache"},
        {26, "Sprache"},       {2, "Daten"},     {3, "Daten"},     {9, "Daten"},        {6, "Video"},
        {7, "X.31"},           {8, "56 kBit/s"}, {17, "Fax G2/3"}, {18, "Fax G4"},      {19, "Fax G4"},
        {20, "Telex"},         {21, "Telex"},    {23, "Telex"},    {22, "Videotex"},    {24, "X.400"},
        {25, "X.200"},         {27, "Videotel"}, {28, "Videotel"}, {10, "10"},          {12, "12"},
        {15, "15"},            {29, "29"},       {65535, "65535"}, {4294967295u, "4294967295"},
    };
    for (const CipCase& c : cases) {
        SCOPED_TRACE(c.cip);
        EXPECT_STREQ(CipServiceText(c.cip), c.expected);
    }
}

TEST_F(CodeTexts, DecimalFormLastsUntilTheNextServiceLookup) {
    useLanguageFile("[CAPI]\n1=one\n");
    const char* twelve = CipServiceText(12);
    CauseText(0x10);
    EXPECT_STREQ(twelve, "12");
    CipServiceText(13);
    EXPECT_STREQ(twelve, "13");
}

TEST_F(CodeTexts, TextsComeFromSectionCapi) {
    useLanguageFile(
        "[capi]\n"
        "71=hung up\n"
        "122=unknown code\n"
        "126=unknown\n"
        "127=speech\n"
        "[ZEL]\n"
        "72=wrong section\n");
    EXPECT_STREQ(CauseText(0x90), "hung up");
    EXPECT_STREQ(CauseText(0x91), "Gegenstelle besetzt");  // its number 72 only in another section
    EXPECT_STREQ(CauseText(0x04), "unknown code");
    EXPECT_STREQ(CipServiceText(0), "unknown");
    EXPECT_STREQ(CipServiceText(16), "speech");
    EXPECT_STREQ(CipServiceText(9), "Daten");
    EXPECT_STREQ(CipServiceText(17), "Fax G2/3");  // fixed, never from the file
    EXPECT_STREQ(CipServiceText(12), "12");
}

TEST_F(CodeTexts, FetchedIntoResultBufferOne) {
    useLanguageFile("[CAPI]\n71=hung up\n");
    const char* text = CauseText(0x10);
    EXPECT_EQ(text, LSS(kSectionCapi, 1, "x", kResultBuffer1, kColonKeep, false));
}

}  // namespace
}  // namespace linovex::testing
