#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "util/text.h"

namespace linovex {

namespace {

std::pair<std::string, std::string> splitFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?[") != std::string_view::npos; }

// Calls visit(name) for the entries of folder ("" = current folder) until it returns true.
template <typename Visit>
bool anyEntry(const std::string& folder, Visit&& visit) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (visit(std::string(entry->d_name))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// windowsPattern: a name pattern with the Windows wildcards (* and ?) for fnmatch: '[' stands
// for itself, and "*.*" names every file, also those without a point.
std::string windowsPattern(std::string_view pattern) {
    if (pattern == "*.*") return "*";
    std::string glob;
    for (const char c : pattern) {
        if (c == '[') {
            glob += "[[]";
        } else {
            glob += c;
        }
    }
    return glob;
}

// How FILE_fopen opens and which sharing locks it takes for a mode.
enum class WriterLock { None, Shared, Exclusive };
struct OpenWay {
    int flags = O_RDONLY;
    const char* streamMode = "r";
    bool truncate = false;
    bool denyAll = false;            // others may neither read nor write
    WriterLock writers = WriterLock::None;
};

OpenWay openWay(std::string_view mode, bool exclusive) {
    OpenWay way;
    if (mode.find('+') != std::string_view::npos) {
        way.flags = O_RDWR;
        // Attached as asked: "a+" appends, "w+" neither truncates nor creates here.
        const std::size_t letter = mode.find_first_of("rwa");
        const char first = letter == std::string_view::npos ? 'r' : mode[letter];
        way.streamMode = first == 'a' ? "a+" : first == 'w' ? "w+" : "r+";
        way.denyAll = exclusive;
        if (!exclusive) way.writers = WriterLock::Shared;
    } else if (mode.find('r') != std::string_view::npos) {
        way.flags = O_RDONLY;
        way.streamMode = "r";
        way.denyAll = exclusive;
    } else if (mode.find('a') != std::string_view::npos) {
        way.flags = O_WRONLY | O_CREAT | O_APPEND;
        way.streamMode = "a";
        way.writers = WriterLock::Exclusive;  // others may read but not write, exclusive or not
    } else {
        way.flags = O_WRONLY | O_CREAT;  // truncated only once the locks are held
        way.streamMode = "w";
        way.truncate = true;
        way.denyAll = true;
    }
    return way;
}

// takeSharingLocks: the locks of the sharing rules, without waiting; false when another open
// holds one that conflicts. The whole-file flock keeps the opens that deny everything apart
// from all others; the writers' lock (an OFD lock, which is owned by the open file like the
// flock) lets any number of read-and-write opens in together but no second appender, and no
// read-and-write open beside an appender. A read-only open takes no writers' lock, so readers
// and an appender go together.
bool takeSharingLocks(int fd, const OpenWay& way) {
    if (::flock(fd, (way.denyAll ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
    if (way.writers == WriterLock::None) return true;
    struct flock lock{};
    lock.l_type = way.writers == WriterLock::Shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = std::numeric_limits<off_t>::max() - 1;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

std::string resolveNoCase(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
    // Named copies rather than a structured binding: clang before 16 cannot capture those in a lambda.
    const auto parts = splitFolder(path);
    const std::string& folder = parts.first;
    const std::string& name = parts.second;
    std::string match;
    anyEntry(folder, [&](const std::string& entry) {
        if (!equalsNoCase(entry, name)) return false;
        match = folder + entry;
        return true;
    });
    return match.empty() ? path : match;
}

int openRegularFile(const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // The flag only had to keep the open from waiting; a regular file reads and writes alike.
    if ((flags & O_NONBLOCK) == 0) {
        const int now = ::fcntl(fd, F_GETFL);
        if (now != -1) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }
    return fd;
}

bool readOpenFile(int fd, std::string& out, std::size_t limit) {
    out.clear();
    struct stat st{};
    if (::fstat(fd, &st) != 0) return false;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const off_t left = position >= 0 && position < st.st_size ? st.st_size - position : 0;
    const std::size_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(left), limit);
    out.resize(want);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(fd, out.data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.resize(done);
            return false;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

bool writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& out, std::size_t limit) {
    out.clear();
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    const bool ok = readOpenFile(fd, out, limit);
    ::close(fd);
    return ok;
}

bool replaceFileAtomically(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = openRegularFile(temp, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    const bool written = writeAll(fd, content);
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

AppendResult appendToFile(const std::string& path, std::string_view data) {
    const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return AppendResult::NotOpened;
    struct stat st{};
    const bool measured = ::fstat(fd, &st) == 0;
    const bool written = writeAll(fd, data);
    if (!written && measured) {
        // Nothing torn stays behind: the file goes back to its size before the data.
        [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
    }
    ::close(fd);
    return written ? AppendResult::Written : AppendResult::Failed;
}

std::string whyNotAppendable(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return "not a regular file";
        return ::access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
    }
    if (errno != ENOENT) return std::strerror(errno);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(folder.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string xdgBaseFolder(const char* variable, const char* homeRelative) {
    if (const char* x = std::getenv(variable); x != nullptr && *x == '/') return x;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::string(h) + "/" + homeRelative;
    return {};
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace linovex

using linovex::joinPath;

bool FILE_Exist(const char* path, const char* name) {
    if (path == nullptr) return false;
    const std::string full = (name != nullptr && *name != '\0') ? joinPath(path, name) : std::string(path);
    if (linovex::isRegularFile(full)) return true;
    const auto parts = linovex::splitFolder(full);
    const std::string& folder = parts.first;
    const std::string& pattern = parts.second;
    if (pattern.empty()) return false;
    const bool wild = linovex::hasWildcard(pattern);
    const std::string glob = linovex::windowsPattern(pattern);
    return linovex::anyEntry(folder, [&](const std::string& entry) {
        const bool matches = wild ? ::fnmatch(glob.c_str(), entry.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0
                                  : linovex::equalsNoCase(entry, pattern);
        return matches && linovex::isRegularFile(folder + entry);
    });
}

std::uint32_t FILE_GetSize(const char* path) {
    if (path == nullptr) return 0;
    struct stat st{};
    const std::string real = linovex::resolveNoCase(path);
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

std::FILE* FILE_fopen(const char* path, const char* mode, bool exclusive) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const linovex::OpenWay way = linovex::openWay(mode, exclusive);
    const int fd = linovex::openRegularFile(linovex::resolveNoCase(path), way.flags);
    if (fd < 0) return nullptr;
    if (!linovex::takeSharingLocks(fd, way) || (way.truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // Line ends are never translated on Linux, so "t" and "b" open alike.
    std::FILE* stream = ::fdopen(fd, way.streamMode);
    if (stream == nullptr) ::close(fd);
    return stream;
}
