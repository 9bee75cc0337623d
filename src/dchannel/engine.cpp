#include "dchannel/engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/files.h"
#include "util/process_values.h"

namespace linovex {

std::uint64_t DiskFiles::fileSize(const std::string& path) { return FILE_GetSize(path.c_str()); }

void DiskFiles::removeFile(const std::string& path) { std::remove(path.c_str()); }

AppendResult DiskFiles::appendLine(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return AppendResult::NotOpened;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return AppendResult::NotOpened;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size();
    if (!written && done > 0) {
        // Nothing torn stays behind: the file goes back to its size before the line.
        [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
    }
    ::close(fd);
    return written ? AppendResult::Written : AppendResult::Failed;
}

DiskFiles& diskFiles() {
    static DiskFiles files;
    return files;
}

DChannelEngine::DChannelEngine(Clock& clock)
    : LogPath(linovex::LogPath),
      TracePath(linovex::TracePath),
      ProgramFolder(linovex::ProgramFolder),
      PhoneBookFolder(linovex::PhoneBookFolder),
      clock_(&clock),
      files_(&diskFiles()) {}

}  // namespace linovex
