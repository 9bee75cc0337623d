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
#include <memory>

#include "app/runtime/monitor_capture.h"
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

// ReplayFiles: the trace and the call log of a replay, kept open between lines and written
// in large pieces. The bytes are those of the monitor's per-line writes, since nothing else
// touches the files while the replay runs and their sizes are counted as they grow.
class ReplayFiles final : public FilePort {
public:
    ReplayFiles() = default;
    ~ReplayFiles() override { closeFiles(); }
    ReplayFiles(const ReplayFiles&) = delete;
    ReplayFiles& operator=(const ReplayFiles&) = delete;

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
            if (!writeAll(file->fd, bytes)) noteFailure(path);
            return AppendResult::Written;
        }
        std::memcpy(file->pending.get() + file->pendingSize, bytes.data(), bytes.size());
        file->pendingSize += bytes.size();
        return AppendResult::Written;
    }

    // closeFiles: writes what is pending and closes the trace and the log.
    void closeFiles() {
        for (auto& file : files_) closeFile(file);
    }
    // failedPath: the first file that could not be opened or written, empty when none.
    const std::string& failedPath() const { return failedPath_; }

private:
    static constexpr std::size_t kFileBufferSize = std::size_t{1} << 16;
    struct OpenFile {
        std::string path;
        int fd = -1;
        std::uint64_t size = 0;
        std::unique_ptr<char[]> pending = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
        std::size_t pendingSize = 0;
    };

    OpenFile* find(const std::string& path) {
        for (auto& file : files_) {
            if (file.fd >= 0 && samePath(file.path, path)) return &file;
        }
        return nullptr;
    }
    // samePath: a == that compares eight characters at a time: the engine names the trace
    // or the log twice for every line it writes, and the byte-wise compare showed.
    static bool samePath(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        constexpr std::size_t kWord = sizeof(std::uint64_t);
        std::size_t at = 0;
        for (; at + kWord <= a.size(); at += kWord) {
            if (word(a, at) != word(b, at)) return false;
        }
        // The last, partial word: the final eight characters again (paths are longer than that).
        if (at < a.size()) {
            if (a.size() < kWord) return a == b;
            return word(a, a.size() - kWord) == word(b, a.size() - kWord);
        }
        return true;
    }
    static std::uint64_t word(std::string_view text, std::size_t at) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + at, sizeof w);
        return w;
    }
    OpenFile* open(const std::string& path) {
        for (auto& file : files_) {
            if (file.fd >= 0) continue;
            // As the monitor does: never wait on a FIFO, never write into a device.
            const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
            struct stat st{};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0) ::close(fd);
                return nullptr;
            }
            file.fd = fd;
            file.path = path;
            file.size = static_cast<std::uint64_t>(st.st_size);
            file.pendingSize = 0;
            return &file;
        }
        return nullptr;
    }
    void flush(OpenFile& file) {
        if (!writeAll(file.fd, std::string_view(file.pending.get(), file.pendingSize))) noteFailure(file.path);
        file.pendingSize = 0;
    }
    // closeFile: closes the file, writing what is pending unless the file is about to go.
    void closeFile(OpenFile& file, bool keepPending = true) {
        if (file.fd < 0) return;
        if (keepPending) flush(file);
        if (::close(file.fd) != 0 && keepPending) noteFailure(file.path);
        file.fd = -1;
        file.size = 0;
        file.pendingSize = 0;
    }
    void noteFailure(const std::string& path) {
        if (failedPath_.empty()) failedPath_ = path;
    }

    std::array<OpenFile, 2> files_{};  // the trace and the call log
    std::string failedPath_;
};

