#include "dchannel/trace_writer.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dchannel/monitor_services.h"
#include "dchannel/text_mode.h"
#include "util/clock.h"
#include "util/process_values.h"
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
constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr int kTextUpToZero = -1;

// The line is assembled here and reaches the file in one piece.
std::string& lineBuffer() {
    static std::string line = [] {
        std::string s;
        s.reserve(512);
        return s;
    }();
    return line;
}

std::size_t appendHead(std::string& line, std::uint32_t controller, int indent) {
    if (indent == 0) {
        char date[kDateHeadLength];
        TIME_GetAktDateString(date, true);
        line += date;
        line += ' ';
        line += ControllerCount == 1 ? ' ' : static_cast<char>('0' + controller % 10);
        return std::strlen(date) + 2;
    }
    const std::size_t blanks = indent > 0 ? static_cast<std::size_t>((indent - 1) * kIndentWidth) : 0;
    line.append(blanks, ' ');
    return blanks;
}

void appendWrap(std::string& line, std::size_t headLength) {
    line += kLineEnd;
    line.append(headLength - 1, ' ');
}

void appendHexData(std::string& line, std::string_view data, std::size_t headLength) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (written + headLength > kWrapColumn) {
            appendWrap(line, headLength);
            written = 0;
        }
        const auto octet = static_cast<std::uint8_t>(data[i]);
        if (i != 0) {
            line += ' ';
            ++written;
        }
        line += kHexDigits[octet >> 4];
        line += kHexDigits[octet & 0x0F];
        written += 2;
    }
}

void appendTextData(std::string& line, std::string_view data, std::size_t headLength) {
    std::size_t written = 0;
    for (const char c : data) {
        if (written + headLength > kWrapColumn) {
            appendWrap(line, headLength);
            written = 0;
        }
        if (const char* name = controlCodeName(static_cast<std::uint8_t>(c))) {
            const std::string_view text(name);
            line += text;
            written += text.size();
        } else {
            line += c;
            ++written;
        }
    }
}

void writeTraceLine(const std::string& line) {
    MonitorServices& services = monitorServices();
    if (TraceStartTick == 0) {
        // The tick count 0 cannot mark "started", so a run that begins at tick 0 notes 1.
        const std::uint32_t now = currentClock().tickCount();
        TraceStartTick = now != 0 ? now : 1;
        services.removeFile(TracePath);
    }
    if (services.fileSize(TracePath) > kTraceRestartSize) services.removeFile(TracePath);
    if (!services.appendLine(TracePath, line)) return;
    TraceWritten = 1;
    TraceDirectionChar = ' ';
}

}  // namespace

const char* controlCodeName(std::uint8_t code) {
    return code < kControlCodeNames.size() ? kControlCodeNames[code].data() : nullptr;
}

void SetTraceDirection(std::uint8_t directionByte) {
    FrameDirectionFlag = directionByte == kDirectionFromUser ? 1 : 0;
    TraceDirectionChar = directionByte == kDirectionFromNetwork ? '>' : '<';
}

void TraceWrite(std::uint32_t controller, const void* data, int length, bool hexadecimal, int indent,
                const char* label) {
    if (TraceOption == 0) return;
    std::string_view bytes;
    if (data != nullptr) {
        const char* text = static_cast<const char*>(data);
        bytes = length == kTextUpToZero ? std::string_view(text)
                                        : std::string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    std::string& line = lineBuffer();
    line.clear();
    std::size_t headLength = appendHead(line, controller, indent);
    line += TraceDirectionChar;
    ++headLength;
    if (label != nullptr) {
        const std::string_view labelText(label);
        // A label can carry a line feed that came from the line.
        appendTextMode(line, labelText);
        line += ' ';
        headLength += labelText.size() + 1;
    }
    if (hexadecimal) appendHexData(line, bytes, headLength);
    else appendTextData(line, bytes, headLength);
    line += kLineEnd;
    writeTraceLine(line);
}

void TraceMessageHeader(std::uint32_t controller, std::uint8_t tei, std::uint32_t callRef, const char* name) {
    if (TraceOption == 0) return;
    std::string text(name);
    text += " TEI=";
    text += kHexDigits[tei >> 4];
    text += kHexDigits[tei & 0x0F];
    text += " CallRef=";
    // "%02X": at least two digits; a call reference is at most 0x7F.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(callRef));
    text += digits;
    TraceWrite(controller, text.c_str(), kTextUpToZero, false, 2, nullptr);
}

void TraceElementText(std::uint32_t controller, const char* label, const char* text, std::uint8_t octet) {
    if (TraceOption == 0) return;
    std::string line(label);
    line += "  ";
    if (text != nullptr) {
        line += text;
    } else {
        line += kHexDigits[octet >> 4];
        line += kHexDigits[octet & 0x0F];
    }
    TraceWrite(controller, line.c_str(), kTextUpToZero, false, 3, nullptr);
}

void TraceElementHex(std::uint32_t controller, const char* label, const std::uint8_t* data, int length) {
    TraceWrite(controller, data, length, true, 3, label);
}

}  // namespace linovex
