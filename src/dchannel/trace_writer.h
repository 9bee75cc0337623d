#pragma once
#include <cstdint>

namespace linovex {

// State of the trace file TRACE.TXT (user-interface thread only).
inline std::uint32_t TraceStartTick = 0;  // tick of the run's first trace write; 0: the next write starts the file anew
inline std::uint8_t TraceWritten = 0;     // set whenever the trace file was opened for writing
inline char TraceDirectionChar = ' ';     // '<' or '>' for the frame just received, printed once, then blank
inline int FrameDirectionFlag = -1;       // 1 when the frame was sent by this side, else 0

// The trace file stays below about this size: a write that finds it larger starts it anew.
inline constexpr std::uint64_t kTraceRestartSize = 300000;

// Direction bytes of the driver's D-channel trace.
inline constexpr std::uint8_t kDirectionFromNetwork = 4;
inline constexpr std::uint8_t kDirectionFromUser = 8;

// SetTraceDirection: what the direction byte of a trace indication means for the frame that
// follows: FrameDirectionFlag 1 for byte 8 (sent by this side), else 0; TraceDirectionChar
// '>' for byte 4 (from the network), else '<'. Called by the CAPI layer before each frame.
void SetTraceDirection(std::uint8_t directionByte);

// TraceWrite: appends one line to the trace file while TraceOption is on. The line is the
// head (indent 0: date, time and controller; indent n > 0: n - 1 times three blanks), the
// direction character, the label and a blank when label is given, then the data: length
// octets in hexadecimal, or, when hexadecimal is false, a text (length -1: up to its zero)
// with the control codes 0 to 31 named. Data lines wrap after 75 characters. The first
// write of a run and a write that finds the file above 300000 bytes start the file anew.
// A file that cannot be opened loses the line silently.
void TraceWrite(std::uint32_t controller, const void* data, int length, bool hexadecimal, int indent,
                const char* label);

// TraceMessageHeader: the message name line, "name TEI=xx CallRef=xx" at indent 2.
void TraceMessageHeader(std::uint32_t controller, std::uint8_t tei, std::uint32_t callRef, const char* name);

// TraceElementText: an element line at indent 3, "label  text", or "label  xx" with octet
// in hexadecimal when text is nullptr.
void TraceElementText(std::uint32_t controller, const char* label, const char* text, std::uint8_t octet);

// TraceElementHex: an element line at indent 3: label, a blank and length octets in
// hexadecimal (the label alone when length is 0).
void TraceElementHex(std::uint32_t controller, const char* label, const std::uint8_t* data, int length);

// controlCodeName: the trace's name of a control code 0 to 31 ("-NUL-" .. "-US-"), or
// nullptr for any other code.
const char* controlCodeName(std::uint8_t code);

}  // namespace linovex
