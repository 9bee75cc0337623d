#include "app/platform/windows_1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <QList>

#include "util/text.h"

namespace linovex {

namespace {

// The typographic characters Windows-1252 places in 0x80..0x9F (five of its codes are unused).
struct HighCode {
    char16_t unicode;
    std::uint8_t code;
};
constexpr std::array<HighCode, 27> kHighCodes{{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

char toCode(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return '?';
    if (cp < 0x100) return static_cast<char>(static_cast<std::uint8_t>(cp));
    for (const HighCode& h : kHighCodes) {
        if (h.unicode == cp) return static_cast<char>(h.code);
    }
    return '?';
}

}  // namespace

std::string toWindows1252(const QString& text, std::size_t maxBytes) {
    std::string out;
    // Code points, not UTF-16 units: a character outside the basic plane is one '?', not two.
    // Only the part that can fit is converted, however long the text.
    const auto units = static_cast<qsizetype>(std::min<std::size_t>(maxBytes * 2, static_cast<std::size_t>(text.size())));
    for (const char32_t cp : text.left(units).toUcs4()) {
        if (out.size() >= maxBytes) break;
        out.push_back(toCode(cp));
    }
    return out;
}

QString fromWindows1252(std::string_view bytes) { return QString::fromStdString(cp1252ToUtf8(bytes)); }

}  // namespace linovex
