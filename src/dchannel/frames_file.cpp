#include "dchannel/frames_file.h"

#include <array>
#include <span>

#include "isdn/direction.h"
#include "util/text.h"

namespace linovex {

namespace {

// No D-channel frame is longer than this (LAPD N201 is 260 octets plus header); longer lines are malformed.

// Hex digit values; kBlankClass for the blanks between octets, kNotHexClass for every other character.
constexpr std::int8_t kNotHexClass = -1;
constexpr std::int8_t kBlankClass = -2;
// Has an entry for each value of an unsigned char, so a lookup needs no range check. Carriage
// return counts as a blank, which lets files with CR LF line ends parse like those with a bare
// line feed.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(kNotHexClass);
    for (const char blank : {' ', '\t', '\r'}) table[static_cast<std::size_t>(blank)] = kBlankClass;
    for (int c = 0; c < 10; ++c) table[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        table[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
        table[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return table;
}();

int hexValue(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

bool isBlank(char c) { return hexValue(c) == kBlankClass; }
// Around a line, a line feed counts as blank too.
bool isEdgeBlank(char c) { return isBlank(c) || c == '\n'; }

// trimEdges: line without the blanks and line feeds at either end.
std::string_view trimEdges(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && isEdgeBlank(line[first])) ++first;
    std::size_t end = line.size();
    while (end > first && isEdgeBlank(line[end - 1])) --end;
    return line.substr(first, end - first);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDirectionLetter(char c) { return c == 'N' || c == 'U' || c == '-'; }

// parseController: one to three decimal digits.
bool parseController(std::string_view text, std::uint32_t& controller) {
    // Three digits keep value at 999 or less, so it cannot overflow; controller is written only on
    // success.
    constexpr std::size_t kMaxControllerDigits = 3;
    if (text.empty() || text.size() > kMaxControllerDigits) return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    controller = value;
    return true;
}

// nextField: the next run of non-blank characters of line from pos on; pos moves behind it.
std::string_view nextField(std::string_view line, std::size_t& pos) {
    // At the end of the line the result is empty and pos stays there, so a missing field reaches
    // the caller as an empty one and fails its check.
    std::size_t start = pos;
    while (start < line.size() && isBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) ++end;
    pos = end;
    return line.substr(start, end - start);
}

}  // namespace

// Needs at least one digit before the point and, after a point, one to three: ".5" and "12." are
// refused. ms is written only on success.
bool parseDecimalSeconds(std::string_view text, std::uint32_t& ms) {
    std::uint64_t seconds = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked after each digit, so a long run of digits ends here before seconds could
        // overflow.
        if (seconds > kMaxTimeSeconds) return false;
    }
    if (i == 0) return false;
    std::uint32_t fraction = 0;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        const std::string_view decimals = text.substr(i + 1);
        if (decimals.empty() || decimals.size() > 3) return false;
        // The first decimal counts hundreds of milliseconds: "12.5" gives fraction 5 * 100 = 500
        // and ms 12500, "12.345" gives 300 + 40 + 5.
        std::uint32_t scale = 100;
        for (const char c : decimals) {
            if (c < '0' || c > '9') return false;
            fraction += static_cast<std::uint32_t>(c - '0') * scale;
            scale /= 10;
        }
    }
    // The largest result, from 4000000.999 seconds, is 4000000999 and still fits 32 bits.
    ms = static_cast<std::uint32_t>(seconds * 1000 + fraction);
    return true;
}

namespace {

// fieldAt: the run of non-blank characters that contains position pos (for messages).
std::string_view fieldAt(std::string_view line, std::size_t pos) {
    // Widens in both directions, because a digit without a partner sits at the end of its run: for
    // "080" pos is 2 and the message shows all of "080".
    std::size_t start = pos;
    while (start > 0 && !isBlank(line[start - 1])) --start;
    std::size_t end = pos;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return line.substr(start, end - start);
}

// Octets may be written "08 01 05" or run together "080105". One pass over the characters:
// this is the hot loop of a replay.
bool parseOctets(std::string_view line, std::size_t pos, std::vector<std::uint8_t>& octets, std::string& error) {
    octets.clear();
    std::array<std::uint8_t, kMaxFrameOctets> parsed;  // filled up to count
    std::size_t count = 0;
    const std::size_t size = line.size();
    while (pos < size) {
        const int hi = hexValue(line[pos]);
        if (hi == kBlankClass) {
            ++pos;
            continue;
        }
        // The end of the line counts as a blank, so a single last digit is caught by the same test
        // as one before a blank.
        const int lo = pos + 1 < size ? hexValue(line[pos + 1]) : kBlankClass;
        if (lo == kBlankClass) {
            error = "odd number of hex digits in \"" + std::string(fieldAt(line, pos)) + "\"";
            return false;
        }
        if (hi < 0 || lo < 0) {
            error = "not a hex octet: \"" + std::string(line.substr(pos, 2)) + "\"";
            return false;
        }
        if (count == parsed.size()) {
            error = "frame longer than " + std::to_string(kMaxFrameOctets) + " octets";
            return false;
        }
        parsed[count++] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
        // The usual layout has one blank behind each octet.
        if (pos < size && isBlank(line[pos])) ++pos;
    }
    if (count == 0) {
        error = "frame without octets";
        return false;
    }
    // octets is filled only here, so after an error it is empty rather than half a frame.
    const std::span<const std::uint8_t> frameOctets = std::span(parsed).first(count);
    octets.assign(frameOctets.begin(), frameOctets.end());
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
    const std::string_view trimmed = trimEdges(line);
    if (trimmed.empty() || trimmed.front() == '#') return FramesLineKind::Blank;
    if (trimmed.front() == '@') {
        text = std::string(trimBlanks(trimmed.substr(1)));
        return FramesLineKind::Directive;
    }
    std::size_t pos = 0;
    // All three fields are cut before the first is checked; pos then stands behind the direction,
    // where the octets begin. frame is written as the checks pass, so it holds a whole frame only
    // when the result is Frame.
    const std::string_view timeField = nextField(trimmed, pos);
    const std::string_view controllerField = nextField(trimmed, pos);
    const std::string_view directionField = nextField(trimmed, pos);
    if (!parseDecimalSeconds(timeField, frame.timeMs)) {
        text = "bad time \"" + std::string(timeField) + "\" (seconds with up to 3 decimals expected)";
        return FramesLineKind::Error;
    }
    if (!parseController(controllerField, frame.controller)) {
        text = "bad controller \"" + std::string(controllerField) + "\"";
        return FramesLineKind::Error;
    }
    if (directionField.size() != 1 || !isDirectionLetter(directionField[0])) {
        text = "bad direction \"" + std::string(directionField) + "\" (N, U or - expected)";
        return FramesLineKind::Error;
    }
    frame.direction = directionField[0];
    if (!parseOctets(trimmed, pos, frame.octets, text)) return FramesLineKind::Error;
    return FramesLineKind::Frame;
}

// Starts with chunkFilled_ at 0, so the first readLine finds nothing and fetches the first chunk.
// The stream is held by reference and must outlive the reader.
FramesFileReader::FramesFileReader(std::istream& in, ErrorHandler onError)
    : in_(in), onError_(std::move(onError)), chunk_(kChunkSize) {}

// Overwrites the chunk, so views into it end here. gcount also gives the size of a short last
// read, which sets the stream's fail state though it delivered characters.
bool FramesFileReader::fillChunk() {
    in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    chunkFilled_ = static_cast<std::size_t>(in_.gcount());
    chunkPos_ = 0;
    return chunkFilled_ > 0;
}

FramesFileReader::LineRead FramesFileReader::readLine(std::string_view& line) {
    // A line that lies whole in the chunk is used in place; one that runs over the chunk's
    // end is gathered in line_. The last line needs no line end. An over-long line is not
    // gathered further: its rest is read and dropped up to its line end.
    bool gathering = false;
    bool tooLong = false;
    line_.clear();
    for (;;) {
        const std::string_view rest = std::string_view(chunk_.data(), chunkFilled_).substr(chunkPos_);
        const std::size_t end = rest.find('\n');
        const std::string_view piece = rest.substr(0, end);
        // Counts what is gathered plus the new piece, so line_ never grows past kMaxLineChars. A
        // line of exactly 4096 characters, a carriage return included, still passes.
        if (!tooLong && line_.size() + piece.size() > kMaxLineChars) {
            tooLong = true;
            line_.clear();
        }
        if (end != std::string_view::npos) {
            chunkPos_ += end + 1;
            if (tooLong) return LineRead::TooLong;
            if (!gathering) {
                line = piece;
                return LineRead::Line;
            }
            line_.append(piece);
            line = line_;
            return LineRead::Line;
        }
        if (!rest.empty()) {
            if (!tooLong) line_.append(rest);
            // Set for an over-long line too, so that the end of the input behind it yields TooLong
            // and not End. An empty rest does not set it, so a final line feed adds no empty line.
            gathering = true;
        }
        // A failed fill leaves the chunk empty, so the call after an unterminated last line
        // returns End.
        if (!fillChunk()) {
            if (!gathering) return LineRead::End;
            if (tooLong) return LineRead::TooLong;
            line = line_;
            return LineRead::Line;
        }
    }
}

bool FramesFileReader::next(FramesLineKind& kind, FrameRecord& frame, std::string& directive) {
    std::string_view line;
    for (LineRead read = readLine(line); read != LineRead::End; read = readLine(line)) {
        ++lineNumber_;
        if (read == LineRead::TooLong) {
            if (onError_) onError_(lineNumber_, "line longer than " + std::to_string(kMaxLineChars) + " characters");
            continue;
        }
        text_.clear();
        kind = parseFramesLine(line, frame, text_);
        switch (kind) {
            case FramesLineKind::Blank: continue;
            case FramesLineKind::Error:
                if (onError_) onError_(lineNumber_, text_);
                continue;
            case FramesLineKind::Directive:
                directive = text_;
                return true;
            case FramesLineKind::Frame:
                // Equal times pass. After a frame at 5000 ms one at 4999 is dropped and
                // lastTimeMs_ stays 5000, so a dropped frame does not shift the limit for later
                // ones.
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
