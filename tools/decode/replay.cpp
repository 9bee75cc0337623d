#include "replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "capture/capture_time.h"
#include "capture/pcap_writer.h"
#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/frame_decoder.h"
#include "dchannel/frames_file.h"
#include "dchannel/monitor_services.h"
#include "dchannel/trace_writer.h"
#include "lang/lang_store.h"
#include "phonebook/phone_book.h"
#include "util/process_values.h"
#include "util/text.h"

namespace linovex::decode {

namespace {

constexpr std::uint32_t kCheckIntervalMs = 1400;  // the monitor's check pass: every seventh 200 ms tick
constexpr int kMaxControllers = 8;
constexpr std::uint32_t kMaxDrainSeconds = 4000000;

// ReplayServices: the monitor's surroundings during a replay: sounds and status lines become
// event lines, and the trace and the log stay open between lines. The bytes are those of the
// per-line writes, since nothing else touches the files while the replay runs and the sizes
// are counted as they grow.
class ReplayServices final : public MonitorServices {
public:
    ReplayServices(Clock& clock, std::FILE* events) : clock_(clock), events_(events) {}
    ~ReplayServices() override {
        flushEvents();
        for (auto& file : files_) closeFile(file);
    }
    ReplayServices(const ReplayServices&) = delete;
    ReplayServices& operator=(const ReplayServices&) = delete;

    void playSound(const char* fileName) override { event("SOUND", fileName); }
    bool hasStatusLine() override { return true; }
    void setStatusLine(std::string_view text) override { event("STATUS", text); }
    // The replay never sets the machine's clock.
    bool setPcClock(const LocalTime&) override { return false; }

    std::uint64_t fileSize(const std::string& path) override {
        if (OpenFile* file = find(path)) return file->size;
        return MonitorServices::fileSize(path);
    }
    void removeFile(const std::string& path) override {
        if (OpenFile* file = find(path)) closeFile(*file, false);
        MonitorServices::removeFile(path);
    }
    bool appendLine(const std::string& path, std::string_view bytes) override {
        OpenFile* file = find(path);
        if (file == nullptr) file = open(path);
        if (file == nullptr) return false;
        file->size += bytes.size();
        if (bytes.size() > kFileBufferSize - file->pendingSize) flush(*file);
        if (bytes.size() > kFileBufferSize) {
            std::fwrite(bytes.data(), 1, bytes.size(), file->stream);
            return true;
        }
        std::memcpy(file->pending.data() + file->pendingSize, bytes.data(), bytes.size());
        file->pendingSize += bytes.size();
        return true;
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
            file.stream = std::fopen(path.c_str(), "ab");
            if (file.stream == nullptr) return nullptr;
            file.path = path;
            file.size = MonitorServices::fileSize(path);
            file.pendingSize = 0;
            return &file;
        }
        return nullptr;
    }
    static void flush(OpenFile& file) {
        std::fwrite(file.pending.data(), 1, file.pendingSize, file.stream);
        file.pendingSize = 0;
    }
    // closeFile: closes the file, writing what is pending unless the file is about to go.
    static void closeFile(OpenFile& file, bool keepPending = true) {
        if (file.stream == nullptr) return;
        if (keepPending) flush(file);
        std::fclose(file.stream);
        file.stream = nullptr;
        file.size = 0;
        file.pendingSize = 0;
    }

