/*
 * Turns one CallEvent into a single line of text, either the semicolon-separated router form or a
 * JSON object; formatEvent picks between them. Both take the event word from kindName and convert
 * the Windows-1252 texts to UTF-8 on the way out. The router form then blanks whatever could end a
 * field or line, while the JSON form escapes through jsonString. Nothing is kept between calls, so
 * their order does not matter. An empty result means that the event has no line in the router
 * form.
 */
#include "events/event_format.h"

#include <cstdio>
#include <cstdlib>

#include "util/text.h"

namespace linovex {

namespace {

const char* kindName(CallEventKind kind) {
    switch (kind) {
        case CallEventKind::Ring: return "RING";
        case CallEventKind::Call: return "CALL";
        case CallEventKind::Connect: return "CONNECT";
        case CallEventKind::Disconnect: return "DISCONNECT";
        case CallEventKind::Alarm: return "ALARM";
    }
    return "";
}

// A field of the line protocol: UTF-8, nothing that ends a field or a line.
std::string field(const std::string& cp1252) {
    // Converting first keeps the byte test below simple: every byte of a multi-byte UTF-8
    // character is 0x80 or above, so only true ASCII characters are replaced and no character is
    // cut in two.
    std::string text = cp1252ToUtf8(cp1252);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ';') c = ' ';
    }
    return text;
}

}  // namespace

std::string formatRouterLine(const CallEvent& e) {
    // The routers' protocol knows four events; its clients are not handed a fifth.
    if (e.kind == CallEventKind::Alarm) return {};
    const LocalTime& t = e.time;
    char stamp[64];
    // The year is cut to two digits, so 2004 prints as "04".
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %02d:%02d:%02d;%s;%d;", t.day, t.month, t.year % 100, t.hour,
                  t.minute, t.second, kindName(e.kind), e.id);
    std::string line = stamp;
    const std::string isdnLine = "ISDN" + std::to_string(e.controller);
    const std::string extension = std::to_string(e.bChannel);
    // RING and CALL both put the calling number first: the remote one for RING, the own one for
    // CALL.
    switch (e.kind) {
        case CallEventKind::Ring:
            line += field(e.remote) + ";" + field(e.own) + ";" + isdnLine + ";";
            break;
        case CallEventKind::Call:
            line += extension + ";" + field(e.own) + ";" + field(e.remote) + ";" + isdnLine + ";";
            break;
        case CallEventKind::Connect:
            line += extension + ";" + field(e.remote) + ";";
            break;
        case CallEventKind::Disconnect:
            line += std::to_string(e.seconds) + ";";
            break;
        case CallEventKind::Alarm: break;
    }
    return line + "\r\n";
}

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string isoTime(const LocalTime& t, int utcOffsetMinutes) {
    // The sign is printed apart from the digits, so the division works on the magnitude: -90 gives
    // "-01:30", and -30 gives "-00:30", whose sign a plain division to 0 hours would lose.
    const int offset = std::abs(utcOffsetMinutes);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return stamp;
}

std::string formatJsonLine(const CallEvent& e) {
    std::string line = "{\"event\":\"" + std::string(kindName(e.kind)) + "\",\"id\":" + std::to_string(e.id) +
                       ",\"time\":\"" + isoTime(e.time, e.utcOffsetMinutes) + "\",\"controller\":" + std::to_string(e.controller) +
                       ",\"line\":\"ISDN" + std::to_string(e.controller) + "\"";
    // A DISCONNECT carries no numbers or direction; a reader ties it to the call's earlier events
    // by id.
    if (e.kind == CallEventKind::Disconnect) {
        line += ",\"seconds\":" + std::to_string(e.seconds);
        if (!e.cause.empty()) line += ",\"cause\":" + jsonString(cp1252ToUtf8(e.cause));
    } else {
        line += std::string(",\"direction\":\"") + (e.incoming ? "in" : "out") + "\"";
        line += ",\"remote\":" + jsonString(cp1252ToUtf8(e.remote)) + ",\"own\":" + jsonString(cp1252ToUtf8(e.own));
        if (!e.name.empty()) line += ",\"name\":" + jsonString(cp1252ToUtf8(e.name));
        if (!e.remoteE164.empty()) line += ",\"remoteE164\":" + jsonString(e.remoteE164);
        // Already UTF-8, so it is not converted: a second pass would turn the two bytes of "ü"
        // into four.
        if (!e.place.empty()) line += ",\"place\":" + jsonString(e.place);
        if (!e.numberType.empty()) line += ",\"numberType\":" + jsonString(e.numberType);
        if (!e.service.empty()) line += ",\"service\":" + jsonString(cp1252ToUtf8(e.service));
        if (e.kind == CallEventKind::Call || e.kind == CallEventKind::Alarm) {
            line += std::string(",\"premium\":") + (e.premium ? "true" : "false");
        }
    }
    // Unlike the router form, which prints 0 for an unknown channel, JSON leaves the field out.
    if (e.bChannel != 0) line += ",\"bChannel\":" + std::to_string(e.bChannel);
    return line + "}\n";
}

std::string formatEvent(EventFormat format, const CallEvent& e) {
    return format == EventFormat::Json ? formatJsonLine(e) : formatRouterLine(e);
}

}  // namespace linovex
