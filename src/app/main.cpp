// linovex: the ISDN call monitor. This build offers the monitor without a window
// (--headless); the status line goes to standard output.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/headless/headless_monitor.h"
#include "app/monitor_setup.h"
#include "capi/access/capi_driver.h"

namespace {

constexpr const char* kUsage =
    "usage: linovex --headless [--folder DIR] [--capture FILE]\n"
    "  --headless      run without a window: call log, trace and status lines on standard output\n"
    "  --folder DIR    program folder (language files, LCR.INI; call log and trace when writable)\n"
    "  --capture FILE  write every D-channel frame to FILE, a pcap capture (Wireshark)\n"
    "Ends cleanly on SIGINT or SIGTERM; SIGHUP resets the monitor.\n";

std::string executablePath(const char* argv0) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return argv0;
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::optional<std::string> folder;
    linovex::HeadlessOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
            options.capturePath = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "linovex: unknown argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (!headless) {
        std::fprintf(stderr, "linovex: this build has no desktop window; start it with --headless\n%s", kUsage);
        return 2;
    }
    linovex::setUpProcessValues(executablePath(argv[0]), folder);
    linovex::capi::ignoreBrokenPipe();
    linovex::capi::SystemCapiDriverSource driver;
    linovex::HeadlessMonitor monitor(driver, stdout, stderr, options);
    return monitor.run();
}
