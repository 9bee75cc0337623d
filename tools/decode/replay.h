#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace linovex::decode {

// ReplayOptions: what the command line of linovex-decode asks for.
struct ReplayOptions {
    std::string framesPath;
    std::string folder;             // program folder: TRACE.TXT, LINOVEX.TXT, LCR.INI, language files
    LocalTime start{2004, 1, 1, 0, 0, 0, 0, 4};
    int controllers = 1;
    std::optional<std::string> phoneBookFolder;
    std::uint32_t drainMs = 0;
};

// parseArguments: reads argv into options; false with a message in error when they are wrong.
bool parseArguments(const std::vector<std::string>& args, ReplayOptions& options, std::string& error);

// parseStartTime: "YYYY-MM-DD HH:MM:SS" into time (weekday computed); false when malformed.
bool parseStartTime(const std::string& text, LocalTime& time);

// runReplay: replays the frames of in through the decoding engine with a simulated clock,
// writing TRACE.TXT and LINOVEX.TXT into the folder and the event lines to events; malformed
// lines are reported to errors with their line number. Returns the process exit code.
int runReplay(const ReplayOptions& options, std::istream& in, std::FILE* events, std::FILE* errors);

}  // namespace linovex::decode
