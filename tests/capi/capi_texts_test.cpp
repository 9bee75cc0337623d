#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "../lang/language_store_fixture.h"
#include "capi/capi_texts.h"
#include "isdn/code_texts.h"
#include "lang/lang_store.h"

namespace linovex::testing {
namespace {

// ---- The tables as a whole ----

TEST(CapiTextTables, AllAtOnce) {
    // Within section CAPI a number names one text, whichever table holds it (CAPI's own info
    // values here, the causes and services of the line in src/isdn); codes are unique and
    // ordered within a table.
    std::map<int, std::string> textOfNumber;
    std::set<int> infoNumbers;
    const auto check = [&](std::span<const CapiTextRow> table, const char* name) {
        SCOPED_TRACE(name);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const CapiTextRow& row = table[i];
            SCOPED_TRACE(row.code);
            ASSERT_NE(row.text, nullptr);
            EXPECT_FALSE(std::string(row.text).empty());
            if (i > 0) {
                EXPECT_LT(table[i - 1].code, row.code) << "codes unique and ordered";
            }
            if (row.textNumber == kFixedText) continue;
            EXPECT_GE(row.textNumber, 1);
            EXPECT_LE(row.textNumber, 128);
            EXPECT_NE(row.textNumber, kUnknownInfoTextNumber);
            const auto [it, fresh] = textOfNumber.emplace(row.textNumber, row.text);
            if (!fresh) {
                EXPECT_EQ(it->second, row.text) << "number " << row.textNumber << " names two texts";
            }
        }
    };
    check(capiInfoTable(), "info values");
    check(causeTable(), "causes");
    check(cipServiceTable(), "CIP values");
    EXPECT_EQ(capiInfoTable().size() + causeTable().size(), 122u);
    for (const CapiTextRow& row : causeTable()) EXPECT_LE(row.code, 0x7Fu) << "a cause without its extension bit";

    // The numbers of the two lookups (info values with causes, services) never meet.
    for (const CapiTextRow& row : capiInfoTable()) infoNumbers.insert(row.textNumber);
    for (const CapiTextRow& row : causeTable()) infoNumbers.insert(row.textNumber);
    for (const CapiTextRow& row : cipServiceTable()) {
        if (row.textNumber != kFixedText) {
            EXPECT_EQ(infoNumbers.count(row.textNumber), 0u) << row.code;
        }
    }
}

TEST(CapiTextTables, NumberOfAbortText) {
    // 0x3305 has a number no other row uses.
    int abortNumber = -1;
    for (const CapiTextRow& row : capiInfoTable()) {
        if (row.code == 0x3305) abortNumber = row.textNumber;
    }
    ASSERT_EQ(abortNumber, 62);
    int users = 0;
    for (const CapiTextRow& row : capiInfoTable()) users += row.textNumber == abortNumber ? 1 : 0;
    EXPECT_EQ(users, 1);
}

// ---- Lookups with the built-in texts ----

class CapiTexts : public LanguageStoreTest {};

struct InfoCase {
    std::uint32_t value;
    std::string expected;
};

TEST_F(CapiTexts, InfoValuesWithoutLanguageFile) {
    const InfoCase cases[] = {
        {0x0000, "Abbruch/Timeout"},
        {0x3490, "aufgelegt"},
        {0x3410, "aufgelegt"},  // the cause octet without its extension bit
        {0x3480, "Normaler Verbindungsabbau"},
        {0x3400, "Normaler Verbindungsabbau"},
        {0x349F, "Normaler Verbindungsabbau"},
        {0x1104, "Message-Schlange leer"},
        {0x1008, "Resourcen-Problem (evtl. zu wenig Speicher)"},
        {0x1108, "Resourcen-Problem (evtl. zu wenig Speicher)"},
        {0x349A, {'\xFC', 'b', 'e', 'r', 'n', 'o', 'm', 'm', 'e', 'n'}},
        {0x1003, std::string("Puffer zu gro") + '\xDF' + ", max. 64 KByte"},
        {0x34A9, std::string("Vor") + '\xFC' + "bergehender Engpa" + '\xDF' + " im Netz"},
        {0x3301, "Protokollfehler Schicht 1  (Leitungsfehler etc)"},
        {0x3319, "Falsche Parameter (Dateiformat?))"},
        {0x3305, "abort (Holvane?)"},
        {0x34FF, "Interworking, unspecified"},
        {0x347F, "Interworking, unspecified"},
        {0x3802, "PLCI ist nicht in einer Interconnection"},
        {0x4201, "Weiterleitung nicht programmiert"},
        {0x3484, "Code unbekannt"},
        {0x5000, "Code unbekannt"},
        {0x3010, "Code unbekannt"},
        {0x13490, "Code unbekannt"},  // bits above 15 are part of the value
        {0xFFFFFFFF, "Code unbekannt"},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(std::string(CapiInfoText(c.value)), c.expected);
    }
}

// ---- Lookups through a language file ----

TEST_F(CapiTexts, TextsComeFromSectionCapi) {
    useLanguageFile(
        "[capi]\n"
        "71=hung up\n"
        "63=normal clearing\n"
        "62=fax abort\n"
        "122=unknown code\n"
        "[ZEL]\n"
        "12=wrong section\n");
    const InfoCase cases[] = {
        {0x3490, "hung up"},
        {0x3410, "hung up"},
        {0x3480, "normal clearing"},
        {0x349F, "Normaler Verbindungsabbau"},  // its own number 82, missing from the file
        {0x3305, "fax abort"},
        {0x1008, "Resourcen-Problem (evtl. zu wenig Speicher)"},
        {0x3484, "unknown code"},
        {0x5000, "unknown code"},
        {0x4201, "Weiterleitung nicht programmiert"},  // fixed, never from the file
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(std::string(CapiInfoText(c.value)), c.expected);
    }
}

TEST_F(CapiTexts, FetchedIntoResultBufferOne) {
    useLanguageFile("[CAPI]\n71=hung up\n");
    const char* text = CapiInfoText(0x3490);
    EXPECT_EQ(text, LSS(kSectionCapi, 1, "x", kResultBuffer1, kColonKeep, false));
}

}  // namespace
}  // namespace linovex::testing
