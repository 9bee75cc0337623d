#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace linovex {

// Bounds of a frame record, whatever file it comes from (frames file or capture).
inline constexpr std::size_t kMaxFrameOctets = 1024;
inline constexpr std::uint32_t kMaxTimeSeconds = 4000000;  // keeps milliseconds inside 32 bits

// One D-channel frame of a frames file: "<time> <controller> <dir> <hex octets...>".
struct FrameRecord {
    std::uint32_t timeMs = 0;           // time since the start, in milliseconds
    std::uint32_t controller = 0;       // as written (1 to 8 are real controllers; others are kept for the caller to drop)
    char direction = '-';               // 'N' from the network, 'U' from this side, '-' unknown
    std::vector<std::uint8_t> octets;   // from the LAPD address field on
};

// parseDecimalSeconds: seconds in decimal with up to 3 decimals ("12", "12.5", "12.345"), at
// most kMaxTimeSeconds, into milliseconds; false for anything else.
bool parseDecimalSeconds(std::string_view text, std::uint32_t& ms);

// traceDirectionByte: the direction byte of the driver's trace for a direction letter
// ('N' 4, 'U' 8, anything else 0).
std::uint8_t traceDirectionByte(char direction);

// What one line of a frames file holds.
enum class FramesLineKind { Blank, Frame, Directive, Error };

// parseFramesLine: reads one line (without its line end). A frame fills frame; a line
// beginning with '@' is a directive whose text (without '@', trimmed) goes to text; an
// error puts a message into text. Comments ('#') and blank lines are Blank.
FramesLineKind parseFramesLine(std::string_view line, FrameRecord& frame, std::string& text);

// FramesFileReader: reads a frames file line by line. A malformed line, a line longer than
// kMaxLineChars, or a frame whose time lies before the previous frame's, is reported to
// onError with its line number and skipped; reading goes on. Memory stays bounded whatever
// the input holds.
class FramesFileReader {
public:
    // The longest line kept: a frame of the most octets a line may carry (1024, three
    // characters each) with its time, controller and direction stays well below it.
    static constexpr std::size_t kMaxLineChars = 4096;

    using ErrorHandler = std::function<void(std::size_t lineNumber, const std::string& message)>;
    FramesFileReader(std::istream& in, ErrorHandler onError);
    // next: the next frame or directive; false at the end of the input.
    // kind is Frame or Directive; for a directive, directive holds its text.
    bool next(FramesLineKind& kind, FrameRecord& frame, std::string& directive);
    std::size_t lineNumber() const { return lineNumber_; }

private:
    // The input is read in pieces of this size rather than line by line.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 16;

    enum class LineRead { Line, TooLong, End };
    // readLine: the next line without its line end; TooLong (line not kept) for a line
    // longer than kMaxLineChars, whose rest is passed over; End at the end of the input.
    LineRead readLine(std::string_view& line);
    // fillChunk: reads the next piece of the input; false when nothing is left.
    bool fillChunk();

    std::istream& in_;
    ErrorHandler onError_;
    std::size_t lineNumber_ = 0;
    std::uint32_t lastTimeMs_ = 0;
    std::vector<char> chunk_;
    std::size_t chunkPos_ = 0;
    std::size_t chunkFilled_ = 0;
    std::string line_;   // a line that ran over the end of a piece (at most kMaxLineChars)
    std::string text_;   // error message or directive of the line just read
};

}  // namespace linovex
