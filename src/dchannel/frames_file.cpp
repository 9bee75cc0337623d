#include "dchannel/frames_file.h"

#include "util/text.h"

namespace linovex {

namespace {

constexpr std::uint8_t kDirectionFromNetwork = 4;
constexpr std::uint8_t kDirectionFromUser = 8;
constexpr std::uint8_t kDirectionUnknown = 0;
// No D-channel frame is longer than this (LAPD N201 is 260 octets plus header); longer lines are malformed.
constexpr std::size_t kMaxFrameOctets = 1024;
constexpr std::uint32_t kMaxTimeSeconds = 4000000;  // keeps milliseconds inside 32 bits

std::string_view nextField(std::string_view& rest) {
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t");
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

bool parseTime(std::string_view text, std::uint32_t& ms) {
    std::uint64_t seconds = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (seconds > kMaxTimeSeconds) return false;
    }
    if (i == 0) return false;
    std::uint32_t fraction = 0;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        const std::string_view decimals = text.substr(i + 1);
        if (decimals.empty() || decimals.size() > 3) return false;
        std::uint32_t scale = 100;
        for (const char c : decimals) {
            if (c < '0' || c > '9') return false;
            fraction += static_cast<std::uint32_t>(c - '0') * scale;
            scale /= 10;
        }
    }
    ms = static_cast<std::uint32_t>(seconds * 1000 + fraction);
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Octets may be written "08 01 05" or run together "080105".
bool parseOctets(std::string_view rest, std::vector<std::uint8_t>& octets, std::string& error) {
    octets.clear();
    for (std::string_view field = nextField(rest); !field.empty(); field = nextField(rest)) {
        if (field.size() % 2 != 0) {
            error = "odd number of hex digits in \"" + std::string(field) + "\"";
            return false;
        }
        for (std::size_t i = 0; i < field.size(); i += 2) {
            const int hi = hexValue(field[i]);
            const int lo = hexValue(field[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "not a hex octet: \"" + std::string(field.substr(i, 2)) + "\"";
                return false;
            }
            if (octets.size() >= kMaxFrameOctets) {
                error = "frame longer than " + std::to_string(kMaxFrameOctets) + " octets";
                return false;
            }
            octets.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
    }
    if (octets.empty()) {
        error = "frame without octets";
        return false;
    }
    return true;
}

}  // namespace

std::uint8_t traceDirectionByte(char direction) {
    switch (direction) {
        case 'N': return kDirectionFromNetwork;
        case 'U': return kDirectionFromUser;
        default: return kDirectionUnknown;
    }
}

FramesLineKind parseFramesLine(std::string_view line, FrameRecord& frame, std::string& text) {
    const std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') return FramesLineKind::Blank;
    if (trimmed.front() == '@') {
        text = std::string(trimBlanks(trimmed.substr(1)));
        return FramesLineKind::Directive;
    }
    std::string_view rest = trimmed;
    const std::string_view timeField = nextField(rest);
    const std::string_view controllerField = nextField(rest);
    const std::string_view directionField = nextField(rest);
    if (!parseTime(timeField, frame.timeMs)) {
        text = "bad time \"" + std::string(timeField) + "\" (seconds with up to 3 decimals expected)";
        return FramesLineKind::Error;
    }
    if (controllerField.empty() || controllerField.size() > 3 ||
        controllerField.find_first_not_of("0123456789") != std::string_view::npos) {
        text = "bad controller \"" + std::string(controllerField) + "\"";
        return FramesLineKind::Error;
    }
    frame.controller = static_cast<std::uint32_t>(parseLeadingInt(controllerField));
    if (directionField.size() != 1 || std::string_view("NU-").find(directionField[0]) == std::string_view::npos) {
        text = "bad direction \"" + std::string(directionField) + "\" (N, U or - expected)";
        return FramesLineKind::Error;
    }
    frame.direction = directionField[0];
    if (!parseOctets(rest, frame.octets, text)) return FramesLineKind::Error;
    return FramesLineKind::Frame;
}

FramesFileReader::FramesFileReader(std::istream& in, ErrorHandler onError) : in_(in), onError_(std::move(onError)) {}

bool FramesFileReader::next(FramesLineKind& kind, FrameRecord& frame, std::string& directive) {
    while (std::getline(in_, line_)) {
        ++lineNumber_;
        std::string text;
        kind = parseFramesLine(line_, frame, text);
        switch (kind) {
            case FramesLineKind::Blank: continue;
            case FramesLineKind::Error:
                if (onError_) onError_(lineNumber_, text);
                continue;
            case FramesLineKind::Directive:
                directive = std::move(text);
                return true;
            case FramesLineKind::Frame:
                if (frame.timeMs < lastTimeMs_) {
                    if (onError_) onError_(lineNumber_, "time goes backwards");
                    continue;
                }
                lastTimeMs_ = frame.timeMs;
                return true;
        }
    }
    return false;
}

}  // namespace linovex
