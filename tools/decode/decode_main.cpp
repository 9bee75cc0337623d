// linovex-decode: replays a frames file through the monitor's decoding engine with a
// simulated clock and writes TRACE.TXT, LINOVEX.TXT and the event lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "replay.h"
#include "util/files.h"
#include "util/version.h"

namespace {

// FileInput: a regular file's bytes up to its size at opening, as a stream; a file that
// grows while it is replayed is not followed.
class FileInput final : public std::streambuf {
public:
    FileInput(int fd, std::uint64_t size) : fd_(fd), left_(size) {}
    ~FileInput() override { ::close(fd_); }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    bool failed() const { return failed_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
        if (want == 0) return traits_type::eof();
        ssize_t n = 0;
        do {
            n = ::read(fd_, buffer_.data(), want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) failed_ = true;
        if (n <= 0) return traits_type::eof();
        left_ -= static_cast<std::uint64_t>(n);
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    std::uint64_t left_;
    bool failed_ = false;
    std::array<char, std::size_t{1} << 16> buffer_{};
};

}  // namespace

int main(int argc, char** argv) {
    using namespace linovex::decode;
    std::vector<std::string> args(argv + 1, argv + argc);
    ReplayOptions options;
    std::string error;
    if (!parseArguments(args, options, error)) {
        std::fprintf(stderr, "linovex-decode: %s\n%s", error.c_str(), usageText());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("linovex-decode %s\n", linovex::kVersionText);
        return kExitOk;
    }
    // Only a regular file: a FIFO would hold the open, a device would feed bytes without end.
    const int fd = linovex::openRegularFile(options.framesPath, O_RDONLY);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const char* why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        std::fprintf(stderr, "linovex-decode: cannot open %s: %s\n", options.framesPath.c_str(), why);
        if (fd >= 0) ::close(fd);
        return kExitInput;
    }
    FileInput input(fd, static_cast<std::uint64_t>(st.st_size));
    std::istream in(&input);
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    const int status = runReplay(options, in, stdout, stderr);
    if (input.failed()) {
        std::fprintf(stderr, "linovex-decode: read error in %s\n", options.framesPath.c_str());
        return kExitInput;
    }
    return status;
}
