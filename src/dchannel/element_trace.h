#pragma once
#include <cstddef>
#include <cstdint>

#include "dchannel/byte_reader.h"

namespace linovex {

// TraceElements: writes the trace lines of a message's information elements (after its
// name line), one or more per element, through the trace writer. Nothing when TraceOption
// is off. Reads nothing outside the given octets.
void TraceElements(std::uint32_t controller, const std::uint8_t* elements, std::size_t length);

// TraceNumberInfo: the detail lines of a number: type of number and numbering plan of
// octet3, screening and presentation of octet3a when bit 8 of octet3 is clear, and the
// reason for redirection when reason is not 0xFF and its bits 0x70 are clear.
void TraceNumberInfo(std::uint32_t controller, std::uint8_t octet3, std::uint8_t octet3a, std::uint8_t reason);

// TraceLocation: the detail line of a location value (cause, progress); none for values
// without a text.
void TraceLocation(std::uint32_t controller, std::uint8_t location);

// TraceFacility: the summary line of a supplementary-service facility (component and
// operation) at indent 9; nothing for contents below 6 octets. Never reads past content.
void TraceFacility(std::uint32_t controller, const ByteReader& content);

// FindFirstString: the first primitive string in a tag-length-value argument (descending
// into context-specific constructed elements, passing over enumerations and one-octet
// values) into text (capacity bytes with terminator, cut to fit, ended at a zero octet).
// Returns true when the text is not empty; stops at a stated length that passes the end.
bool FindFirstString(char* text, std::size_t capacity, const ByteReader& data);

}  // namespace linovex
