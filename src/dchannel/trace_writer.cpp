#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dchannel/engine.h"
#include "dchannel/hex_text.h"
#include "dchannel/text_mode.h"
#include "util/clock.h"
#include "util/time_text.h"

namespace linovex {

namespace {

// ASCII control codes 0 to 31 by their standard names.
constexpr std::array<std::string_view, 32> kControlCodeNames = {
    "-NUL-", "-SOH-", "-STX-", "-ETX-", "-EOT-", "-ENQ-", "-ACK-", "-BEL-", "-BS-",  "-HT-",  "-LF-",
    "-VT-",  "-FF-",  "-CR-",  "-SO-",  "-SI-",  "-DLE-", "-DC1-", "-DC2-", "-DC3-", "-DC4-", "-NAK-",
    "-SYN-", "-ETB-", "-CAN-", "-EM-",  "-SUB-", "-ESC-", "-FS-",  "-GS-",  "-RS-",  "-US-"};

constexpr std::size_t kWrapColumn = 75;       // data wraps once head and data pass this
constexpr int kIndentWidth = 3;
constexpr std::size_t kDateHeadLength = 21;   // TIME_GetAktDateString with hundredths, and its zero
constexpr const char* kLineEnd = "\r\n";      // the file was written in text mode
constexpr int kTextUpToZero = -1;
constexpr int kHeaderIndent = 2;              // message name lines
constexpr int kElementIndent = 3;             // element lines
constexpr std::uint8_t kFirstPrintable = 32;  // codes below are written by their names

constexpr std::size_t kLineEndLength = 2;
// The widest a data character can become: a control-code name, or a wrap and the
// continuation blanks in front of the character.
std::size_t worstCasePerCharacter(std::size_t headLength) { return 5 + kLineEndLength + headLength; }

std::size_t appendHead(LineBuffer& line, const DChannelEngine& e, std::uint32_t controller, int indent) {
    if (indent == 0) {
        char date[kDateHeadLength];
        formatDateString(date, e.clock().localTime(), true);
        const std::string_view text(date);
        line.append(text);
        line.append(' ');
        line.append(e.ControllerCount == 1 ? ' ' : static_cast<char>('0' + controller % 10));
        return text.size() + 2;
    }
    const std::size_t blanks = indent > 0 ? static_cast<std::size_t>((indent - 1) * kIndentWidth) : 0;
    line.reserve(blanks);
    char* p = line.cursor();
    std::memset(p, ' ', blanks);
    line.advanceTo(p + blanks);
    return blanks;
}

char* putWrap(char* p, std::size_t headLength) {
    *p++ = '\r';
    *p++ = '\n';
    std::memset(p, ' ', headLength - 1);
    return p + headLength - 1;
}

char* putHexOctet(char* p, std::uint8_t octet) { return putHex(p, octet, 2); }

void appendHexData(LineBuffer& line, std::string_view data, std::size_t headLength) {
    line.reserve(data.size() * worstCasePerCharacter(headLength));
    if (data.empty()) return;
    char* p = line.cursor();
    // The first octet cannot wrap (nothing is written yet unless the head alone is too wide)
    // and has no blank in front; every later one is a blank and two digits.
    std::size_t written = 0;
    if (headLength > kWrapColumn) p = putWrap(p, headLength);
    p = putHexOctet(p, static_cast<std::uint8_t>(data[0]));
    written += 2;
    for (std::size_t i = 1; i < data.size(); ++i) {
        if (written + headLength > kWrapColumn) {
            p = putWrap(p, headLength);
            written = 0;
        }
        *p++ = ' ';
        p = putHexOctet(p, static_cast<std::uint8_t>(data[i]));
        written += 3;
    }
    line.advanceTo(p);
}

// printableRun: how many characters at the start of text are no control codes.
std::size_t printableRun(std::string_view text) {
    // Eight characters at a time while none of them is below 32 (a word has a byte below
    // n exactly when (word - n * ones) & ~word & high bits is not zero, for n up to 128).
    constexpr std::size_t kWordSize = sizeof(std::uint64_t);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t run = 0;
    while (run + kWordSize <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.substr(run, kWordSize).data(), kWordSize);
        if (((word - kOnes * kFirstPrintable) & ~word & kHighBits) != 0) break;
        run += kWordSize;
    }
    while (run < text.size() && static_cast<std::uint8_t>(text[run]) >= kFirstPrintable) ++run;
    return run;
}

void appendTextData(LineBuffer& line, std::string_view data, std::size_t headLength) {
    line.reserve(data.size() * worstCasePerCharacter(headLength));
    char* p = line.cursor();
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < data.size()) {
        if (written + headLength > kWrapColumn) {
            p = putWrap(p, headLength);
            written = 0;
        }
        const char c = data[i];
        if (const char* name = controlCodeName(static_cast<std::uint8_t>(c))) {
            const std::size_t length = std::strlen(name);
            std::memcpy(p, name, length);
            p += length;
            written += length;
            ++i;
            continue;
        }
        // Ordinary characters up to the next control code or the next wrap go in one piece.
        // (Right after a wrap of a head wider than the line, one character goes on each line.)
        const std::size_t room =
            written + headLength <= kWrapColumn ? kWrapColumn + 1 - headLength - written : std::size_t{1};
        const std::size_t run = printableRun(data.substr(i, std::min(room, data.size() - i)));
        std::memcpy(p, data.data() + i, run);
        p += run;
        written += run;
        i += run;
    }
    line.advanceTo(p);
}

}  // namespace

