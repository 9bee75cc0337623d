#pragma once
// Short German texts for CAPI info values, fetched from the language store's section CAPI
// with the table's German text as the built-in text. Q.850 causes carried as info values of
// class 0x34 come from the cause table of isdn/code_texts.h.

#include <cstdint>
#include <span>

#include "isdn/code_texts.h"

namespace linovex {

// capiInfoTable: the rows of CAPI's own info values (every class but 0x34), ordered by code.
std::span<const CapiTextRow> capiInfoTable();

// CapiInfoText: the text of a CAPI info value. A Q.850 cause (bits 8 to 15 = 0x34) is looked
// up without its extension bit, so 0x3410 and 0x3490 give the same text. A value missing from
// the table gives text 122 "Code unbekannt". The text lies in the store's result buffer 1 (or
// is fixed) and stays valid until the next fetch into that buffer.
const char* CapiInfoText(std::uint32_t value);

}  // namespace linovex
