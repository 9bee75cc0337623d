// linovex: the ISDN call monitor: the desktop window, or without a window (--headless) the
// status line on standard output.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/headless/headless_monitor.h"
#include "app/monitor_setup.h"
#include "capi/access/capi_driver.h"
#ifdef LINOVEX_HAVE_DESKTOP
#include "app/desktop/desktop_app.h"
#endif

namespace {

constexpr const char* kUsage =
#ifdef LINOVEX_HAVE_DESKTOP
    "usage: linovex [--headless] [--folder DIR]\n"
#else
    "usage: linovex --headless [--folder DIR]\n"
#endif
    "  --headless    run without a window: call log, trace and status lines on standard output\n"
    "  --folder DIR  program folder (language files, LCR.INI; call log and trace when writable)\n"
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "linovex: unknown argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (!headless) {
#ifdef LINOVEX_HAVE_DESKTOP
        return linovex::desktop::runDesktop(argc, argv, executablePath(argv[0]), folder);
#else
        std::fprintf(stderr, "linovex: this build has no desktop window; start it with --headless\n%s", kUsage);
        return 2;
#endif
    }
    linovex::setUpProcessValues(executablePath(argv[0]), folder);
    linovex::capi::ignoreBrokenPipe();
    linovex::capi::SystemCapiDriverSource driver;
    linovex::HeadlessMonitor monitor(driver, stdout, stderr);
    return monitor.run();
}
