#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "dchannel/frames_file.h"
#include "util/clock.h"

namespace linovex::decode {

// Exit codes of linovex-decode.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInput = 1;   // the frames file cannot be read or holds no usable frame
inline constexpr int kExitUsage = 2;   // wrong arguments
inline constexpr int kExitOutput = 3;  // the folder, TRACE.TXT, LINOVEX.TXT or the event lines cannot be written

// ReplayOptions: what the command line of linovex-decode asks for.
struct ReplayOptions {
    std::string framesPath;
    std::string folder;             // program folder: TRACE.TXT, LINOVEX.TXT, LCR.INI, language files
    LocalTime start{2004, 1, 1, 0, 0, 0, 0, 4};
    int controllers = 1;
    std::optional<std::string> phoneBookFolder;
    std::uint32_t drainMs = 0;
    bool help = false;     // --help: print the usage and end
    bool version = false;  // --version: print the version and end
    bool startGiven = false;          // --start was given (a capture's replay otherwise starts at its first frame)
    std::string capturePath;          // --capture: the frames replayed also go to this pcap file
    std::uint32_t controller = 1;     // --controller: for frames of a capture that does not say
};

// usageText: the usage lines that --help prints.
const std::string& usageText();

// FrameSource: hands the replay its next frame; false at the end of the input.
using FrameSource = std::function<bool(FrameRecord& frame)>;

// parseArguments: reads argv into options; false with a message in error when they are wrong.
// --help or --version end the reading with that flag set.
bool parseArguments(const std::vector<std::string>& args, ReplayOptions& options, std::string& error);

// parseStartTime: "YYYY-MM-DD HH:MM:SS" into time (weekday computed); false when malformed.
bool parseStartTime(const std::string& text, LocalTime& time);

// runReplay: replays the frames of in through the decoding engine with a simulated clock,
// writing TRACE.TXT and LINOVEX.TXT into the folder (created when missing) and the event
// lines to events. Skipped lines are reported to errors with their line number (the first
// few) and in one closing line with their count. Returns the process exit code: kExitOutput
// when the folder or a file in it cannot be written, kExitInput when no frame of controllers
// 1 to 8 was read, else kExitOk.
int runReplay(const ReplayOptions& options, std::istream& in, std::FILE* events, std::FILE* errors);
// runReplay: the same for frames from any source (a frames file, a capture). With
// options.capturePath the frames of controllers 1 to 8 are written to that capture as well.
int runReplay(const ReplayOptions& options, const FrameSource& next, std::FILE* events, std::FILE* errors);

}  // namespace linovex::decode
