#include "replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "capture/pcap_writer.h"
#include "app/runtime/replay_schedule.h"
#include "dchannel/engine.h"
#include "dchannel/frames_file.h"
#include "lang/lang_store.h"
#include "phonebook/phone_book.h"
#include "util/command_line.h"
#include "util/files.h"
#include "util/process_values.h"
#include "util/text.h"

namespace linovex::decode {

namespace {

constexpr int kMaxControllers = 8;
// Skipped lines reported one by one; the closing line counts them all.
constexpr std::size_t kShownSkippedLines = 10;

// ReplayServices: the monitor's surroundings during a replay: sounds and status lines become
// event lines, and the trace and the log stay open between lines. The bytes are those of the
// per-line writes, since nothing else touches the files while the replay runs and the sizes
// are counted as they grow.
class ReplayServices final : public FilePort, public EngineListener {
public:
    ReplayServices(Clock& clock, std::FILE* events) : clock_(clock), events_(events) {}
    ~ReplayServices() override {
        flushEvents();
        closeFiles();
    }
    ReplayServices(const ReplayServices&) = delete;
    ReplayServices& operator=(const ReplayServices&) = delete;

    unsigned interests() const override { return kOtherEvents; }
    void soundRequested(const char* fileName) override { event("SOUND", fileName); }
    void statusWritten(std::string_view text) override { event("STATUS", text); }

    std::uint64_t fileSize(const std::string& path) override {
        if (OpenFile* file = find(path)) return file->size;
        return diskFiles().fileSize(path);
    }
    void removeFile(const std::string& path) override {
        if (OpenFile* file = find(path)) closeFile(*file, false);
        diskFiles().removeFile(path);
    }
    AppendResult appendLine(const std::string& path, std::string_view bytes) override {
        OpenFile* file = find(path);
        if (file == nullptr) file = open(path);
        if (file == nullptr) {
            noteFailure(path);
            return AppendResult::NotOpened;
        }
        file->size += bytes.size();
        if (bytes.size() > kFileBufferSize - file->pendingSize) flush(*file);
        if (bytes.size() > kFileBufferSize) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file->stream) != bytes.size()) noteFailure(path);
            return AppendResult::Written;
        }
        std::memcpy(file->pending.data() + file->pendingSize, bytes.data(), bytes.size());
        file->pendingSize += bytes.size();
        return AppendResult::Written;
    }

    // event: one line "<seconds.milliseconds> <kind> <text>" of replay time.
    void event(std::string_view kind, std::string_view text) {
        const std::uint32_t ms = clock_.tickCount();
        std::array<char, kSecondsTextSize> seconds{};
        const std::to_chars_result end = std::to_chars(seconds.data(), seconds.data() + seconds.size(), ms / 1000);
        pendingEvents_.append(seconds.data(), end.ptr);
        pendingEvents_ += '.';
        pendingEvents_ += static_cast<char>('0' + ms / 100 % 10);
        pendingEvents_ += static_cast<char>('0' + ms / 10 % 10);
        pendingEvents_ += static_cast<char>('0' + ms % 10);
        pendingEvents_ += ' ';
        pendingEvents_ += kind;
        pendingEvents_ += ' ';
        pendingEvents_ += text;
        pendingEvents_ += '\n';
        if (pendingEvents_.size() >= kFileBufferSize) flushEvents();
    }
    // flushEvents: hands the event lines gathered so far to the events stream.
    void flushEvents() {
        std::fwrite(pendingEvents_.data(), 1, pendingEvents_.size(), events_);
        pendingEvents_.clear();
    }
    // closeFiles: writes what is pending and closes the trace and the log.
    void closeFiles() {
        for (auto& file : files_) closeFile(file);
    }
    // failedPath: the first file that could not be opened or written, empty when none.
    const std::string& failedPath() const { return failedPath_; }