// EventLines: what the monitor would show or play, as lines "<seconds.milliseconds> <kind>
// <text>" of replay time: STATUS for each status line, SOUND for each sound, and for each
// presentation of the premium-rate alarm its STATUS line and an ALARM line for its error beep.
// Gathered in large pieces and written past the stream's own buffer, which would only copy
// them once more.
class EventLines final : public EngineListener {
public:
    EventLines(Clock& clock, const DChannelEngine& engine, std::FILE* out)
        : clock_(clock), engine_(engine), out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}
    ~EventLines() override { flush(); }
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

    unsigned interests() const override { return kOtherEvents; }
    void statusWritten(std::string_view text) override { line("STATUS", text); }
    void soundRequested(const char* fileName) override { line("SOUND", fileName); }
    void premiumAlarm(AlarmChange change) override {
        // Presented after every frame while it is pending (the engine's repeatPremiumAlarm);
        // the frame that raises it is followed by such a repeat too, so raising adds nothing.
        if (change != AlarmChange::Repeated) return;
        line("STATUS", engine_.premiumAlarmText());
        line("ALARM", engine_.PremiumMsn, " ", engine_.PremiumNumber);
    }

    // flush: hands the lines gathered so far to the output.
    void flush() {
        if (used_ == 0) return;
        const std::string_view bytes(buffer_.get(), used_);
        used_ = 0;
        if (std::fflush(out_) != 0 || !writeAll(::fileno(out_), bytes)) failed_ = true;
    }
    // failed: some lines could not be written.
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
    static constexpr std::size_t kSecondsTextSize = 10;           // any 32-bit number
    static constexpr std::size_t kTimeTextSize = kSecondsTextSize + 5;  // '.', three digits, ' '

    void line(std::string_view kind, std::string_view text, std::string_view more = {}, std::string_view last = {}) {
        const std::size_t size = kTimeTextSize + kind.size() + 1 + text.size() + more.size() + last.size() + 1;
        if (size > kBufferSize - used_) flush();
        if (size > kBufferSize) {
            // No status line comes near this; should one ever, it goes out in its pieces.
            std::array<char, kTimeTextSize> time{};
            const std::size_t timeSize = putTime(time.data());
            for (const std::string_view piece : {std::string_view(time.data(), timeSize), kind, std::string_view(" "),
                                                 text, more, last, std::string_view("\n")}) {
                if (!writeAll(::fileno(out_), piece)) failed_ = true;
            }
            return;
        }
        char* out = buffer_.get() + used_;
        out += putTime(out);
        out = put(out, kind);
        *out++ = ' ';
        out = put(out, text);
        out = put(out, more);
        out = put(out, last);
        *out++ = '\n';
        used_ = static_cast<std::size_t>(out - buffer_.get());
    }
    // putTime: "<seconds>.<milliseconds> " of the replay clock at out; returns its length.
    std::size_t putTime(char* out) {
        const std::uint32_t ms = clock_.tickCount();
        const std::uint32_t seconds = ms / 1000;
        // Many lines fall into the same second.
        if (seconds != shownSeconds_ || secondsSize_ == 0) {
            shownSeconds_ = seconds;
            secondsSize_ = static_cast<std::size_t>(
                std::to_chars(secondsText_.data(), secondsText_.data() + secondsText_.size(), seconds).ptr -
                secondsText_.data());
        }
        std::memcpy(out, secondsText_.data(), kSecondsTextSize);  // only secondsSize_ of them count
        char* end = out + secondsSize_;
        const std::uint32_t fraction = ms % 1000;
        *end++ = '.';
        *end++ = static_cast<char>('0' + fraction / 100);
        *end++ = static_cast<char>('0' + fraction / 10 % 10);
        *end++ = static_cast<char>('0' + fraction % 10);
        *end++ = ' ';
        return static_cast<std::size_t>(end - out);
    }
    static char* put(char* out, std::string_view text) {
        if (text.empty()) return out;  // an empty view may have no data at all
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    Clock& clock_;
    const DChannelEngine& engine_;
    std::FILE* out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    std::uint32_t shownSeconds_ = 0;
    std::size_t secondsSize_ = 0;
    std::array<char, kSecondsTextSize> secondsText_{};
};

