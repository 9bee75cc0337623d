/*
 * Hands each text's stored fetch settings to LSS; placeholders are filled in a copy, so the
 * store's buffer stays unchanged.
 */
#include "lang/builtin_texts.h"

namespace linovex {

const char* fetchText(const BuiltInText& text) { return fetchText(text, text.buffer); }

const char* fetchText(const BuiltInText& text, int buffer) {
    return LSS(text.section, text.number, text.text, buffer, text.colonRule, text.removeAmpersand);
}

std::string fillText(const BuiltInText& text, std::string_view value) {
    std::string filled(fetchText(text));
    // Only one search is made, so a "%s" inside value is not expanded; without a placeholder,
    // value is dropped.
    if (const auto at = filled.find("%s"); at != std::string::npos) filled.replace(at, 2, value);
    return filled;
}

}  // namespace linovex