private:
    struct OpenFile {
        std::string path;
        std::FILE* stream = nullptr;
        std::uint64_t size = 0;
        // Written in large pieces; the bytes stay those of the single lines.
        std::vector<char> pending = std::vector<char>(kFileBufferSize);
        std::size_t pendingSize = 0;
    };
    static constexpr std::size_t kFileBufferSize = 1 << 16;
    static constexpr std::size_t kSecondsTextSize = 16;  // any 32-bit number

    OpenFile* find(const std::string& path) {
        for (auto& file : files_) {
            if (file.stream != nullptr && file.path == path) return &file;
        }
        return nullptr;
    }
    OpenFile* open(const std::string& path) {
        for (auto& file : files_) {
            if (file.stream != nullptr) continue;
            // As the monitor does: never wait on a FIFO, never write into a device.
            const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
            struct stat st{};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0) ::close(fd);
                return nullptr;
            }
            file.stream = ::fdopen(fd, "ab");
            if (file.stream == nullptr) {
                ::close(fd);
                return nullptr;
            }
            file.path = path;
            file.size = static_cast<std::uint64_t>(st.st_size);
            file.pendingSize = 0;
            return &file;
        }
        return nullptr;
    }
    void flush(OpenFile& file) {
        if (std::fwrite(file.pending.data(), 1, file.pendingSize, file.stream) != file.pendingSize) {
            noteFailure(file.path);
        }
        file.pendingSize = 0;
    }
    // closeFile: closes the file, writing what is pending unless the file is about to go.
    void closeFile(OpenFile& file, bool keepPending = true) {
        if (file.stream == nullptr) return;
        if (keepPending) flush(file);
        if (std::fclose(file.stream) != 0 && keepPending) noteFailure(file.path);
        file.stream = nullptr;
        file.size = 0;
        file.pendingSize = 0;
    }
    void noteFailure(const std::string& path) {
        if (failedPath_.empty()) failedPath_ = path;
    }

    Clock& clock_;
    std::FILE* events_;
    std::string pendingEvents_;  // event lines, written in large pieces
    std::array<OpenFile, 2> files_{};  // the trace and the call log
    std::string failedPath_;
};

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// parseControllerNumber: a controller number 1 to 8 in decimal digits.
bool parseControllerNumber(const std::string& text, std::uint32_t& controller) {
    const long n = parseLeadingInt(text);
    if (text.find_first_not_of("0123456789") != std::string::npos || n < 1 || n > kMaxControllers) return false;
    controller = static_cast<std::uint32_t>(n);
    return true;
}

// Replay: the monitor after its start, driven by the frames' times.
class Replay {
public:
    Replay(const ReplayOptions& options, std::FILE* events, capture::PcapWriter* capture)
        : clock_(options.start, 0), services_(clock_, events), engine_(clock_), capture_(capture) {
        setCurrentClock(&clock_);
        setUpEngine(options);
        engine_.setFiles(services_);
        engine_.events().subscribe(services_);
    }
    ~Replay() {
        engine_.events().unsubscribe(services_);
        setCurrentClock(nullptr);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // start: the main window's set-up, then CapiStart: every call record free.
    void start() { schedule_.start(); }

    void frame(FrameRecord& frame) {
        // Frames of other controller numbers are passed over entirely: they do not even move the clock.
        if (frame.controller < 1 || frame.controller > kMaxControllers) return;
        schedule_.beforeFrame(frame.timeMs);
        if (capture_ != nullptr) {
            capture_->write(frame.controller, traceDirectionByte(frame.direction), microsecondsSince1970(clock_),
                            frame.octets);
        }
        engine_.SetTraceDirection(traceDirectionByte(frame.direction));
        engine_.DecodeDChannelFrame(frame.controller, frame.octets.data(), static_cast<int>(frame.octets.size()));
        schedule_.afterFrame(frame.controller);
        if (engine_.PremiumAlarm != 0) {
            // The alarm presentation that follows every trace indication while it is pending.
            services_.event("STATUS", engine_.premiumAlarmText());
            services_.event("ALARM", engine_.PremiumMsn + " " + engine_.PremiumNumber);
        }
    }

    // finish: the drain's checks on the 1.4 s grid, then one more at the end of the replay.
    void finish(std::uint32_t drainMs) {
        schedule_.finish(drainMs);
        services_.flushEvents();
        services_.closeFiles();
    }
    // failedOutput: the first of TRACE.TXT and LINOVEX.TXT that could not be written, or "".
    const std::string& failedOutput() const { return services_.failedPath(); }

private:
    void setUpEngine(const ReplayOptions& options);

    ManualClock clock_;
    ReplayServices services_;
    DChannelEngine engine_;
    capture::PcapWriter* capture_;
    ReplaySchedule schedule_{engine_, clock_};
};

// setUpEngine: the monitor as the replay runs it: log, trace and sounds on, the clock
// setting off (no clock setter).
void Replay::setUpEngine(const ReplayOptions& options) {
    engine_.ProgramFolder = withSlash(options.folder);
    engine_.LogPath = engine_.ProgramFolder + "LINOVEX.TXT";
    engine_.TracePath = engine_.ProgramFolder + "TRACE.TXT";
    engine_.SoundOption = 1;
    engine_.LogOption = 1;
    engine_.TraceOption = 1;
    engine_.ClockOption = 0;
    engine_.ControllerCount = options.controllers;
    LS_init(engine_.ProgramFolder.c_str(), "LX", nullptr, true);
    if (options.phoneBookFolder) {
        engine_.PhoneBookFolder = withSlash(*options.phoneBookFolder);
        engine_.PhoneBookActive = 1;
        std::uint16_t date = 0;
        std::uint16_t time = 0;
        engine_.PhoneBook = NRLISTRead(engine_.PhoneBookFolder.c_str(), engine_.PhoneBookFolder.c_str(),
                                       engine_.PhoneBook, &date, &time);
    }
}

}  // namespace

