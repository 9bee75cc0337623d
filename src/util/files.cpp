#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "util/text.h"

namespace linovex {

namespace {

constexpr std::size_t kMaxReadBytes = 64u * 1024u * 1024u;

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

bool readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buffer[65536];
    while (in && out.size() < kMaxReadBytes) {
        in.read(buffer, sizeof buffer);
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (out.size() > kMaxReadBytes) out.resize(kMaxReadBytes);
    return true;
}

bool replaceFileAtomically(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool appendToFile(const std::string& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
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
    // "*.*" names every file on Windows, also those without a point.
    std::string glob = pattern;
    if (glob.size() >= 2 && glob.compare(glob.size() - 2, 2, ".*") == 0 && glob.find('.') == glob.size() - 2) {
        glob.resize(glob.size() - 2);
    }
    const bool wild = linovex::hasWildcard(glob);
    return linovex::anyEntry(folder, [&](const std::string& entry) {
        const bool matches = wild ? ::fnmatch(glob.c_str(), entry.c_str(), FNM_CASEFOLD) == 0
                                  : linovex::equalsNoCase(entry, glob);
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
    const std::string_view m(mode);
    int flags = O_CLOEXEC;
    const char* streamMode = nullptr;
    bool denyOthers = exclusive;
    if (m.find('+') != std::string_view::npos) {
        flags |= O_RDWR;
        streamMode = "r+";
    } else if (m.find('r') != std::string_view::npos) {
        flags |= O_RDONLY;
        streamMode = "r";
    } else if (m.find('a') != std::string_view::npos) {
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        streamMode = "a";
        denyOthers = true;  // appending never lets another writer in
    } else {
        flags |= O_WRONLY | O_CREAT;  // truncated only once the lock is held
        streamMode = "w";
        denyOthers = true;
    }
    const std::string real = linovex::resolveNoCase(path);
    const int fd = ::open(real.c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        ::flock(fd, (denyOthers ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
        (*streamMode == 'w' && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // Line ends are never translated on Linux, so "t" and "b" open alike.
    std::FILE* stream = ::fdopen(fd, streamMode);
    if (stream == nullptr) ::close(fd);
    return stream;
}
