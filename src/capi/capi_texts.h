#pragma once
// Short German texts for CAPI info values (including Q.850 causes carried as info values of
// class 0x34) and for CIP service values, fetched from the language store's section CAPI
// with the table's German text as the built-in text.

#include <cstdint>
#include <span>

namespace linovex {

// One row of a text table: the code, its text number in section CAPI (kFixedText: a fixed
// technical name, not translated) and the German text.
struct CapiTextRow {
    std::uint32_t code;
    int textNumber;
    const char* text;
};

inline constexpr int kFixedText = 0;
// Text number and built-in text for an info value missing from the table.
inline constexpr int kUnknownInfoTextNumber = 122;
inline constexpr const char* kUnknownInfoText = "Code unbekannt";

// capiInfoTable / cipServiceTable: the rows, ordered by code.
std::span<const CapiTextRow> capiInfoTable();
std::span<const CapiTextRow> cipServiceTable();

// CapiInfoText: the text of a CAPI info value. A Q.850 cause (bits 8 to 15 = 0x34) is looked
// up with bit 7 set, so 0x3410 and 0x3490 give the same text. A value missing from the table
// gives text 122 "Code unbekannt". The text lies in the store's result buffer 1 (or is fixed)
// and stays valid until the next fetch into that buffer.
const char* CapiInfoText(std::uint32_t value);

// CipServiceText: the service name of a CIP value; a value without a name gives its decimal
// form in a buffer of this function, valid until its next call.
const char* CipServiceText(unsigned int cip);

}  // namespace linovex