bool parseStartTime(const std::string& text, LocalTime& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) !=
        6) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || year < 1970) {
        return false;
    }
    time = epochSecondsToCivil(civilToEpochSeconds(year, month, day, hour, minute, second));
    return time.day == day;
}

namespace {

using Row = cli::Option<ReplayOptions>;

// The options of linovex-decode, in the order of its usage text.
const Row kOptions[] = {
    {{"--folder", "DIR", "the program folder: TRACE.TXT and LINOVEX.TXT are written there (needed)"},
     [](ReplayOptions& o, const std::string& v, std::string&) {
         o.folder = v;
         return true;
     }},
    {{"--start", "TIME", "local time of the first frame (default 2004-01-01 00:00:00; a capture's own first time)"},
     [](ReplayOptions& o, const std::string& v, std::string& e) {
         if (!parseStartTime(v, o.start)) return e = "bad --start \"" + v + "\" (YYYY-MM-DD HH:MM:SS expected)", false;
         o.startGiven = true;
         return true;
     }},
    {{"--controllers", "N", "controllers of the registration, 1 to 8 (default 1)"},
     [](ReplayOptions& o, const std::string& v, std::string& e) {
         std::uint32_t n = 0;
         if (!parseControllerNumber(v, n)) return e = "bad --controllers \"" + v + "\" (1 to 8 expected)", false;
         o.controllers = static_cast<int>(n);
         return true;
     }},
    {{"--phonebook", "DIR", "look names up in DIR/telbook.dat"},
     [](ReplayOptions& o, const std::string& v, std::string&) {
         o.phoneBookFolder = v;
         return true;
     }},
    {{"--drain", "SECONDS", "keep the clock running that long after the last frame"},
     [](ReplayOptions& o, const std::string& v, std::string& e) {
         if (!parseDecimalSeconds(v, o.drainMs)) return e = "bad --drain \"" + v + "\" (seconds expected)", false;
         return true;
     }},
    {{"--capture", "FILE", "also write the frames replayed to FILE, a pcap capture (Wireshark)"},
     [](ReplayOptions& o, const std::string& v, std::string&) {
         o.capturePath = v;
         return true;
     }},
    {{"--controller", "N", "the controller of a capture's frames that do not say (default 1)"},
     [](ReplayOptions& o, const std::string& v, std::string& e) {
         if (!parseControllerNumber(v, o.controller)) {
             return e = "bad --controller \"" + v + "\" (1 to 8 expected)", false;
         }
         return true;
     }},
    {{"--help", "", "this text", true, "-h"},
     [](ReplayOptions& o, const std::string&, std::string&) { return o.help = true; }},
    {{"--version", "", "the version of linovex-decode", true},
     [](ReplayOptions& o, const std::string&, std::string&) { return o.version = true; }},
};

}  // namespace