    Clock& clock_;
    std::FILE* events_;
    std::string pendingEvents_;  // event lines, written in large pieces
    std::array<OpenFile, 2> files_{};  // the trace and the call log
};

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool parseSeconds(const std::string& text, std::uint32_t& ms) {
    std::uint64_t seconds = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (seconds > kMaxDrainSeconds) return false;
    }
    if (i == 0) return false;
    std::uint32_t fraction = 0;
    if (i < text.size()) {
        if (text[i] != '.' || text.size() - i - 1 > 3 || text.size() - i - 1 == 0) return false;
        std::uint32_t scale = 100;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (text[i] < '0' || text[i] > '9') return false;
            fraction += static_cast<std::uint32_t>(text[i] - '0') * scale;
        }
    }
    ms = static_cast<std::uint32_t>(seconds * 1000 + fraction);
    return true;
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
        : clock_(options.start, 0), services_(clock_, events), capture_(capture) {
        setCurrentClock(&clock_);
        setMonitorServices(&services_);
    }
    ~Replay() {
        setMonitorServices(nullptr);
        setCurrentClock(nullptr);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    void start() {
        // The main window's set-up, then CapiStart: every call record free.
        LastRRTime = clock_.secondsSince1970();
        for (int controller = 1; controller <= kMaxControllers; ++controller) {
            callTable().ClearControllerCalls(static_cast<std::uint32_t>(controller));
        }
        LastFrameTime = clock_.secondsSince1970();
        startEpochMs_ = clock_.secondsSince1970() * 1000;
    }

    void frame(FrameRecord& frame) {
        checksUpTo(frame.timeMs);
        advanceTo(frame.timeMs);
        if (frame.controller < 1 || frame.controller > kMaxControllers) return;
        if (capture_ != nullptr) {
            capture_->write(frame.controller, traceDirectionByte(frame.direction), capture::captureTimeUsec(clock_),
                            frame.octets);
        }
        SetTraceDirection(traceDirectionByte(frame.direction));
        DecodeDChannelFrame(frame.controller, frame.octets.data(), static_cast<int>(frame.octets.size()));
        // A frame changes only the records of its own controller.
        noteController(static_cast<int>(frame.controller));
        firstAction_ = firstPossibleAction();
        if (PremiumAlarm != 0) {
            // The alarm presentation that follows every trace indication while it is pending.
            services_.event("STATUS", premiumAlarmText());
            services_.event("ALARM", PremiumMsn + " " + PremiumNumber);
        }
    }

    void finish(std::uint32_t drainMs) {
        if (now_ >= firstAction_) checkCalls();
        const std::uint32_t end = now_ + drainMs;
        checksUpTo(end);
        advanceTo(end);
        services_.flushEvents();
    }

private:
    void advanceTo(std::uint32_t ms) {
        if (ms > now_) clock_.advance(ms - now_);
        now_ = ms;
    }
    // A check due at the same millisecond as a frame runs before that frame. Between frames
    // only the checks change the table, so checks before the first moment at which one can
    // free a record find nothing and are passed over.
    void checksUpTo(std::uint32_t ms) {
        while (nextCheck_ <= ms) {
            if (nextCheck_ < firstAction_) {
                const std::uint64_t target = std::min<std::uint64_t>(firstAction_, std::uint64_t{ms} + 1);
                const std::uint64_t steps = (target - nextCheck_ + kCheckIntervalMs - 1) / kCheckIntervalMs;
                nextCheck_ += static_cast<std::uint32_t>(steps * kCheckIntervalMs);
                continue;
            }
            advanceTo(nextCheck_);
            checkCalls();
            nextCheck_ += kCheckIntervalMs;
        }
    }
    void checkCalls() {
        while (callTable().CheckCallTimeouts(kMaxControllers) != 0) {
        }
        for (int controller = 1; controller <= kMaxControllers; ++controller) noteController(controller);
        firstAction_ = firstPossibleAction();
    }
    // ControllerDeadline: whether a controller has busy records, and the earliest tick at
    // which one of their time-outs has run out.
    struct ControllerDeadline {
        bool busy = false;
        bool wrapped = false;  // a tick count that went round is left to the checks themselves
        std::uint64_t timeout = kNever;
    };
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    void noteController(int controller) {
        ControllerDeadline d;
        const CallTable& table = callTable();
        const int first = (controller - 1) * kCallsPerController;
        for (int i = first; i < first + kCallsPerController; ++i) {
            const CallRecord& r = table.record(i);
            if (r.state == kStateFree) continue;
            d.busy = true;
            if (r.stateTick > now_) d.wrapped = true;
            if (r.timeout != 0) d.timeout = std::min(d.timeout, std::uint64_t{r.stateTick} + r.timeout + 1);
        }
        deadlines_[static_cast<std::size_t>(controller - 1)] = d;
    }
    // firstPossibleAction: the earliest replay millisecond at which a time-out check can free
    // a record: when the RR frames have been missing for more than 60 seconds, or when a
    // record's time-out has run out. None while every record is free.
    std::uint64_t firstPossibleAction() const {
        std::uint64_t first = kNever;
        bool busy = false;
        for (const ControllerDeadline& d : deadlines_) {
            if (!d.busy) continue;
            if (d.wrapped) return 0;
            busy = true;
            first = std::min(first, d.timeout);
        }
        if (!busy) return kNever;
        const std::int64_t rrMs = (LastRRTime + kRRSilenceSeconds + 1) * 1000 - startEpochMs_;
        return std::min(first, rrMs <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(rrMs));
    }

    ManualClock clock_;
    ReplayServices services_;
    capture::PcapWriter* capture_;
    std::uint32_t now_ = 0;
    std::uint32_t nextCheck_ = kCheckIntervalMs;
    std::array<ControllerDeadline, kMaxControllers> deadlines_{};
    std::uint64_t firstAction_ = kNever;
    std::int64_t startEpochMs_ = 0;
};

