/*
 * Writes JSON by hand as UTF-8 text. jsonText steps through its input with sequenceAt, which says
 * how many bytes form the next character, and the row and alarm writers pass their text fields
 * through it. markupSafeJson works on JSON that is already complete, so it leaves quotes and
 * backslashes alone.
 */
#include "web/web_json.h"

#include <cstdio>

namespace linovex::web {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text[i], 0 when the bytes there are none
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte only, and some leads narrow them. E0 80 80 fails
    // because 80 is below A0 (an overlong form), and ED A0 80 fails because A0 is above 9F (a
    // surrogate).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed; the test also keeps the
    // reads below inside the view.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void appendEscape(std::string& out, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

}  // namespace

std::string jsonText(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = sequenceAt(utf8, i);
        if (length == 0) {
            out += kReplacement;
            // Skipping just one byte lets the next one be tried as a new lead. E2 82 at the end of
            // the text gives two U+FFFD, while E2 41 gives one and then the letter A.
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(utf8.substr(i, length));
            i += length;
            continue;
        }
        const char c = utf8[i++];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&': appendEscape(out, u); break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    appendEscape(out, u);
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string markupSafeJson(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so this bytewise test
    // cannot hit the middle of one.
    for (const char c : json) {
        if (c == '<' || c == '>' || c == '&') {
            appendEscape(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

std::string rowJson(const ChannelRow& r) {
    return "{\"controller\":" + std::to_string(r.controller) + ",\"bChannel\":" + std::to_string(r.bChannel) +
           ",\"state\":" + jsonText(r.state) + ",\"direction\":" + jsonText(r.direction) + ",\"own\":" + jsonText(r.own) +
           ",\"remote\":" + jsonText(r.remote) + ",\"name\":" + jsonText(r.name) + ",\"place\":" + jsonText(r.place) +
           ",\"service\":" + jsonText(r.service) + ",\"seconds\":" + std::to_string(r.seconds) + "}";
}

std::string alarmJson(const Alarm& a) {
    return "{\"own\":" + jsonText(a.own) + ",\"remote\":" + jsonText(a.remote) + ",\"time\":" + jsonText(a.time) + "}";
}

}  // namespace linovex::web