const std::string& usageText() {
    static const std::string text = cli::usageText(
        "usage: linovex-decode FRAMES --folder DIR [--start \"YYYY-MM-DD HH:MM:SS\"] [--controllers N]\n"
        "                      [--phonebook DIR] [--drain SECONDS] [--capture FILE] [--controller N]\n"
        "       linovex-decode --help | --version\n"
        "Replays the D-channel frames of FRAMES, a frames file (\"<time> <controller> <N|U|-> <hex\n"
        "octets>\" per line) or a pcap/pcapng capture of LAPD frames (told by its content), and writes\n"
        "TRACE.TXT and LINOVEX.TXT into DIR (also the folder of LCR.INI and the language files); the\n"
        "status lines, sounds and alarms go to standard output.\n",
        cli::rowsOf<ReplayOptions>(kOptions),
        "Exit status: 0 done; 1 FRAMES cannot be read or holds no usable frame; 2 wrong arguments or\n"
        "a capture of other frames than LAPD; 3 DIR, TRACE.TXT, LINOVEX.TXT, the capture or standard\n"
        "output cannot be written. Skipped lines are reported on standard error.\n");
    return text;
}

bool parseArguments(const std::vector<std::string>& args, ReplayOptions& options, std::string& error) {
    std::vector<std::string> operands;
    if (!cli::parseArguments<ReplayOptions>(args, kOptions, options, operands, error)) return false;
    if (options.help || options.version) return true;
    if (operands.size() > 1) {
        error = "more than one frames file";
        return false;
    }
    if (operands.empty() || options.folder.empty()) {
        error = "a frames file and --folder DIR are needed";
        return false;
    }
    options.framesPath = operands.front();
    return true;
}

namespace {

// prepareFolder: creates the output folder when missing; false with a message on errors when
// it cannot be written into.
bool prepareFolder(const std::string& folder, std::FILE* errors) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && !std::filesystem::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec && ::access(folder.c_str(), W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
    if (!ec) return true;
    std::fprintf(errors, "linovex-decode: cannot write into the folder %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
}

}  // namespace

int runReplay(const ReplayOptions& options, std::istream& in, std::FILE* events, std::FILE* errors) {
    std::size_t skipped = 0;
    FramesFileReader reader(in, [&](std::size_t line, const std::string& message) {
        if (++skipped > kShownSkippedLines) return;
        std::fprintf(errors, "linovex-decode: %s:%zu: %s; line skipped\n", options.framesPath.c_str(), line,
                     message.c_str());
    });
    FramesLineKind kind = FramesLineKind::Blank;
    std::string directive;
    const FrameSource next = [&](FrameRecord& frame) {
        while (reader.next(kind, frame, directive)) {
            if (kind == FramesLineKind::Frame) return true;
        }
        return false;
    };
    const int status = runReplay(options, next, events, errors);
    if (skipped > 0) {
        std::fprintf(errors, "linovex-decode: %s: %zu of %zu lines skipped", options.framesPath.c_str(), skipped,
                     reader.lineNumber());
        if (skipped > kShownSkippedLines) std::fprintf(errors, " (the first %zu shown above)", kShownSkippedLines);
        std::fputc('\n', errors);
    }
    return status;
}

int runReplay(const ReplayOptions& options, const FrameSource& next, std::FILE* events, std::FILE* errors) {
    if (!prepareFolder(options.folder, errors)) return kExitOutput;
    std::unique_ptr<capture::PcapWriter> capture;
    if (!options.capturePath.empty()) {
        std::string error;
        // Gathered in large pieces: nobody reads the capture while a replay writes it.
        capture = capture::PcapWriter::open(options.capturePath, false, error);
        if (capture == nullptr) {
            std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
            return kExitOutput;
        }
    }
    Replay replay(options, events, capture.get());
    replay.start();
    FrameRecord frame;
    std::size_t usable = 0;
    while (next(frame)) {
        if (frame.controller >= 1 && frame.controller <= kMaxControllers) ++usable;
        replay.frame(frame);
    }
    replay.finish(options.drainMs);
    const bool eventsWritten = std::fflush(events) == 0 && std::ferror(events) == 0;
    if (capture != nullptr && !capture->flush()) {
        std::fprintf(errors, "linovex-decode: %s\n", capture->error().c_str());
        return kExitOutput;
    }
    if (!replay.failedOutput().empty()) {
        std::fprintf(errors, "linovex-decode: cannot write %s\n", replay.failedOutput().c_str());
        return kExitOutput;
    }
    if (!eventsWritten) {
        std::fprintf(errors, "linovex-decode: cannot write the event lines to standard output\n");
        return kExitOutput;
    }
    if (usable == 0) {
        std::fprintf(errors, "linovex-decode: %s: no frame of controllers 1 to %d; nothing replayed\n",
                     options.framesPath.c_str(), kMaxControllers);
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace linovex::decode
