/*
 * Maps each log folder to one byte of a shared lock file, so that processes given the same folder
 * compete for the same byte. take resolves the folder to its real path, hashes that to an offset
 * and asks for a write lock without waiting. The descriptor kept in fd_ carries the lock, and
 * closing it gives the lock up.
 */
#include "util/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "util/files.h"

namespace linovex {

namespace {

constexpr const char* kLockFileName = "linovex.lock";
// Offsets stay far inside off_t.
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 62) - 1;

// FNV-1a over the folder's bytes: the same folder always lands on the same byte.
std::uint64_t folderHash(const std::string& folder) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : folder) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// realFolder: the folder's absolute path without links, "." or "..", and without a final '/'.
std::string realFolder(const std::string& folder) {
    std::error_code ec;
    // An empty folder means the current one, so it hashes like that folder's full path.
    const std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
    const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, ec);
    std::string text = (ec ? absolute : real).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceLockResult InstanceLock::take(const std::string& logFolder, const std::string& runtimeFolder) {
    std::string folder = runtimeFolder;
    if (folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/') return InstanceLockResult::Unavailable;
        folder = runtime;
    }
    const int fd = openRegularFile(joinPath(folder, kLockFileName), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return InstanceLockResult::Unavailable;
    // Zeroing matters: open-file-description locks require l_pid to be 0.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(folderHash(realFolder(logFolder)) & kOffsetMask);
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error == EAGAIN || error == EACCES ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Unavailable;
    }
    // The earlier lock is dropped only once the new one is granted; a failed take leaves it held.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return InstanceLockResult::Taken;
}

}  // namespace linovex
