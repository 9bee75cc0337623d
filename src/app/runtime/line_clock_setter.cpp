/*
 * Tells whether network time already keeps the system clock, from two sources: the kernel's
 * synchronisation flag and, when that gives no yes, a scan of the process list for a known time
 * daemon. A source that cannot be read counts as a no, so LineClockSetter goes on to set the clock
 * when neither says yes.
 */
#include "app/runtime/line_clock_setter.h"

#include <dirent.h>
#include <sys/timex.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace linovex {

namespace {

// Process names (as /proc/PID/comm gives them, cut to 15 characters) of network time services.
constexpr std::array<std::string_view, 5> kTimeServices = {"systemd-timesyn", "chronyd", "ntpd", "openntpd",
                                                            "ntpsec"};

bool isDigits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

std::string readShortFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) return {};
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

bool kernelClockSynchronized() {
    // With modes left at zero, adjtimex only reads the kernel's state, which needs no privilege.
    timex tx{};
    if (::adjtimex(&tx) < 0) return false;
    return (tx.status & STA_UNSYNC) == 0;
}

bool timeServiceRunning(const std::string& procRoot) {
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isDigits(entry->d_name)) continue;
        // A process may end between the listing and this read; its name then comes back empty and
        // matches no service.
        const std::string name = readShortFile(procRoot + "/" + entry->d_name + "/comm");
        for (const std::string_view service : kTimeServices) {
            if (name == service) found = true;
        }
        if (found) break;
    }
    ::closedir(dir);
    return found;
}

bool networkTimeActive() { return kernelClockSynchronized() || timeServiceRunning(); }

}  // namespace linovex
