#pragma once
// Short German texts for the codes a call carries on the line, Q.850 causes and CIP service
// values, fetched from the language store's section CAPI with the table's German text as the
// built-in text. The D-channel decoder names them in the trace and the log; the CAPI layer
// shares the causes with its own info values (class 0x34).

#include <cstdint>
#include <span>

namespace linovex {

// One row of a text table of section CAPI: the code, its text number in the section
// (kFixedText: a fixed technical name, not translated) and the German text.
struct CapiTextRow {
    std::uint32_t code;
    int textNumber;
    const char* text;
};

inline constexpr int kFixedText = 0;
// Text number and built-in text for a code missing from its table.
inline constexpr int kUnknownInfoTextNumber = 122;
inline constexpr const char* kUnknownInfoText = "Code unbekannt";

// causeTable / cipServiceTable: the rows, ordered by code. A cause row's code is the Q.850
// cause value (0 to 127, without the extension bit).
std::span<const CapiTextRow> causeTable();
std::span<const CapiTextRow> cipServiceTable();

// findCapiTextRow: the row of code in table, or nullptr.
const CapiTextRow* findCapiTextRow(std::span<const CapiTextRow> table, std::uint32_t code);

// fetchCapiText: the row's text from section CAPI into the store's result buffer 1 (valid
// until the next fetch into that buffer); a fixed row's own text.
const char* fetchCapiText(const CapiTextRow& row);

// unknownCodeText: text 122 "Code unbekannt", fetched into result buffer 1.
const char* unknownCodeText();

// CauseText: the text of a Q.850 cause value octet; its extension bit (bit 7) is ignored, so
// 0x10 and 0x90 give the same text. A cause missing from the table gives text 122 "Code
// unbekannt". The text lies in the store's result buffer 1 (or is fixed).
const char* CauseText(std::uint8_t causeOctet);

// CipServiceText: the service name of a CIP value; a value without a name gives its decimal
// form in a buffer of this function, valid until its next call.
const char* CipServiceText(unsigned int cip);

}  // namespace linovex
