// linovex: the ISDN call monitor. This build offers the monitor without a window
// (--headless); the status line goes to standard output.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/headless/headless_monitor.h"
#include "app/monitor_setup.h"
#include "capi/access/capi_driver.h"
#include "util/instance_lock.h"
#include "util/process_values.h"
#include "util/version.h"

namespace {

constexpr const char* kUsage =
    "usage: linovex --headless [--folder DIR]\n"
    "       linovex --help | --version\n"
    "  --headless    run without a window: call log, trace and status lines on standard output\n"
    "  --folder DIR  program folder (language files, LCR.INI; call log and trace when writable)\n"
    "Ends cleanly on SIGINT or SIGTERM; SIGHUP resets the monitor. One monitor runs per call log\n"
    "folder: a second one started for the same folder says so and ends.\n";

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
        } else if (std::strcmp(argv[i], "--folder") == 0) {
            // An option in the value's place means the folder was left out.
            if (i + 1 >= argc || argv[i + 1][0] == '\0' || std::strncmp(argv[i + 1], "--", 2) == 0) {
                std::fprintf(stderr, "linovex: --folder needs a folder\n%s", kUsage);
                return 2;
            }
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("linovex %s\n", linovex::kVersionText);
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
    // A second monitor appending to the same call log would interleave its lines with ours.
    const std::string logFolder = linovex::LogPath.substr(0, linovex::LogPath.rfind('/') + 1);
    linovex::InstanceLock instance;
    if (instance.take(logFolder) == linovex::InstanceLockResult::HeldElsewhere) {
        std::fprintf(stderr, "linovex: a monitor for the call log in %s is already running; this one ends\n",
                     logFolder.empty() ? "." : logFolder.c_str());
        return 0;
    }
    linovex::capi::ignoreBrokenPipe();
    linovex::capi::SystemCapiDriverSource driver;
    linovex::HeadlessMonitor monitor(driver, stdout, stderr);
    return monitor.run();
}
