/*
 * Folds, trims, parses, escapes and converts byte strings without using the locale. Conversions
 * between UTF-8 and Windows-1252 take their character codes from util/windows_1252.h, and utf8At
 * is the one UTF-8 decoder, behind both decodeUtf8, which stops at bad input, and utf8ToCp1252,
 * which substitutes and goes on. The three functions at the end work on plain C strings, two of
 * them writing into buffers the caller owns.
 */
#include "util/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "util/windows_1252.h"

namespace linovex {

// Bytes from 0x80 pass unchanged, so an accented capital does not match its small letter in
// equalsNoCase.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// The result points into the caller's text and lives only as long as that text does.
std::string_view trimBlanks(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

void copyBounded(char* target, std::size_t capacity, std::string_view s) {
    // Tested first because capacity - 1 would wrap around for 0. With capacity 4, "abcdef" becomes
    // "abc" and the zero.
    if (capacity == 0) return;
    const std::size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(target, s.data(), n);
    target[n] = '\0';
}

long parseLeadingInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // Either sign is consumed here, but only '-' sets negative.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long value = 0;
    constexpr long kLimit = 2147483647L;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Clamping after each digit keeps the next product within a 64-bit long however many
        // digits follow; the lowest result is therefore -2147483647.
        if (value > kLimit) value = kLimit;
    }
    return negative ? -value : value;
}

std::string escapeUnprintable(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::uint8_t kFirstPrintable = 0x20;  // blank
    constexpr std::uint8_t kLastPrintable = 0x7E;   // '~'
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte >= kFirstPrintable && byte <= kLastPrintable) {
            out.push_back(ch);
            continue;
        }
        // Control bytes would steer the terminal; bytes from 0x80 could form C1 controls.
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (const char ch : s) {
        // The euro byte 0x80 gives U+20AC and takes the last branch: E2 82 AC. Three bytes are
        // enough, as the table holds nothing above U+FFFF.
        const char32_t cp = windows1252ToUnicode(static_cast<std::uint8_t>(ch));
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::pair<char32_t, std::size_t> utf8At(std::string_view s, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(s[i]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest character that needs this length; a lower result is an overlong form, such as
    // C0 80 for zero.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
        return {0, 0};
    }
    // Must precede the loop, which reads s[i + k] without a check of its own.
    if (s.size() - i < length) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

bool decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto [cp, length] = utf8At(s, i);
        if (length == 0) return false;
        out.push_back(cp);
        i += length;
    }
    return true;
}

std::string utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto [cp, length] = utf8At(s, i);
        if (length == 0) {
            out.push_back('?');
            // Only one byte is skipped, so decoding resumes at the next possible lead. A cut-off
            // E2 82 thus yields two question marks.
            ++i;
            continue;
        }
        const auto b = unicodeToWindows1252(cp);
        out.push_back(b ? static_cast<char>(*b) : '?');
        i += length;
    }
    return out;
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace linovex

char* LIB_strncpy(char* target, const char* source, std::size_t count) {
    std::size_t i = 0;
    for (; i < count && source[i] != '\0'; ++i) target[i] = source[i];
    // The rest of the count is filled with zeros, so a short source still overwrites the whole
    // target.
    for (; i < count; ++i) target[i] = '\0';
    target[count] = '\0';
    return target;
}

bool CONVERT_SwitchString(char* text, std::size_t capacity, const char* search, const char* replacement) {
    const std::size_t searchLen = std::strlen(search);
    // An empty search would match at every position without consuming text.
    if (searchLen == 0 || capacity == 0) return false;
    const std::size_t replLen = std::strlen(replacement);
    std::size_t len = strnlen(text, capacity);
    bool replaced = false;
    std::size_t pos = 0;
    while (pos + searchLen <= len) {
        const char* hit = static_cast<const char*>(memmem(text + pos, len - pos, search, searchLen));
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(hit - text);
        const std::size_t newLen = len + replLen - searchLen;
        if (newLen >= capacity) break;
        // The tail moves before the replacement is written, or a longer replacement would
        // overwrite it. Replacing "&" by "&&" in "a&b" moves "b" from 1 + 1 to 1 + 2, and the
        // search resumes at 3.
        std::memmove(text + at + replLen, text + at + searchLen, len - at - searchLen);
        std::memcpy(text + at, replacement, replLen);
        len = newLen;
        text[len] = '\0';
        replaced = true;
        pos = at + replLen;
    }
    return replaced;
}

// Returns a pointer into path; a path ending in the separator gives an empty string.
const char* LIB_Filename(const char* path, char separator) {
    const char* last = std::strrchr(path, separator);
    return last != nullptr ? last + 1 : path;
}
