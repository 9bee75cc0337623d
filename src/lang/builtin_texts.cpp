/*
 * Both fetchText overloads pass a BuiltInText's fields to LSS; the shorter one takes the buffer
 * from the text itself.
 */
#include "lang/builtin_texts.h"

namespace linovex {

const char* fetchText(const BuiltInText& text) { return fetchText(text, text.buffer); }

const char* fetchText(const BuiltInText& text, int buffer) {
    return LSS(text.section, text.number, text.text, buffer, text.colonRule, text.removeAmpersand);
}

}  // namespace linovex
