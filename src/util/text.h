#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "util/export.h"

namespace linovex {

// utf8At: the UTF-8 sequence at s[i] (i < s.size()): its character and length, or length 0 when
// it is malformed (overlong, a surrogate, past U+10FFFF, cut short).
std::pair<char32_t, std::size_t> utf8At(std::string_view s, std::size_t i);

// asciiLower / equalsNoCase: comparisons the Windows way for names (ASCII letters fold).
char asciiLower(char c);
bool equalsNoCase(std::string_view a, std::string_view b);
// trimBlanks: the view without blanks, tabs, CR and LF at both ends.
std::string_view trimBlanks(std::string_view s);
// copyBounded: copies s into the C buffer of capacity bytes (capacity >= 1), cut to fit, zero-terminated.
void copyBounded(char* target, std::size_t capacity, std::string_view s);
// parseLeadingInt: the decimal number at the start of s (blanks and one sign allowed before it),
// 0 when there is none; saturates instead of overflowing.
long parseLeadingInt(std::string_view s);
// cp1252ToUtf8: converts 8-bit Windows-1252 text for a UTF-8 terminal or toolkit.
std::string cp1252ToUtf8(std::string_view s);
// decodeUtf8: the characters of UTF-8 text; false (out holding what came before) at the first
// malformed, overlong or surrogate sequence.
bool decodeUtf8(std::string_view s, std::u32string& out);
// utf8ToCp1252: UTF-8 text (a contact's name) as 8-bit Windows-1252, each character the page
// lacks and each malformed sequence as '?'.
std::string utf8ToCp1252(std::string_view s);
// escapeUnprintable: s with every byte outside printable ASCII (0x20 to 0x7E) written as
// "\xNN" (ESC as "\x1B"), for quoting untrusted text on a terminal.
std::string escapeUnprintable(std::string_view s);
// csvField: a field as RFC 4180 writes it (quoted when it holds a comma, a quote or a line
// break); the report's CSV and the call list's export.
std::string csvField(std::string_view text);

}  // namespace linovex

// LIB_strncpy: copies at most count characters of source and writes a zero at target[count]
// (the target holds count + 1 characters). Returns target.
LINOVEX_API char* LIB_strncpy(char* target, const char* source, std::size_t count);

// CONVERT_SwitchString: replaces each occurrence of search in text (a buffer of capacity
// bytes) by replacement, left to right, never searching inserted text again; stops at the
// first replacement whose new length would not stay below capacity. True when anything changed.
LINOVEX_API bool CONVERT_SwitchString(char* text, std::size_t capacity, const char* search, const char* replacement);

// LIB_Filename: the part of path behind the last separator, or path itself when there is none.
LINOVEX_API const char* LIB_Filename(const char* path, char separator);
