#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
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

// parseArguments: reads argv into options; false with a message in error when they are wrong.
// --help or --version end the reading with that flag set.
bool parseArguments(const std::vector<std::string>& args, ReplayOptions& options, std::string& error);

// parseStartTime: "YYYY-MM-DD HH:MM:SS" into time (weekday computed); false when malformed.
bool parseStartTime(const std::string& text, LocalTime& time);

// FrameReplay: one replay through the monitor's own frame intake, on a simulated clock. The
// engine's receiveFrame takes each frame; the monitor's capture listener writes --capture;
// the replay's listener turns status lines, sounds and the premium-rate alarm (presented
// again after every frame, as after every trace indication of the driver) into event lines.
// TRACE.TXT and LINOVEX.TXT go into the folder, which is created when missing.
class FrameReplay {
public:
    // The event lines go to events, what goes wrong to errors.
    FrameReplay(const ReplayOptions& options, std::FILE* events, std::FILE* errors);
    ~FrameReplay();
    FrameReplay(const FrameReplay&) = delete;
    FrameReplay& operator=(const FrameReplay&) = delete;

    // start: creates the folder, opens the capture and starts the monitor (every call record
    // free). kExitOk, else kExitOutput with the reason said on errors; nothing is replayed then.
    // The capture goes to a numbered sibling of --capture FILE ("FILE-1.pcap", ...) when FILE
    // is no capture of ours or its last frame is later than the replay's first; that is said
    // on errors with the name.
    int start();
    // frame: replays one frame. Frames of controllers outside 1 to 8 are passed over
    // entirely: they do not even move the clock.
    void frame(const FrameRecord& frame);
    // finish: the drain, then the outputs closed. Returns kExitOutput when the capture,
    // TRACE.TXT, LINOVEX.TXT or the event lines could not be written, kExitInput when no frame
    // of controllers 1 to 8 came, else kExitOk; said on errors.
    int finish();

private:
    class Run;

    // sayWhereTheCaptureGoes: once, on errors, the capture the frames go to when it is not
    // the one asked for, and why.
    void sayWhereTheCaptureGoes();

    const ReplayOptions& options_;
    std::FILE* events_;
    std::FILE* errors_;
    std::unique_ptr<Run> run_;
    std::size_t usable_ = 0;
    bool captureSaid_ = false;
};

}  // namespace linovex::decode