// An empty folder stays empty: adding '/' would turn a path relative to the current folder into
// one at the root.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// parseControllerNumber: a controller number 1 to 8 in decimal digits.
bool parseControllerNumber(const std::string& text, std::uint32_t& controller) {
    const long n = parseLeadingInt(text);
    // The digit test refuses text such as "3x" or "+3", whatever number its front gives; 0 and 9
    // fail the range. On false, controller keeps its old value.
    if (text.find_first_not_of("0123456789") != std::string::npos || n < 1 || n > kMaxControllers) return false;
    controller = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

// FrameReplay::Run: the monitor after its start, driven by the frames' times.
class FrameReplay::Run {
public:
    Run(const ReplayOptions& options, std::FILE* events)
        : clock_(options.start, 0), engine_(clock_), lines_(clock_, engine_, events),
          capture_([this](const std::string& error) {
              if (captureError_.empty()) captureError_ = error;
          }) {
        setUpEngine(options);
        engine_.setFiles(files_);
        engine_.events().subscribe(lines_);
    }
    ~Run() {
        engine_.events().unsubscribe(capture_);
        engine_.events().unsubscribe(lines_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // openCapture: the monitor's capture listener on path; false with a message in error.
    bool openCapture(const std::string& path, std::string& error) {
        // Gathered in large pieces: nobody reads the capture while a replay writes it. A
        // replay's times are those of its input, often earlier than a capture's end: frames
        // going backwards are never appended to it.
        if (!capture_.open(path, error, false, linovex::capture::PcapWriter::TimeOrder::Forward)) return false;
        engine_.events().subscribe(capture_);
        return true;
    }

    // start: the main window's set-up, then CapiStart: every call record free.
    void start() { schedule_.start(); }

    void frame(const FrameRecord& frame) {
        schedule_.beforeFrame(frame.timeMs);
        engine_.receiveFrame(frame.controller, traceDirectionByte(frame.direction), frame.octets);
        schedule_.afterFrame(frame.controller);
        // What the monitor does after every trace indication of the driver.
        engine_.repeatPremiumAlarm();
    }

    // finish: the drain's checks on the 1.4 s grid, then one more at the end of the replay.
    void finish(std::uint32_t drainMs) {
        schedule_.finish(drainMs);
        lines_.flush();
        files_.closeFiles();
        capture_.close();
    }
    // failedOutput: the first of TRACE.TXT and LINOVEX.TXT that could not be written, or "".
    const std::string& failedOutput() const { return files_.failedPath(); }
    // eventsFailed: some event lines could not be written.
    bool eventsFailed() const { return lines_.failed(); }
    // captureError: why the capture could not be written, or "".
    const std::string& captureError() const { return captureError_; }
    const MonitorCapture& capture() const { return capture_; }

private:
    void setUpEngine(const ReplayOptions& options);

    ManualClock clock_;
    ReplayFiles files_;
    DChannelEngine engine_;
    EventLines lines_;
    MonitorCapture capture_;
    std::string captureError_;
    ReplaySchedule schedule_{engine_, clock_};
};

// setUpEngine: the monitor as the replay runs it: log, trace and sounds on, the clock
// setting off (no clock setter).
void FrameReplay::Run::setUpEngine(const ReplayOptions& options) {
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

bool parseStartTime(const std::string& text, LocalTime& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Catches text behind the seconds: a complete time alone fills 6 fields, one more character
    // makes 7, and a cut-off time gives fewer. Only 6 passes.
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) !=
        6) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || year < 1970) {
        return false;
    }
    time = epochSecondsToCivil(civilToEpochSeconds(year, month, day, hour, minute, second));
    // Days that a month does not have come back as another date: 2004-02-30 becomes 1 March, and 1
    // differs from 30. time has been overwritten by then, even though the result is false.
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
    // Holds the first failure: each later step runs only while this is clear, so the message names
    // the original cause.
    std::error_code ec;
    // The return value is also false for a folder that already exists, so only ec tells of an
    // error.
    std::filesystem::create_directories(folder, ec);
    if (!ec && !std::filesystem::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    // Creating a file in a folder takes both the write and the search permission.
    if (!ec && ::access(folder.c_str(), W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
    if (!ec) return true;
    std::fprintf(errors, "linovex-decode: cannot write into the folder %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
}

}  // namespace

FrameReplay::FrameReplay(const ReplayOptions& options, std::FILE* events, std::FILE* errors)
    : options_(options), events_(events), errors_(errors) {}

FrameReplay::~FrameReplay() = default;

int FrameReplay::start() {
    if (!prepareFolder(options_.folder, errors_)) return kExitOutput;
    run_ = std::make_unique<Run>(options_, events_);
    if (!options_.capturePath.empty()) {
        std::string error;
        if (!run_->openCapture(options_.capturePath, error)) {
            std::fprintf(errors_, "linovex-decode: %s\n", error.c_str());
            run_.reset();
            return kExitOutput;
        }
    }
    run_->start();
    sayWhereTheCaptureGoes();
    return kExitOk;
}

void FrameReplay::frame(const FrameRecord& frame) {
    if (frame.controller < 1 || frame.controller > kMaxControllers) return;
    ++usable_;
    run_->frame(frame);
    // The first frame written decides whether the capture asked for takes the frames.
    if (!captureSaid_) sayWhereTheCaptureGoes();
}

void FrameReplay::sayWhereTheCaptureGoes() {
    const MonitorCapture& capture = run_->capture();
    if (capture.redirected().empty()) return;
    captureSaid_ = true;
    std::fprintf(errors_, "linovex-decode: %s; the frames go to %s\n", capture.redirected().c_str(),
                 capture.path().c_str());
}

int FrameReplay::finish() {
    run_->finish(options_.drainMs);
    const bool eventsWritten = !run_->eventsFailed() && std::fflush(events_) == 0 && std::ferror(events_) == 0;
    if (!run_->captureError().empty()) {
        std::fprintf(errors_, "linovex-decode: %s\n", run_->captureError().c_str());
        return kExitOutput;
    }
    if (!run_->failedOutput().empty()) {
        std::fprintf(errors_, "linovex-decode: cannot write %s\n", run_->failedOutput().c_str());
        return kExitOutput;
    }
    if (!eventsWritten) {
        std::fprintf(errors_, "linovex-decode: cannot write the event lines to standard output\n");
        return kExitOutput;
    }
    if (usable_ == 0) {
        std::fprintf(errors_, "linovex-decode: %s: no frame of controllers 1 to %d; nothing replayed\n",
                     options_.framesPath.c_str(), kMaxControllers);
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace linovex::decode
