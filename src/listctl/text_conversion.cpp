/*
 * Converts single characters through a table for 0x80 to 0x9F, and whole texts from bytes by way
 * of UTF-8.
 */
#include "listctl/text_conversion.h"

#include <array>

#include "util/text.h"

namespace linovex {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unused codes.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Codes outside the table's range equal their Unicode values; 0x2122 stands at index 25 and so
// becomes 0x99.
char toByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(c));
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c && c != 0) return static_cast<char>(0x80 + i);
    }
    return '?';
}

}  // namespace

QString fromCp1252(std::string_view bytes) {
    const std::string utf8 = cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Works on UTF-16 units, so a character stored as a surrogate pair becomes two '?'.
std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) out.push_back(toByte(c.unicode()));
    return out;
}

}  // namespace linovex
