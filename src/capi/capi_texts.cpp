#include "capi/capi_texts.h"

#include <array>

#include "isdn/code_texts.h"

namespace linovex {

namespace {

// The one number this table adds: no number is free between its neighbours 0x3304 (52) and
// 0x3311 (53), so it takes the unused number that lies between the fax group and the causes.
constexpr int kAbortTextNumber = 62;

// CAPI 2.0 info values (Part I, chapter 6: class 0x00 informative, 0x10 and 0x11 registration
// and message exchange, 0x20 message parameters, 0x30 B-channel protocols, 0x33 disconnect
// reasons of layers 1 to 3 and fax, 0x38 interconnection). Class 0x34, the Q.850 causes, is
// the cause table of src/isdn, which the D-channel decoder shares. Values with equal texts
// share a text number where the language files always did.
constexpr std::array<CapiTextRow, 66> kCapiInfoTexts{{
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
    {0x3800, 119, "PLCI hat keinen B-Kanal"},
    {0x3801, 120, "Inkompatible Verbindungen"},
    {0x3802, 121, "PLCI ist nicht in einer Interconnection"},
    {0x4201, 0, "Weiterleitung nicht programmiert"},
}};

// Class 0x34: a Q.850 cause value in bits 0 to 7, with or without its extension bit.
constexpr std::uint32_t kCauseClassMask = 0xFFFFFF00;
constexpr std::uint32_t kCauseClass = 0x3400;

}  // namespace

std::span<const CapiTextRow> capiInfoTable() { return kCapiInfoTexts; }

const char* CapiInfoText(std::uint32_t value) {
    if ((value & kCauseClassMask) == kCauseClass) return CauseText(static_cast<std::uint8_t>(value & 0xFF));
    if (const CapiTextRow* row = findCapiTextRow(kCapiInfoTexts, value)) return fetchCapiText(*row);
    return unknownCodeText();
}

}  // namespace linovex
