#pragma once
// Windows-1252, the code page of the monitor's 8-bit texts (numbers, names, language files):
// one table for both directions, which every conversion of the program goes through.
#include <cstdint>
#include <optional>

namespace linovex {

// windows1252ToUnicode: the character of byte b; U+FFFD for the five codes the page leaves
// unused (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t windows1252ToUnicode(std::uint8_t b);

// unicodeToWindows1252: the byte of character cp; nothing when the page lacks it (also the C1
// controls U+0080..U+009F, whose codes the page gives to typographic characters). Control
// characters below U+0020 and U+007F map to themselves.
std::optional<std::uint8_t> unicodeToWindows1252(char32_t cp);

}  // namespace linovex
