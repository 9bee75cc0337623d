/*
 * Turns a CAPI info value or a CIP value into a short display text by looking its code up in one
 * of two constant tables. A matching row either hands out its own literal or names a text number,
 * with which the language store is asked for the text while the row's German wording goes along as
 * the built-in one. Values without a row take separate fallbacks: a common text for info values,
 * the decimal number for CIP values. Umlauts are single-byte escapes, and a literal is split where
 * the next letter would be read as another hex digit, as in "besch\xE4" "ftigt".
 */
#include "capi/capi_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "lang/lang_store.h"

namespace linovex {

namespace {

// The one number this table adds: no number is free between its neighbours 0x3304 (52) and
// 0x3311 (53), so it takes the unused number that lies between the fax group and the causes.
constexpr int kAbortTextNumber = 62;

// CAPI 2.0 info values (Part I, chapter 6: class 0x00 informative, 0x10 and 0x11 registration
// and message exchange, 0x20 message parameters, 0x30 B-channel protocols, 0x33 disconnect
// reasons of layers 1 to 3 and fax) and Q.850 cause values as class 0x34 (extension bit set).
// Values with equal texts share a text number where the language files always did.
constexpr std::array<CapiTextRow, 122> kCapiInfoTexts{{
    {0x0000, 1, "Abbruch/Timeout"},
    {0x0001, 2, "NCPI vom aktuellen Protokoll nicht unterst\xFCtzt, ignoriert"},
    {0x0002, 3, "Flags vom aktuellen Protokoll nicht unterst\xFCtzt, ignoriert"},
    {0x0003, 4, "Alarm schon von anderer Applikation erzeugt"},
    {0x1001, 5, "Zu viele Applikationen"},
    {0x1002, 6, "Puffer zu klein, Minimum 128 Byte"},
    {0x1003, 7, "Puffer zu gro\xDF, max. 64 KByte"},
    {0x1004, 8, "Message-Puffer zu klein, min. 1024 Byte"},
    {0x1005, 9, "Zu hohe Anzahl logischer Verbindungen"},
    {0x1006, 10, "Reserviert"},
    {0x1007, 11, "Message wurde nicht akzeptiert, Controller besch\xE4" "ftigt"},
    {0x1008, 12, "Resourcen-Problem (evtl. zu wenig Speicher)"},
    {0x1009, 13, "CAPI nicht installiert"},
    {0x100A, 14, "Controller unterst\xFCtzt kein externes Ger\xE4t"},
    {0x100B, 15, "Controller unterst\xFCtzt nur externe Ger\xE4te"},
    {0x1101, 16, "Falsche Applikationsnummer"},
    {0x1102, 17, "Fehlerhafter Messageblock"},
    {0x1103, 18, "Message-Schlange f\xFCr diese Verbindung voll"},
    {0x1104, 19, "Message-Schlange leer"},
    {0x1105, 20, "Queue-\xDC" "berlauf, Message verloren: CAPI-Abmeldung n\xF6tig"},
    {0x1106, 21, "Unbekannter Benachrichtigungs-Parameter"},
    {0x1107, 22, "Message nicht akzeptiert, Controller ist besch\xE4" "ftigt"},
    {0x1108, 12, "Resourcen-Problem (evtl. zu wenig Speicher)"},
    {0x1109, 24, "CAPI nicht installiert"},
    {0x110A, 14, "Controller unterst\xFCtzt kein externes Ger\xE4t"},
    {0x110B, 15, "Controller unterst\xFCtzt nur externe Ger\xE4te"},
    {0x2001, 27, "Message im jetzigen Zustand nicht m\xF6glich"},
    {0x2002, 28, "Controller/PLCI/NCCI falsch"},
    {0x2003, 29, "Kein freier PLCI"},
    {0x2004, 30, "Kein freier NCCI"},
    {0x2005, 31, "Kein LISTEN frei"},
    {0x2006, 32, "Fax-T.30: Keine freien Resourcen"},
    {0x2007, 33, "Falsche Message-Parameter-Codierung"},
    {0x2008, 34, "Keine Interconnection-Resourcen"},
    {0x3001, 35, "B1-Protokoll nicht unterst\xFCtzt"},
    {0x3002, 36, "B2-Protokoll nicht unterst\xFCtzt"},
    {0x3003, 37, "B3-Protokoll nicht unterst\xFCtzt"},
    {0x3004, 38, "B1-Protokollparameter nicht unterst\xFCtzt"},
    {0x3005, 39, "B2-Protokollparameter nicht unterst\xFCtzt"},
    {0x3006, 40, "B3-Protokollparameter nicht unterst\xFCtzt"},
    {0x3007, 41, "B-Protokoll-Kombination nicht unterst\xFCtzt"},
    {0x3008, 42, "NCPI nicht unterst\xFCtzt"},
    {0x3009, 43, "CIP-Wert unbekannt"},
    {0x300A, 44, "Flags-Wert nicht unterst\xFCtzt (reserv. Bits)"},
    {0x300B, 45, "Facility-Wert nicht unterst\xFCtzt"},
    {0x300C, 46, "Datenl\xE4nge vom aktuellen Protokoll nicht unterst\xFCtzt"},
    {0x300D, 47, "Reset-Prozedur vom jetzigen Protokoll nicht unterst\xFCtzt"},
    {0x3011, 48, "Facility-spezifische Funktion nicht unterst\xFCtzt"},
    {0x3301, 49, "Protokollfehler Schicht 1  (Leitungsfehler etc)"},
    {0x3302, 50, "Protokollfehler Schicht 2"},
    {0x3303, 51, "Protokollfehler Schicht 3"},
    {0x3304, 52, "Kollision mit anderer Applikation"},
    {0x3305, kAbortTextNumber, "abort (Holvane?)"},
    {0x3311, 53, "Gegenstelle kein G3-Fax"},
    {0x3312, 54, "G3-Parameteraustausch fehlgeschlagen"},
    {0x3313, 55, "G3-Gegenstelle unterst\xFCtzt Modus nicht (Aufl\xF6sung?)"},
    {0x3314, 56, "Abbruch w\xE4hrend \xDC" "bertragung"},
    {0x3315, 57, "Abbruch (Seitenbest\xE4tigung)"},
    {0x3316, 58, "Abbruch (local tx data underrun)"},
    {0x3317, 59, "Abbruch (local rx data overflow)"},
    {0x3318, 60, "Abbruch lokal"},
    {0x3319, 61, "Falsche Parameter (Dateiformat?))"},
    {0x3480, 63, "Normaler Verbindungsabbau"},
    {0x3481, 64, "Nummer ist falsch/unbekannt"},
    {0x3482, 65, "kein Routing zum Zielnetz"},
    {0x3483, 66, "kein Routing zum Ziel"},
    {0x3486, 67, "Kanal nicht benutzbar"},
    {0x3487, 68, "Ruf im aktiven Kanal erkannt"},
    {0x3488, 69, "Verbindungskennzeichen bereits verwendet"},
    {0x348A, 70, "Kein Kanal frei"},
    {0x3490, 71, "aufgelegt"},
    {0x3491, 72, "Gegenstelle besetzt"},
    {0x3492, 73, "kein Endger\xE4t antwortet"},
    {0x3493, 74, "kein Endger\xE4t nimmt Ruf an"},
    {0x3495, 75, "Annahme abgelehnt"},
    {0x3496, 76, "Nummer hat sich ge\xE4ndert"},
    {0x349A, 77, "\xFC" "bernommen"},
    {0x349B, 78, "Gegenstelle nicht bereit"},
    {0x349C, 79, "Ung\xFCltige Nummer oder eigene MSN falsch"},
    {0x349D, 80, "Facility-Parameter ung\xFCltig"},
    {0x349E, 81, "Antwort auf Statusabfrage"},
    {0x349F, 82, "Normaler Verbindungsabbau"},
    {0x34A2, 70, "Kein Kanal frei"},
    {0x34A6, 84, "Netz nicht betriebsbereit"},
    {0x34A9, 85, "Vor\xFC" "bergehender Engpa\xDF im Netz"},
    {0x34AA, 86, "Fehler in der Vermittlung"},
    {0x34AB, 87, "Zugangsinformation ignoriert"},
    {0x34AC, 88, "gew\xFCnschter Kanal nicht verf\xFCgbar"},
    {0x34AF, 89, "Resourcen nicht verf\xFCgbar"},
    {0x34B1, 90, "Leitungsqualit\xE4t ungen\xFCgend"},
    {0x34B2, 91, "Dienstmerkmal nicht beantragt"},
    {0x34B8, 92, "Rufnummer hat sich ge\xE4ndert"},
    {0x34B9, 93, "Dienstmerkmal gesperrt"},
    {0x34BA, 94, "Dienstmerkmal derzeit nicht verf\xFCgbar"},
    {0x34BF, 95, "Dienst oder Option nicht verf\xFCgbar"},
    {0x34C1, 96, "Dienstmerkmal nicht implementiert"},
    {0x34C2, 97, "Kanaltyp nicht implementiert"},
    {0x34C5, 98, "Gew\xFCnschtes Merkmal nicht implementiert"},
    {0x34C6, 99, "Nur eingeschr\xE4nkter Datendienst verf\xFCgbar"},
    {0x34CF, 100, "Service oder Option nicht implementiert"},
    {0x34D1, 101, "Ung\xFCltiger Anruf-Referenzwert"},
    {0x34D2, 102, "Angegebener Kanal existiert nicht"},
    {0x34D3, 103, "Gehaltene Verbindung existiert, aber nicht diese ID"},
    {0x34D4, 104, "Verbindungs-ID ist in Benutzung"},
    {0x34D5, 105, "Keine gehaltene Verbindung vorhanden"},
    {0x34D6, 106, "Die Verbindung mit dieser ID wurde beendet"},
    {0x34D8, 107, "Zielrufnummer falsch"},
    {0x34DB, 108, "Ung\xFCltiges Transit-Netzwerk"},
    {0x34DF, 109, "Ung\xFCltige Message"},
    {0x34E0, 110, "Ein vorgeschriebenes Informationselement fehlt"},
    {0x34E1, 111, "Message-Typ existiert nicht oder ist nicht implementiert"},
    {0x34E2, 112, "Message-Typ pa\xDFt nicht zum Verbindungszustand"},
    {0x34E3, 113, "Informationselement existiert nicht oder nicht implementiert"},
    {0x34E4, 114, "Ung\xFCltiger Inhalt eines Informationselements"},
    {0x34E5, 115, "Message pa\xDFt nicht zum Verbindungszustand"},
    {0x34E6, 116, "Zeit\xFC" "berschreitung aufgetreten"},
    {0x34EF, 117, "Protokollfehler, unbekannt"},
    {0x34FF, 118, "Interworking, unspecified"},
    {0x3800, 119, "PLCI hat keinen B-Kanal"},
    {0x3801, 120, "Inkompatible Verbindungen"},
    {0x3802, 121, "PLCI ist nicht in einer Interconnection"},
    {0x4201, 0, "Weiterleitung nicht programmiert"},
}};

// CAPI 2.0 CIP values (Part I, parameter CIP Value).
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

// Bits 8 to 15 hold the class: 0x34E6 and 0x3466 both reduce to 0x3400, while 0x3301 reduces to
// 0x3300 and is not taken for a cause.
constexpr std::uint32_t kCauseClassMask = 0xFF00;
constexpr std::uint32_t kCauseClass = 0x3400;
// Bit 7 of the cause octet. The rows of class 0x34 run from 0x3480 to 0x34FF, so each of them has
// it set and a value without it would match none.
constexpr std::uint32_t kCauseExtensionBit = 0x0080;

// A linear scan that compares all 32 bits of the code, so 0x00013490 finds nothing although its
// low half is listed. The result is null for a missing code, otherwise a pointer into the table
// itself, which stays valid because both tables have static lifetime. The scan does not depend on
// the order of the rows; if a code were entered twice, the first row would win.
const CapiTextRow* findRow(std::span<const CapiTextRow> table, std::uint32_t code) {
    const auto row = std::find_if(table.begin(), table.end(), [code](const CapiTextRow& r) { return r.code == code; });
    // The end iterator must not be dereferenced, hence the test before the iterator is turned into
    // a pointer.
    return row != table.end() ? &*row : nullptr;
}

// The common last step of both lookups, for a row that was found. The returned pointer is either a
// literal of the table or text held by the store, so callers must not free it or count on it
// lasting beyond the next fetch.
const char* fetch(const CapiTextRow& row) {
    // This test has to come first, because 0 marks a literal and is not a text number to ask the
    // store for. Besides CIP names such as "Telex" it catches info value 0x4201, whose row is
    // written with a plain 0.
    if (row.textNumber == kFixedText) return row.text;
    // The German text of the row is passed as the built-in text. Stored texts share result buffer
    // 1, so a caller that needs two of them at once has to copy the first before asking for the
    // second.
    return LSS(kSectionCapi, row.textNumber, row.text, kResultBuffer1, kColonKeep, false);
}

}  // namespace

// Both accessors hand out a view of the constant table without copying it. Code that walks the
// rows has to check textNumber against kFixedText before using it as a number in the store, in
// this table because of 0x4201.
std::span<const CapiTextRow> capiInfoTable() { return kCapiInfoTexts; }
std::span<const CapiTextRow> cipServiceTable() { return kCipServiceTexts; }

// For example, 0x3410 has class 0x3400, becomes 0x3490 and yields text 71, "aufgelegt"; 0x3490 is
// left as it is, since setting the bit twice changes nothing. The value 0 is a listed code too: it
// gives text 1 and not the fallback.
const char* CapiInfoText(std::uint32_t value) {
    // Causes are listed with the extension bit set, whether or not the octet had it.
    if ((value & kCauseClassMask) == kCauseClass) value |= kCauseExtensionBit;
    if (const CapiTextRow* row = findRow(kCapiInfoTexts, value)) return fetch(*row);
    // Number 122 is used by no row of the info table, so the fallback can be translated without
    // touching the text of a known code.
    return LSS(kSectionCapi, kUnknownInfoTextNumber, kUnknownInfoText, kResultBuffer1, kColonKeep, false);
}

// CIP 1 goes through the store as text 127, CIP 17 returns the literal "Fax G2/3", and CIP 10,
// which has no row, returns "10". Depending on the value the pointer therefore refers to the
// store's buffer, a constant or the local buffer.
const char* CipServiceText(unsigned int cip) {
    if (const CapiTextRow* row = findRow(kCipServiceTexts, cip)) return fetch(*row);
    // Static so that the pointer outlives the call. Sixteen bytes hold the ten digits of the
    // largest 32-bit value, 4294967295, with its terminator.
    static char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%u", cip);
    return decimal;
}

}  // namespace linovex
