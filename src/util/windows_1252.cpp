/*
 * Maps single bytes to Unicode and back through one small table. Only 0x80 to 0x9F need it, since
 * elsewhere byte and character code are equal; both directions scan the same rows, so a new row
 * serves both.
 */
#include "util/windows_1252.h"

#include <algorithm>
#include <array>

namespace linovex {

namespace {

// Windows-1252 0x80..0x9F: the typographic characters the page puts in place of the C1
// controls; the rest of the high half is Latin-1. Rows sorted by code.
struct HighCode {
    std::uint8_t code;
    char16_t unicode;
};
// The array size must match the rows: a spare, zero-filled row would let U+0000 or byte 0 match a
// search.
constexpr std::array<HighCode, 27> kHighCodes{{
    {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
    {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
}};

constexpr std::uint8_t kFirstHighCode = 0x80;
constexpr std::uint8_t kLastHighCode = 0x9F;
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t windows1252ToUnicode(std::uint8_t b) {
    if (b < kFirstHighCode || b > kLastHighCode) return b;
    const auto row = std::find_if(kHighCodes.begin(), kHighCodes.end(), [b](const HighCode& h) { return h.code == b; });
    return row == kHighCodes.end() ? kReplacement : row->unicode;
}

std::optional<std::uint8_t> unicodeToWindows1252(char32_t cp) {
    // U+00E9 returns as 0xE9 at once. U+0081 goes to the search, matches no row and yields
    // nothing, as does U+FFFD, so unused bytes do not survive a round trip.
    if (cp < kFirstHighCode || (cp > kLastHighCode && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
    const auto row =
        std::find_if(kHighCodes.begin(), kHighCodes.end(), [cp](const HighCode& h) { return h.unicode == cp; });
    if (row == kHighCodes.end()) return std::nullopt;
    return row->code;
}

}  // namespace linovex
