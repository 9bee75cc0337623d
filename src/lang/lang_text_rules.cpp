#include "lang/lang_text_rules.h"

#include <algorithm>
#include <array>

#include "lang/lang_store.h"
#include "util/text.h"

namespace linovex::lang {

namespace {

struct Escape {
    std::string_view written;  // as it stands in a language file
    char decoded;
};

// The order matters: backslashes first, so that "\\t" ends as a tab (decoding) and a
// doubled backslash is never mistaken for an escape (encoding).
constexpr std::array<Escape, 4> kEscapes{{
    {"\\\\", '\\'},
    {"\\t", '\t'},
    {"\\r", '\r'},
    {"\\n", '\n'},
}};

// Replaces the first occurrence of pattern until none is left. A replacement can only
// form a new occurrence together with the character before it, so the next search may
// start one character back instead of at the beginning, with the same result.
void replaceUntilGone(std::string& text, std::string_view pattern, char replacement) {
    std::size_t pos = text.find(pattern);
    while (pos != std::string::npos) {
        text.replace(pos, pattern.size(), 1, replacement);
        pos = text.find(pattern, pos == 0 ? 0 : pos - 1);
    }
}

struct SectionRow {
    int number;
    std::string_view name;
};

// The rows of the section table the monitor asks for; the other rows are empty.
constexpr std::array<SectionRow, 6> kSectionTable{{
    {kSectionCommon, "common"},
    {kSectionLib, "lib"},
    {kSectionCapi, "CAPI"},
    {kSectionHelpFiles, "HELPFILES"},
    {kSectionZel, "ZEL"},
    {kSectionZelMenue, "ZEL-MENUE"},
}};

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void decodeEscapes(std::string& text) {
    for (const Escape& escape : kEscapes) replaceUntilGone(text, escape.written, escape.decoded);
}

std::string encodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        const auto escape = std::find_if(kEscapes.begin(), kEscapes.end(), [c](const Escape& e) { return e.decoded == c; });
        if (escape != kEscapes.end()) {
            out += escape->written;
        } else {
            out += c;
        }
    }
    return out;
}

void applyColonRule(std::string& text, int colonRule, std::size_t maxLength) {
    const bool endsWithColon = !text.empty() && text.back() == ':';
    if (colonRule == kColonRemove && endsWithColon) {
        text.pop_back();
    } else if (colonRule == kColonAppend && !endsWithColon && text.size() < maxLength) {
        text.push_back(':');
    }
}

void removeFirstAmpersand(std::string& text) {
    const std::size_t pos = text.find('&');
    if (pos != std::string::npos) text.erase(pos, 1);
}

void markCollected(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiUpper);
    for (std::size_t pos = text.find('%'); pos != std::string::npos; pos = text.find('%', pos + 1)) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        std::transform(text.begin() + static_cast<std::ptrdiff_t>(pos), text.begin() + static_cast<std::ptrdiff_t>(end),
                       text.begin() + static_cast<std::ptrdiff_t>(pos), asciiLower);
    }
}

std::string textKey(int number) { return number == kInfoTextNumber ? std::string("Info") : std::to_string(number); }

std::string_view sectionName(int section) {
    const auto row = std::find_if(kSectionTable.begin(), kSectionTable.end(),
                                  [section](const SectionRow& r) { return r.number == section; });
    return row != kSectionTable.end() ? row->name : std::string_view();
}

}  // namespace linovex::lang
