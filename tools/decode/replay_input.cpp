#include "replay_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "capture/capture_reader.h"
#include "dchannel/frames_file.h"
#include "util/files.h"
#include "util/text.h"

namespace linovex::decode {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
// Skipped lines said one by one; the closing line counts them all.
constexpr std::size_t kShownSkippedLines = 10;

// FileInput: a regular file's bytes up to its size at opening, as a stream; a file that
// grows while it is replayed is not followed.
class FileInput final : public std::streambuf {
public:
    // Takes over fd: the destructor closes it, so the caller must not. The size is the budget that
    // underflow counts down.
    FileInput(int fd, std::uint64_t size) : fd_(fd), left_(size) {}
    ~FileInput() override { ::close(fd_); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // An istream reads a failed read() and the real end alike as end of file; this flag tells them
    // apart once the replay is over.
    bool failed() const { return failed_; }

protected:
    // xsgetn: a large request (the frames file reader asks for big pieces) is read straight
    // into the caller's memory after what the buffer still holds, not copied a second time.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        std::streamsize done = std::min<std::streamsize>(egptr() - gptr(), count);
        if (done > 0) {
            std::memcpy(out, gptr(), static_cast<std::size_t>(done));
            gbump(static_cast<int>(done));
        }
        if (count - done < static_cast<std::streamsize>(buffer_.size())) {
            return done + std::streambuf::xsgetn(out + done, count - done);
        }
        while (done < count) {
            const ssize_t n = readSome(out + done, static_cast<std::size_t>(count - done));
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const ssize_t n = readSome(buffer_.data(), buffer_.size());
        if (n <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    // readSome: at most size bytes, never past the size the file had at opening; 0 at its
    // end, -1 on a read error (noted).
    ssize_t readSome(char* out, std::size_t size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, size));
        if (want == 0) return 0;
        ssize_t n = 0;
        do {
            n = ::read(fd_, out, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) failed_ = true;
        if (n > 0) left_ -= static_cast<std::uint64_t>(n);
        return n;
    }

    int fd_;
    std::uint64_t left_;
    bool failed_ = false;
    std::array<char, std::size_t{1} << 16> buffer_;  // filled by read() before it is looked at
};

// replayFrames: the frames of a frames file; skipped lines are said with their number (the
// first few) and counted in one closing line.
int replayFrames(const ReplayOptions& options, std::istream& in, std::FILE* events, std::FILE* errors) {
    std::size_t skipped = 0;
    FramesFileReader reader(in, [&](std::size_t line, const std::string& message) {
        if (++skipped > kShownSkippedLines) return;
        // The message quotes the broken line, whose bytes must not reach the terminal raw.
        std::fprintf(errors, "linovex-decode: %s:%zu: %s; line skipped\n", options.framesPath.c_str(), line,
                     escapeUnprintable(message).c_str());
    });
    FrameReplay replay(options, events, errors);
    int status = replay.start();
    if (status == kExitOk) {
        FramesLineKind kind = FramesLineKind::Blank;
        FrameRecord frame;
        std::string directive;
        while (reader.next(kind, frame, directive)) {
            if (kind == FramesLineKind::Frame) replay.frame(frame);
        }
        status = replay.finish();
    }
    if (skipped > 0) {
        std::fprintf(errors, "linovex-decode: %s: %zu of %zu lines skipped", options.framesPath.c_str(), skipped,
                     reader.lineNumber());
        if (skipped > kShownSkippedLines) std::fprintf(errors, " (the first %zu shown above)", kShownSkippedLines);
        std::fputc('\n', errors);
    }
    return status;
}

int replayFramesFile(const ReplayOptions& options, std::FILE* events, std::FILE* errors) {
    // Only a regular file: a FIFO would hold the open, a device would feed bytes without end.
    const int fd = openRegularFile(options.framesPath, O_RDONLY);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const char* why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        std::fprintf(errors, "linovex-decode: cannot open %s: %s\n", options.framesPath.c_str(), why);
        if (fd >= 0) ::close(fd);
        return kExitInput;
    }
    FileInput input(fd, static_cast<std::uint64_t>(st.st_size));
    std::istream in(&input);
    const int status = replayFrames(options, in, events, errors);
    if (input.failed()) {
        std::fprintf(errors, "linovex-decode: read error in %s\n", options.framesPath.c_str());
        return kExitInput;
    }
    return status;
}

int replayCapture(ReplayOptions& options, std::FILE* events, std::FILE* errors) {
    const std::string& path = options.framesPath;
    capture::CaptureReader::OpenFailure failure = capture::CaptureReader::OpenFailure::None;
    std::string error;
    auto reader = capture::CaptureReader::open(
        path, options.controller,
        [&](std::size_t record, const std::string& message) {
            std::fprintf(errors, "linovex-decode: %s: frame %zu: %s; frame skipped\n", path.c_str(), record,
                         message.c_str());
        },
        failure, error);
    if (reader == nullptr) {
        std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
        return failure == capture::CaptureReader::OpenFailure::LinkType ? kExitUsage : kExitInput;
    }
    std::int64_t originSeconds = civilToEpochSeconds(options.start.year, options.start.month, options.start.day,
                                                     options.start.hour, options.start.minute, options.start.second);
    if (!options.startGiven) {
        if (const auto first = reader->firstTimeUsec()) {
            originSeconds = *first / kMicrosPerSecond;
            options.start = epochSecondsToCivil(originSeconds);
        }
    }
    reader->setOrigin(originSeconds * kMicrosPerSecond);
    FrameReplay replay(options, events, errors);
    int status = replay.start();
    if (status == kExitOk) {
        FrameRecord frame;
        while (reader->next(frame)) replay.frame(frame);
        status = replay.finish();
    }
    if (!reader->error().empty()) {
        std::fprintf(errors, "linovex-decode: %s: %s; the frames before it were replayed\n", path.c_str(),
                     reader->error().c_str());
        return kExitInput;
    }
    return status;
}

}  // namespace

int replayInput(ReplayOptions options, std::FILE* events, std::FILE* errors) {
    std::string error;
    switch (capture::inputKindOf(options.framesPath, error)) {
        case capture::InputKind::Unreadable:
            std::fprintf(errors, "linovex-decode: %s\n", error.c_str());
            return kExitInput;
        case capture::InputKind::Empty:
            std::fprintf(errors, "linovex-decode: %s is empty: neither a frames file nor a capture\n",
                         options.framesPath.c_str());
            return kExitInput;
        case capture::InputKind::Pcap:
        case capture::InputKind::PcapNg: return replayCapture(options, events, errors);
        case capture::InputKind::Text: break;
    }
    return replayFramesFile(options, events, errors);
}

}  // namespace linovex::decode
