// linovex: the ISDN call monitor: the desktop window, or without a window (--headless) the
// status line on standard output.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/headless/headless_monitor.h"
#include "app/runtime/monitor_setup.h"
#include "capi/access/capi_driver.h"
#include "util/instance_lock.h"
#include "util/process_values.h"
#include "util/version.h"
#ifdef LINOVEX_HAVE_DESKTOP
#include "app/desktop/desktop_app.h"
#endif

namespace {

constexpr const char* kUsage =
#ifdef LINOVEX_HAVE_DESKTOP
    "usage: linovex [--folder DIR] [--verbose] [--tick-speed FACTOR]\n"
#endif
    "usage: linovex --headless [--folder DIR] [--log] [--trace] [--no-clock] [--quiet] [--capture FILE]\n"
    "                [--event-server ADDR:PORT [--event-format json]] [--json] [--mqtt HOST[:PORT]]\n"
    "       linovex --help | --version\n"
    "  --headless    run without a window: call log, trace, calls and channel rows on standard output\n"
    "  --folder DIR  program folder (language files, LCR.INI; call log and trace when writable)\n"
#ifdef LINOVEX_HAVE_DESKTOP
    "  --verbose     the window also writes its status line, the channel rows' states and the tray\n"
    "                picture to standard error when they change (the session's log)\n"
    "  --tick-speed FACTOR\n"
    "                call durations and time-outs run FACTOR times as fast, beside a line simulator\n"
    "                started with --speed FACTOR (demos and tests; default 1)\n"
#endif
    "  --log         write the call log LINOVEX.TXT for this run (profile key ZelLog=1 for every run)\n"
    "  --trace       write the D-channel trace TRACE.TXT for this run (profile key ZelTrace=1)\n"
    "  --no-clock    never set this machine's clock from the line (profile key ZelTime=0)\n"
    "  --quiet       print only the status lines, without time or channel rows\n"
    "  --capture FILE\n"
    "                write every D-channel frame to FILE, a pcap capture (Wireshark); profile key\n"
    "                CaptureFile=1 in section Linovex writes TRACE.PCAP beside the trace\n"
    "  --event-server ADDR:PORT\n"
    "                the call events (RING, CALL, CONNECT, DISCONNECT) for TCP clients in the\n"
    "                call-monitor line format, e.g. 127.0.0.1:1012 (a bare PORT: loopback); profile\n"
    "                key EventServer=ADDR:PORT in section Linovex\n"
    "  --event-format json\n"
    "                the event server sends JSON Lines instead (format line is the default)\n"
    "  --json        the call events as JSON Lines on standard output instead of the status lines\n"
    "  --mqtt HOST[:PORT]\n"
    "                publish the call events and the channel states to the MQTT broker HOST (port\n"
    "                1883 unless given) for home automation; profile keys MqttHost, MqttPort,\n"
    "                MqttUser, MqttPassword and MqttTopic (default linovex) in section Linovex"
    "  --restart-backoff SECONDS\n"
    "                first wait before a failed restart of the registration is tried again\n"
    "                (default 5, doubling up to 60)\n"
    "Ends cleanly on SIGINT or SIGTERM; SIGHUP resets the monitor; SIGUSR1 releases CAPI.\n"
    "One monitor runs per call log folder: a second one started for the same folder says so and ends.\n";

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
    bool verbose = false;
    double tickSpeed = 1.0;
    std::optional<std::string> folder;
    linovex::HeadlessOptions options;
    bool headlessOnly = false;  // --restart-backoff, --capture or an event option given
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            options.quiet = true;
        } else if (std::strcmp(argv[i], "--log") == 0) {
            options.log = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            options.trace = true;
        } else if (std::strcmp(argv[i], "--no-clock") == 0) {
            options.noClock = true;
        } else if ((std::strcmp(argv[i], "--folder") == 0 || std::strcmp(argv[i], "--restart-backoff") == 0 ||
                    std::strcmp(argv[i], "--capture") == 0 || std::strcmp(argv[i], "--event-server") == 0 ||
                    std::strcmp(argv[i], "--event-format") == 0 || std::strcmp(argv[i], "--mqtt") == 0 ||
                    std::strcmp(argv[i], "--tick-speed") == 0) &&
                   (!hasValue || argv[i + 1][0] == '\0' || std::strncmp(argv[i + 1], "--", 2) == 0)) {
            // An option in the value's place means the value was left out.
            std::fprintf(stderr, "linovex: %s needs a value\n%s", argv[i], kUsage);
            return 2;
        } else if (std::strcmp(argv[i], "--folder") == 0) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--restart-backoff") == 0) {
            const std::string value = argv[++i];
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600) {
                std::fprintf(stderr, "linovex: --restart-backoff needs seconds above 0 (at most 3600)\n");
                return 2;
            }
            options.retryFirst = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
            options.retryLimit = std::max(options.retryLimit, options.retryFirst);
            headlessOnly = true;
        } else if (std::strcmp(argv[i], "--tick-speed") == 0) {
            const std::string value = argv[++i];
            char* end = nullptr;
            tickSpeed = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(tickSpeed >= 1) || tickSpeed > 1000) {
                std::fprintf(stderr, "linovex: --tick-speed needs a factor from 1 to 1000\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--capture") == 0) {
            options.capturePath = argv[++i];
            headlessOnly = true;
        } else if (std::strcmp(argv[i], "--event-server") == 0) {
            options.eventServer = argv[++i];
            headlessOnly = true;
        } else if (std::strcmp(argv[i], "--event-format") == 0) {
            const std::string value = argv[++i];
            if (value != "json" && value != "line") {
                std::fprintf(stderr, "linovex: --event-format is json or line\n");
                return 2;
            }
            options.eventFormat = value == "json" ? linovex::EventFormat::Json : linovex::EventFormat::Line;
            headlessOnly = true;
        } else if (std::strcmp(argv[i], "--mqtt") == 0) {
            std::string host;
            std::uint16_t port = 0;
            if (!linovex::parseMqttAddress(argv[++i], host, port)) {
                std::fprintf(stderr, "linovex: --mqtt needs HOST or HOST:PORT ([ADDR]:PORT for IPv6)\n");
                return 2;
            }
            options.mqtt = argv[i];
            headlessOnly = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            options.json = true;
            headlessOnly = true;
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
#ifdef LINOVEX_HAVE_DESKTOP
        // The window's options are its check boxes; these switches belong to the terminal.
        if (options.quiet || options.log || options.trace || options.noClock || options.json) {
            std::fprintf(stderr,
                         "linovex: --log, --trace, --no-clock, --quiet and --json go with --headless\n%s",
                         kUsage);
            return 2;
        }
        (void)headlessOnly;
        return linovex::desktop::runDesktop(argc, argv, executablePath(argv[0]), {options, folder, verbose, tickSpeed});
#else
        (void)headlessOnly;
        (void)verbose;
        (void)tickSpeed;
        std::fprintf(stderr, "linovex: this build has no desktop window; start it with --headless\n%s", kUsage);
        return 2;
#endif
    }
    if (tickSpeed != 1.0 || verbose) {
        std::fprintf(stderr, "linovex: --tick-speed and --verbose go with the window\n%s", kUsage);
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
    linovex::HeadlessMonitor monitor(driver, stdout, stderr, options);
    return monitor.run();
}
