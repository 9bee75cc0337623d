#include "app/platform/ppp_interfaces_dial_up_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/platform/windows_1252.h"

namespace linovex {

namespace {

constexpr unsigned long kInterfaceUp = 0x1;   // IFF_UP
constexpr std::size_t kMaxInterfaceName = 15;  // IFNAMSIZ less its terminating zero
constexpr std::size_t kMaxInterfaces = 256;
constexpr std::size_t kMaxAttributeBytes = 64;

// readAttribute: a small attribute file's first line; nullopt when it is not a regular file
// or cannot be read. Opened without blocking, so that a FIFO planted there cannot stall us.
std::optional<std::string> readAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[kMaxAttributeBytes];
        ssize_t n;
        do {
            n = ::read(fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            std::string line(buffer, static_cast<std::size_t>(n));
            line.erase(std::min(line.find('\n'), line.size()));
            text = std::move(line);
        }
    }
    ::close(fd);
    return text;
}

// readNumber: an attribute file holding just a number in base (0: by its prefix, as the
// kernel writes flags "0x1003"); false when there is none.
bool readNumber(const std::string& path, int base, unsigned long& value) {
    const auto text = readAttribute(path);
    if (!text || text->empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text->c_str(), &end, base);
    return errno == 0 && end == text->c_str() + text->size();
}

}  // namespace

PppInterfacesDialUpSource::PppInterfacesDialUpSource(std::string netFolder) : netFolder_(std::move(netFolder)) {}

std::optional<std::vector<DialUpConnection>> PppInterfacesDialUpSource::connections() {
    struct Found {
        unsigned long index;
        std::string name;
        DialUpConnection::State state;
    };
    std::vector<Found> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(netFolder_, ec);
    if (ec) return std::nullopt;
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end && found.size() < kMaxInterfaces; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > kMaxInterfaceName || name.rfind("ppp", 0) != 0) continue;
        const std::string folder = netFolder_ + "/" + name + "/";
        // Without an index the interface sorts last: it is gone or being made.
        unsigned long index = 0;
        if (!readNumber(folder + "ifindex", 10, index)) index = ~0UL;
        unsigned long flags = 0;
        const bool flagsRead = readNumber(folder + "flags", 0, flags);
        // PPP reports no carrier, so an up link reads "unknown"; "down" and the like mean the
        // link is not through although the interface was switched on.
        const auto operState = readAttribute(folder + "operstate");
        const bool linkThrough = !operState || *operState == "up" || *operState == "unknown";
        DialUpConnection::State state = DialUpConnection::State::Unknown;
        if (flagsRead) {
            state = (flags & kInterfaceUp) != 0 && linkThrough ? DialUpConnection::State::Activated
                                                                : DialUpConnection::State::Activating;
        }
        found.push_back({index, name, state});
    }
    if (ec) return std::nullopt;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    std::vector<DialUpConnection> result;
    result.reserve(found.size());
    for (Found& f : found) {
        result.push_back({toWindows1252(QString::fromUtf8(f.name.data(), static_cast<qsizetype>(f.name.size())),
                                        kMaxInterfaceName),
                          f.state});
    }
    return result;
}

}  // namespace linovex
