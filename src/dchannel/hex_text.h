#pragma once
// Upper-case hexadecimal digits as the trace writes them ("%02X", "%04X").
#include <cstdint>
#include <string>

namespace linovex {

inline constexpr const char* kHexDigits = "0123456789ABCDEF";

// putHex: value in `digits` upper-case hexadecimal digits at out; returns the end.
inline char* putHex(char* out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0x0F];
    return out;
}

// appendHexOctet: the two digits of octet.
inline void appendHexOctet(std::string& text, std::uint8_t octet) {
    text += kHexDigits[octet >> 4];
    text += kHexDigits[octet & 0x0F];
}

}  // namespace linovex