const char* controlCodeName(std::uint8_t code) {
    return code < kControlCodeNames.size() ? kControlCodeNames[code].data() : nullptr;
}

void DChannelEngine::writeTraceLine(std::string_view line) {
    if (TraceStartTick == 0) {
        // The tick count 0 cannot mark "started", so a run that begins at tick 0 notes 1.
        const std::uint32_t now = clock_->tickCount();
        TraceStartTick = now != 0 ? now : 1;
        files_->removeFile(TracePath);
    }
    if (files_->fileSize(TracePath) > kTraceRestartSize) files_->removeFile(TracePath);
    if (files_->appendLine(TracePath, line) != AppendResult::Written) return;
    TraceWritten = 1;
    TraceDirectionChar = ' ';
}

// writeTraceData: TraceWrite for data already measured.
void DChannelEngine::writeTraceData(std::uint32_t controller, std::string_view bytes, bool hexadecimal, int indent,
                                    const char* label) {
    LineBuffer& line = traceLine_;
    line.clear();
    std::size_t headLength = appendHead(line, *this, controller, indent);
    line.append(TraceDirectionChar);
    ++headLength;
    if (label != nullptr) {
        // A label can carry a line feed that came from the line; the file was written in text mode.
        const std::string_view labelText(label);
        if (labelText.find('\n') == std::string_view::npos) {
            line.append(labelText);
        } else {
            std::string withLineEnds;
            appendTextMode(withLineEnds, labelText);
            line.append(withLineEnds);
        }
        line.append(' ');
        headLength += labelText.size() + 1;
    }
    if (hexadecimal) appendHexData(line, bytes, headLength);
    else appendTextData(line, bytes, headLength);
    line.append(kLineEnd);
    writeTraceLine(line.view());
}

void DChannelEngine::SetTraceDirection(std::uint8_t directionByte) {
    FrameDirectionFlag = frameDirectionFlagFor(directionByte);
    TraceDirectionChar = traceDirectionCharFor(directionByte);
}

void DChannelEngine::TraceWrite(std::uint32_t controller, const void* data, int length, bool hexadecimal, int indent,
                const char* label) {
    if (TraceOption == 0) return;
    std::string_view bytes;
    if (data != nullptr) {
        const char* text = static_cast<const char*>(data);
        bytes = length == kTextUpToZero ? std::string_view(text)
                                        : std::string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    writeTraceData(controller, bytes, hexadecimal, indent, label);
}

void DChannelEngine::TraceMessageHeader(std::uint32_t controller, std::uint8_t tei, std::uint32_t callRef,
                                        const char* name) {
    if (TraceOption == 0) return;
    std::string& text = traceText_;
    text.assign(name);
    text += " TEI=";
    appendHexOctet(text, tei);
    text += " CallRef=";
    // "%02X": at least two digits; the decoder's call references are at most 0x7F.
    if (callRef <= 0xFF) {
        appendHexOctet(text, static_cast<std::uint8_t>(callRef));
    } else {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(callRef));
        text += digits;
    }
    // The composed text holds no zero: all of it is the text up to its zero.
    writeTraceData(controller, text, false, kHeaderIndent, nullptr);
}

void DChannelEngine::TraceElementText(std::uint32_t controller, const char* label, const char* text,
                                      std::uint8_t octet) {
    if (TraceOption == 0) return;
    std::string& line = traceText_;
    line.assign(label);
    line += "  ";
    if (text != nullptr) {
        line += text;
    } else {
        appendHexOctet(line, octet);
    }
    writeTraceData(controller, line, false, kElementIndent, nullptr);
}

void DChannelEngine::TraceElementHex(std::uint32_t controller, const char* label, const std::uint8_t* data, int length) {
    TraceWrite(controller, data, length, true, 3, label);
}

}  // namespace linovex
