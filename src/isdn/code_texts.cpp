/*
 * Turns the code numbers a call carries into short display texts. A lookup searches a constant
 * table for the code, then either returns the row's own literal or has the language store fetch
 * the translation with the German text as fallback. The two public lookups part ways on a miss: an
 * unlisted cause gives one common "unknown" text, an unlisted CIP value is printed as a number.
 * Fetched texts share result buffer 1 while a language file is active, so a caller that needs two
 * of them at once must copy the first.
 */
#include "isdn/code_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "lang/lang_store.h"

namespace linovex {

namespace {

// Q.850 cause values (ITU-T Q.850 table 1, without the extension bit). Their text numbers in
// section CAPI follow the CAPI info values of class 0x34 that carry them, and values with
// equal texts share a number where the language files always did.
constexpr std::array<CapiTextRow, 56> kCauseTexts{{
    {0x00, 63, "Normaler Verbindungsabbau"},
    {0x01, 64, "Nummer ist falsch/unbekannt"},
    {0x02, 65, "kein Routing zum Zielnetz"},
    {0x03, 66, "kein Routing zum Ziel"},
    {0x06, 67, "Kanal nicht benutzbar"},
    {0x07, 68, "Ruf im aktiven Kanal erkannt"},
    {0x08, 69, "Verbindungskennzeichen bereits verwendet"},
    {0x0A, 70, "Kein Kanal frei"},
    {0x10, 71, "aufgelegt"},
    {0x11, 72, "Gegenstelle besetzt"},
    {0x12, 73, "kein Endger\xE4t antwortet"},
    {0x13, 74, "kein Endger\xE4t nimmt Ruf an"},
    {0x15, 75, "Annahme abgelehnt"},
    {0x16, 76, "Nummer hat sich ge\xE4ndert"},
    {0x1A, 77, "\xFC" "bernommen"},
    {0x1B, 78, "Gegenstelle nicht bereit"},
    {0x1C, 79, "Ung\xFCltige Nummer oder eigene MSN falsch"},
    {0x1D, 80, "Facility-Parameter ung\xFCltig"},
    {0x1E, 81, "Antwort auf Statusabfrage"},
    {0x1F, 82, "Normaler Verbindungsabbau"},
    {0x22, 70, "Kein Kanal frei"},
    {0x26, 84, "Netz nicht betriebsbereit"},
    {0x29, 85, "Vor\xFC" "bergehender Engpa\xDF im Netz"},
    {0x2A, 86, "Fehler in der Vermittlung"},
    {0x2B, 87, "Zugangsinformation ignoriert"},
    {0x2C, 88, "gew\xFCnschter Kanal nicht verf\xFCgbar"},
    {0x2F, 89, "Resourcen nicht verf\xFCgbar"},
    {0x31, 90, "Leitungsqualit\xE4t ungen\xFCgend"},
    {0x32, 91, "Dienstmerkmal nicht beantragt"},
    {0x38, 92, "Rufnummer hat sich ge\xE4ndert"},
    {0x39, 93, "Dienstmerkmal gesperrt"},
    {0x3A, 94, "Dienstmerkmal derzeit nicht verf\xFCgbar"},
    {0x3F, 95, "Dienst oder Option nicht verf\xFCgbar"},
    {0x41, 96, "Dienstmerkmal nicht implementiert"},
    {0x42, 97, "Kanaltyp nicht implementiert"},
    {0x45, 98, "Gew\xFCnschtes Merkmal nicht implementiert"},
    {0x46, 99, "Nur eingeschr\xE4nkter Datendienst verf\xFCgbar"},
    {0x4F, 100, "Service oder Option nicht implementiert"},
    {0x51, 101, "Ung\xFCltiger Anruf-Referenzwert"},
    {0x52, 102, "Angegebener Kanal existiert nicht"},
    {0x53, 103, "Gehaltene Verbindung existiert, aber nicht diese ID"},
    {0x54, 104, "Verbindungs-ID ist in Benutzung"},
    {0x55, 105, "Keine gehaltene Verbindung vorhanden"},
    {0x56, 106, "Die Verbindung mit dieser ID wurde beendet"},
    {0x58, 107, "Zielrufnummer falsch"},
    {0x5B, 108, "Ung\xFCltiges Transit-Netzwerk"},
    {0x5F, 109, "Ung\xFCltige Message"},
    {0x60, 110, "Ein vorgeschriebenes Informationselement fehlt"},
    {0x61, 111, "Message-Typ existiert nicht oder ist nicht implementiert"},
    {0x62, 112, "Message-Typ pa\xDFt nicht zum Verbindungszustand"},
    {0x63, 113, "Informationselement existiert nicht oder nicht implementiert"},
    {0x64, 114, "Ung\xFCltiger Inhalt eines Informationselements"},
    {0x65, 115, "Message pa\xDFt nicht zum Verbindungszustand"},
    {0x66, 116, "Zeit\xFC" "berschreitung aufgetreten"},
    {0x6F, 117, "Protokollfehler, unbekannt"},
    {0x7F, 118, "Interworking, unspecified"},
}};

// CAPI 2.0 CIP values (Part I, parameter CIP Value): the services the decoder derives from
// the bearer capability and the high-layer compatibility.
constexpr std::array<CapiTextRow, 23> kCipServiceTexts{{
    {0, 126, "unbekannt"},
    {1, 127, "Sprache"},
    {2, 128, "Daten"},
    {3, 128, "Daten"},
    {4, 127, "Sprache"},
    {5, 127, "Sprache"},
    {6, kFixedText, "Video"},
    {7, kFixedText, "X.31"},
    {8, kFixedText, "56 kBit/s"},
    {9, 128, "Daten"},
    {16, 127, "Sprache"},
    {17, kFixedText, "Fax G2/3"},
    {18, kFixedText, "Fax G4"},
    {19, kFixedText, "Fax G4"},
    {20, kFixedText, "Telex"},
    {21, kFixedText, "Telex"},
    {22, kFixedText, "Videotex"},
    {23, kFixedText, "Telex"},
    {24, kFixedText, "X.400"},
    {25, kFixedText, "X.200"},
    {26, 127, "Sprache"},
    {27, kFixedText, "Videotel"},
    {28, kFixedText, "Videotel"},
}};

// Keeps bits 0 to 6, so a masked octet stays within 0 to 127, the range of the cause codes.
constexpr std::uint8_t kCauseValueMask = 0x7F;

}  // namespace

// The span views a constant with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const CapiTextRow> causeTable() { return kCauseTexts; }
std::span<const CapiTextRow> cipServiceTable() { return kCipServiceTexts; }

// A linear search that does not depend on the order of the rows. If a code stood twice, the first
// row would win; an empty table gives nullptr.
const CapiTextRow* findCapiTextRow(std::span<const CapiTextRow> table, std::uint32_t code) {
    const auto row = std::find_if(table.begin(), table.end(), [code](const CapiTextRow& r) { return r.code == code; });
    // The end iterator must not be dereferenced, so a miss is sorted out before the row's address
    // is taken.
    return row != table.end() ? &*row : nullptr;
}

// Number 0 is reserved as the mark of a fixed name and cannot serve as a real text number here.
// CIP 17 therefore gives "Fax G2/3" under every language file, while CIP 16 asks the store for
// text 127 and offers "Sprache" as fallback.
const char* fetchCapiText(const CapiTextRow& row) {
    if (row.textNumber == kFixedText) return row.text;
    return LSS(kSectionCapi, row.textNumber, row.text, kResultBuffer1, kColonKeep, false);
}

const char* unknownCodeText() {
    // Number 122 is used by no row of either table, so translating it changes no listed cause or
    // service.
    return LSS(kSectionCapi, kUnknownInfoTextNumber, kUnknownInfoText, kResultBuffer1, kColonKeep, false);
}

const char* CauseText(std::uint8_t causeOctet) {
    // The mask has to come before the search, because the table holds no code above 0x7F. Octet
    // 0x91 becomes 0x11 and gives text 72, "Gegenstelle besetzt"; octet 0x84 becomes 0x04, which
    // has no row, and falls through to the unknown text.
    if (const CapiTextRow* row = findCapiTextRow(kCauseTexts, static_cast<std::uint32_t>(causeOctet & kCauseValueMask))) return fetchCapiText(*row);
    return unknownCodeText();
}

const char* CipServiceText(unsigned int cip) {
    // The value is searched unmasked. CIP 10 to 15 have no row, so 12 comes back as "12".
    if (const CapiTextRow* row = findCapiTextRow(kCipServiceTexts, cip)) return fetchCapiText(*row);
    // Static, so that the pointer outlives the call. It is separate from the store's buffers, so a
    // later text fetch leaves the number intact. A 32-bit value needs at most 10 digits and the
    // terminator.
    static char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%u", cip);
    return decimal;
}

}  // namespace linovex
