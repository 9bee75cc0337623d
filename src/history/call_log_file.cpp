#include "history/call_log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "history/call_log_line.h"
#include "util/files.h"

namespace linovex::history {

namespace {

constexpr std::size_t kChunk = 1 << 16;

class LineCutter {
public:
    LineCutter(std::vector<HistoryCall>& calls, ImportCounts& counts) : calls_(calls), counts_(counts) {}

    void take(const char* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\n') {
                endLine();
            } else if (line_.size() < kLongestLogLine + 1) {
                line_ += bytes[i];  // past the bound the line is only counted
            }
        }
    }
    void finish() {
        if (!line_.empty()) endLine();
    }

private:
    void endLine() {
        ++number_;
        std::string_view line = line_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::optional<HistoryCall> call;
        if (line.size() <= kLongestLogLine) call = parseCallLogLine(line);
        if (call) {
            calls_.push_back(std::move(*call));
        } else if (!line.empty()) {
            ++counts_.notCallLines;
            if (counts_.notCallLineNumbers.size() < kLinesNamed) counts_.notCallLineNumbers.push_back(number_);
        }
        line_.clear();
    }

    std::vector<HistoryCall>& calls_;
    ImportCounts& counts_;
    std::string line_;
    std::size_t number_ = 0;
};

}  // namespace

bool readCallLog(const std::string& path, std::vector<HistoryCall>& calls, ImportCounts& counts,
                 std::string& error) {
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        error = path + ": " + (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    LineCutter cutter(calls, counts);
    std::string buffer(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        cutter.take(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    cutter.finish();
    return true;
}

}  // namespace linovex::history
