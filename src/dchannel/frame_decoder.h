#pragma once
#include <cstddef>
#include <cstdint>

namespace linovex {

// DecodeDChannelFrame: the intake of one D-channel frame of controller (1 to 8), length
// octets from the LAPD address field on. Notes the frame's time, an RR frame's time, and
// traces I frames and Q.931 UI frames and decodes their message. Clears the poll/final bit
// of a supervisory or unnumbered frame's control octet in place. Returns 1 when the frame
// went to the message decoder, else 0: frames below 3 octets (negative lengths included),
// other supervisory and unnumbered frames, and every frame of another controller number,
// which never reaches the call table.
int DecodeDChannelFrame(std::uint32_t controller, std::uint8_t* frame, int length);

// DecodeQ931Message: decodes one Q.931 message of the frame's terminal (raw TEI octet):
// call reference and type, the name line of the trace, the call table, sounds, status
// text and call log, then the element lines. A call reference length other than 0 to 2
// ends it after nothing. Always 0.
int DecodeQ931Message(std::uint32_t controller, std::uint8_t tei, const std::uint8_t* message, std::size_t length);

// messageName: the 17-character trace name of a message type ("Q931(xx)" and nine blanks
// for a type without a name), in a buffer that stays valid until the next call.
const char* messageName(std::uint8_t type);

}  // namespace linovex