void setUpMonitor(const ReplayOptions& options) {
    ProgramFolder = withSlash(options.folder);
    LogPath = ProgramFolder + "LINOVEX.TXT";
    TracePath = ProgramFolder + "TRACE.TXT";
    SoundOption = 1;
    LogOption = 1;
    TraceOption = 1;
    ClockOption = 0;
    ControllerCount = options.controllers;
    TraceStartTick = 0;
    TraceDirectionChar = ' ';
    FrameDirectionFlag = -1;
    PremiumAlarm = 0;
    LS_init(ProgramFolder.c_str(), "LX", nullptr, true);
    if (options.phoneBookFolder) {
        PhoneBookFolder = withSlash(*options.phoneBookFolder);
        PhoneBookActive = 1;
        std::uint16_t date = 0;
        std::uint16_t time = 0;
        PhoneBook = NRLISTRead(PhoneBookFolder.c_str(), PhoneBookFolder.c_str(), PhoneBook, &date, &time);
    } else {
        PhoneBookActive = 0;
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

bool parseArguments(const std::vector<std::string>& args, ReplayOptions& options, std::string& error) {
    bool haveFolder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--folder" || arg == "--start" || arg == "--controllers" || arg == "--phonebook" ||
            arg == "--drain" || arg == "--capture" || arg == "--controller") {
            if (!hasValue) {
                error = arg + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (arg == "--folder") {
                options.folder = value;
                haveFolder = true;
            } else if (arg == "--start") {
                if (!parseStartTime(value, options.start)) {
                    error = "bad --start \"" + value + "\" (YYYY-MM-DD HH:MM:SS expected)";
                    return false;
                }
                options.startGiven = true;
            } else if (arg == "--capture") {
                options.capturePath = value;
            } else if (arg == "--controller") {
                if (!parseControllerNumber(value, options.controller)) {
                    error = "bad --controller \"" + value + "\" (1 to 8 expected)";
                    return false;
                }
            } else if (arg == "--controllers") {
                std::uint32_t n = 0;
                if (!parseControllerNumber(value, n)) {
                    error = "bad --controllers \"" + value + "\" (1 to 8 expected)";
                    return false;
                }
                options.controllers = static_cast<int>(n);
            } else if (arg == "--phonebook") {
                options.phoneBookFolder = value;
            } else if (!parseSeconds(value, options.drainMs)) {
                error = "bad --drain \"" + value + "\" (seconds expected)";
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return false;
        } else if (options.framesPath.empty()) {
            options.framesPath = arg;
        } else {
            error = "more than one frames file";
            return false;
        }
    }
    if (options.framesPath.empty() || !haveFolder) {
        error = "a frames file and --folder DIR are needed";
        return false;
    }
    return true;
}

int runReplay(const ReplayOptions& options, std::istream& in, std::FILE* events, std::FILE* errors) {
    FramesFileReader reader(in, [&](std::size_t line, const std::string& message) {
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
    return runReplay(options, next, events, errors);
}

int runReplay(const ReplayOptions& options, const FrameSource& next, std::FILE* events, std::FILE* errors) {
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    std::unique_ptr<capture::PcapWriter> capture;
    if (!options.capturePath.empty()) {
        std::string error;
        // Gathered in large pieces: nobody reads the capture while a replay writes it.
        capture = capture::PcapWriter::open(options.capturePath, false, error);
        if (capture == nullptr) {
            std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
            return 1;
        }
    }
    setUpMonitor(options);
    Replay replay(options, events, capture.get());
    replay.start();
    FrameRecord frame;
    while (next(frame)) replay.frame(frame);
    replay.finish(options.drainMs);
    std::fflush(events);
    if (capture != nullptr && !capture->flush()) {
        std::fprintf(errors, "linovex-decode: %s\n", capture->error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace linovex::decode
