// linovex: the ISDN call monitor: the desktop window, or without a window (--headless) the
// status line on standard output.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_monitor.h"
#include "app/runtime/monitor_setup.h"
#include "capi/access/capi_driver.h"
#include "capi/child/child_driver.h"
#include "events/host_port.h"
#include "events/line_server.h"
#include "events/mqtt_output.h"
#include "util/command_line.h"
#include "util/instance_lock.h"
#include "util/process_values.h"
#include "util/profile_keys.h"
#include "util/version.h"
#include "web/web_settings.h"
#ifdef LINOVEX_HAVE_DESKTOP
#include "app/desktop/desktop_app.h"
#endif

namespace {

// CommandLine: what the arguments ask for.
struct CommandLine {
    bool headless = false;
    bool verbose = false;
    // Stays at exactly 1.0 unless --tick-speed changes it. main compares against 1.0 to notice the
    // option in a headless run, so an explicit factor of 1 passes there.
    double tickSpeed = 1.0;
    std::optional<std::string> folder;
    linovex::HeadlessOptions options;
    // Kept apart from options.eventFormat because "--event-format line" names the default, and the
    // value alone could not show that the option was given.
    bool eventFormatGiven = false;
    bool headlessOnly = false;  // an option that only the terminal has was given
    bool help = false;
    bool version = false;
};

using Row = linovex::cli::Option<CommandLine>;

// The options of linovex, in the order of its usage text.
const Row kOptions[] = {
    {{"--headless", "", "run without a window: call log, trace, calls and channel rows on standard output"},
     [](CommandLine& c, const std::string&, std::string&) { return c.headless = true; }},
    {{"--folder", "DIR", "program folder (language files, LCR.INI; call log and trace when writable)"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         // A folder that is not there would quietly give way to the fallback folder.
         struct stat st{};
         // stat follows symbolic links, so a link that leads to a folder passes the folder test
         // below.
         if (::stat(v.c_str(), &st) != 0) {
             // ENOTDIR means that a part in the middle of the path is a file, which for the user
             // is also a missing folder. Other errors, such as a denied access, keep the system's
             // own text.
             const bool missing = errno == ENOENT || errno == ENOTDIR;
             // The comma expression stores the message in e and then returns false, which is how
             // the handlers in this table refuse a value.
             return e = "--folder " + v + ": " + (missing ? "no such folder" : std::strerror(errno)), false;
         }
         if (!S_ISDIR(st.st_mode)) return e = "--folder " + v + ": not a folder", false;
         c.folder = v;
         return true;
     }},
    {{"--help", "", "this text", true}, [](CommandLine& c, const std::string&, std::string&) { return c.help = true; }},
    {{"--version", "", "the version", true},
     [](CommandLine& c, const std::string&, std::string&) { return c.version = true; }},
#ifdef LINOVEX_HAVE_DESKTOP
    {linovex::cli::heading("With the window only:")},
    {{"--verbose", "",
      "the window also writes its status line, the channel rows' states and the tray picture to standard error "
      "when they change (the session's log)"},
     [](CommandLine& c, const std::string&, std::string&) { return c.verbose = true; }},
    {{"--tick-speed", "FACTOR",
      "call durations and time-outs run FACTOR times as fast, beside a line simulator started with --speed FACTOR "
      "(demos and tests; default 1)"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         char* end = nullptr;
         c.tickSpeed = std::strtod(v.c_str(), &end);
         // The first test catches text without a number, the second a rest such as the "x" in
         // "2x". The lower bound is written as !(x >= 1) because comparisons with NaN are false,
         // so "nan" is refused too; "inf" fails the upper bound.
         if (end == v.c_str() || *end != '\0' || !(c.tickSpeed >= 1) || c.tickSpeed > 1000) {
             return e = "--tick-speed needs a factor from 1 to 1000", false;
         }
         return true;
     }},
#endif
    {linovex::cli::heading("With --headless only:")},
    {{"--log", "", "write the call log LINOVEX.TXT for this run (profile key ZelLog=1 for every run)"},
     [](CommandLine& c, const std::string&, std::string&) {
         c.options.log = true;
         // Noted here and judged in main once the arguments are read, so --headless may stand
         // before or after this option. The other switches of this group set the same flag, and a
         // new one must do so too, or a windowed run would accept it.
         c.headlessOnly = true;
         return true;
     }},
    {{"--trace", "", "write the D-channel trace TRACE.TXT for this run (profile key ZelTrace=1)"},
     [](CommandLine& c, const std::string&, std::string&) {
         c.options.trace = true;
         c.headlessOnly = true;
         return true;
     }},
    {{"--no-clock", "", "never set this machine's clock from the line (profile key ZelTime=0)"},
     [](CommandLine& c, const std::string&, std::string&) {
         c.options.noClock = true;
         c.headlessOnly = true;
         return true;
     }},
    {{"--quiet", "", "print only the status lines, without time or channel rows"},
     [](CommandLine& c, const std::string&, std::string&) {
         c.options.quiet = true;
         c.headlessOnly = true;
         return true;
     }},
    {{"--json", "", "the call events as JSON Lines on standard output instead of the status lines"},
     [](CommandLine& c, const std::string&, std::string&) {
         c.options.json = true;
         c.headlessOnly = true;
         return true;
     }},
    {linovex::cli::heading("With the window and with --headless:")},
    {{"--capture", "FILE",
      "write every D-channel frame to FILE, a pcap capture (Wireshark); profile key CaptureFile=1 in section "
      "Linovex writes TRACE.PCAP beside the trace"},
     [](CommandLine& c, const std::string& v, std::string&) {
         // The path is stored as given; unlike --folder, nothing is checked at this point.
         c.options.capturePath = v;
         return true;
     }},
    {{"--event-server", "ADDR:PORT",
      "the call events (RING, CALL, CONNECT, DISCONNECT) for TCP clients in the call-monitor line format, e.g. "
      "127.0.0.1:1012 (a bare PORT: loopback); profile key EventServer=ADDR:PORT in section Linovex"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         // Asked before the parse so that a port out of range gets its own message instead of the
         // general one about the form of the address.
         if (const std::string range = linovex::portRangeProblem(v, true); !range.empty()) {
             return e = "--event-server: " + range, false;
         }
         // The parse serves as a check: address ends with this if statement, and the text itself
         // is what the options keep.
         if (linovex::EventServerAddress address; !linovex::parseEventServerAddress(v, address)) {
             return e = "--event-server needs ADDR:PORT or PORT with a numeric address ([ADDR]:PORT for IPv6)", false;
         }
         c.options.eventServer = v;
         return true;
     }},
    {{"--event-format", "json", "the event server sends JSON Lines instead (format line is the default)"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         // The comparison is exact, so "JSON" in capitals is refused. After this line a value that
         // is not "json" can only be "line".
         if (v != "json" && v != "line") return e = "--event-format is json or line", false;
         c.options.eventFormat = v == "json" ? linovex::EventFormat::Json : linovex::EventFormat::Line;
         c.eventFormatGiven = true;
         return true;
     }},
    {{"--mqtt", "HOST[:PORT]",
      "publish the call events and the channel states to the MQTT broker HOST (port 1883 unless given) for home "
      "automation; profile keys MqttHost, MqttPort, MqttUser, MqttPassword and MqttTopic (default linovex) in "
      "section Linovex"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         // host and port are scratch variables for the check below; the options keep the unparsed
         // text, and the default port is not filled in here.
         std::string host;
         std::uint16_t port = 0;
         if (const std::string range = linovex::portRangeProblem(v, false); !range.empty()) {
             return e = "--mqtt: " + range, false;
         }
         if (!linovex::parseMqttAddress(v, host, port)) {
             return e = "--mqtt needs HOST or HOST:PORT ([ADDR]:PORT for IPv6)", false;
         }
         c.options.mqtt = v;
         return true;
     }},
    {{"--web", "ADDR:PORT",
      "the web view (the channels live, the call history, /metrics) on ADDR:PORT, e.g. 8080 (a bare PORT: "
      "loopback); any other address needs WebToken; profile keys Web, WebToken, WebCert and WebKey in section "
      "Linovex"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         // An empty answer means that the address is acceptable. This looks at the address alone;
         // main calls readWebSettings later, and that can still refuse the web view.
         if (const std::string problem = linovex::web::webAddressProblem(v); !problem.empty()) {
             return e = "--web: " + problem, false;
         }
         c.options.web = v;
         return true;
     }},
    {{"--restart-backoff", "SECONDS",
      "first wait before a failed restart of the registration is tried again (default 5, doubling up to 60)"},
     [](CommandLine& c, const std::string& v, std::string& e) {
         char* end = nullptr;
         const double seconds = std::strtod(v.c_str(), &end);
         // Written as !(seconds > 0) so that NaN is refused along with zero and negative numbers;
         // infinity fails the upper bound.
         if (end == v.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600) {
             return e = "--restart-backoff needs seconds above 0 (at most 3600)", false;
         }
         // Multiplied before the cast so that fractions of a second survive: 1.5 becomes 1500 ms,
         // where casting first would give 1000 ms.
         c.options.retryFirst = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
         // Keeps the limit from falling below the first wait. With a limit of 60 s, a first wait
         // of 90 s raises the limit to 90 s, while one of 2 s leaves it at 60 s.
         c.options.retryLimit = std::max(c.options.retryLimit, c.options.retryFirst);
         return true;
     }},
};

// Built on the first call and kept until the program ends, so callers may use c_str() of the
// result directly. The option rows come from kOptions, but the synopsis lines are written by hand:
// a new option must be added there as well.
const std::string& usage() {
    static const std::string text = linovex::cli::usageText(
#ifdef LINOVEX_HAVE_DESKTOP
        "usage: linovex [--folder DIR] [--verbose] [--tick-speed FACTOR] [OUTPUTS]\n"
        "       linovex --headless [--folder DIR] [--log] [--trace] [--no-clock] [--quiet] [--json] [OUTPUTS]\n"
#else
        "usage: linovex --headless [--folder DIR] [--log] [--trace] [--no-clock] [--quiet] [--json] [OUTPUTS]\n"
#endif
        "       linovex --help | --version\n"
        "OUTPUTS: [--capture FILE] [--event-server ADDR:PORT [--event-format json]] [--mqtt HOST[:PORT]]\n"
        "         [--web ADDR:PORT] [--restart-backoff SECONDS]\n",
        linovex::cli::rowsOf<CommandLine>(kOptions),
        "Ends cleanly on SIGINT or SIGTERM; SIGHUP resets the monitor; SIGUSR1 releases CAPI.\n"
        "One monitor runs per call log folder: a second one started for the same folder says so and ends.\n");
    return text;
}

// Asks the kernel for the running program's path, because argv[0] may be a bare name found through
// PATH or a link. argv0 is the answer when /proc cannot be read.
std::string executablePath(const char* argv0) {
    char buffer[4096];
    // readlink writes no terminating zero. One byte of the buffer is held back so that buffer[n]
    // below stays inside it even when the path fills the rest.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return argv0;
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

// Checks run from the arguments alone to those that read settings, and just then does the window
// or the headless monitor start. Refused usage returns 2 with the reason; help, version and a
// second monitor for the same folder return 0.
int main(int argc, char** argv) {
    CommandLine c;
    std::string error;
    std::vector<std::string> operands;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!linovex::cli::parseArguments<CommandLine>(args, kOptions, c, operands, error)) {
        std::fprintf(stderr, "linovex: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    // Help and version are answered before the checks below, so a stray operand or an unsuitable
    // mix of options does not hide them. They go to standard output because they were asked for;
    // usage after an error goes to standard error.
    if (c.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (c.version) {
        std::printf("linovex %s\n", linovex::kVersionText);
        return 0;
    }
    if (!operands.empty()) {
        std::fprintf(stderr, "linovex: unexpected argument \"%s\"\n%s", operands.front().c_str(), usage().c_str());
        return 2;
    }
    // A format for a server that nobody asked for would be dropped without a word.
    if (c.eventFormatGiven && !c.options.eventServer &&
        linovex::profile::readString(linovex::profile::keys::kEventServer).empty()) {
        // Reached when neither --event-server nor the profile key names an address. Either one is
        // enough, so a server set up in the profile can have its format chosen for a single run.
        std::fprintf(stderr,
                     "linovex: --event-format goes with --event-server (or the profile key EventServer in section "
                     "Linovex)\n%s",
                     usage().c_str());
        return 2;
    }
    // A web view that must not run is refused before anything starts, and why.
    if (std::string webError; !linovex::web::readWebSettings(c.options.web, webError) && !webError.empty()) {
#ifdef LINOVEX_HAVE_DESKTOP
        // Refusal needs both a false result and a message: false with an empty message lets the
        // start go on. Without --headless the window code presents the text, and its return value
        // becomes the exit code.
        if (!c.headless) return linovex::desktop::refuseOption(argc, argv, "linovex: " + webError);
#endif
        std::fprintf(stderr, "linovex: %s\n", webError.c_str());
        return 2;
    }
    if (!c.headless) {
#ifdef LINOVEX_HAVE_DESKTOP
        // The window's options are its check boxes; these switches belong to the terminal.
        if (c.headlessOnly) {
            std::fprintf(stderr, "linovex: --log, --trace, --no-clock, --quiet and --json go with --headless\n%s",
                         usage().c_str());
            return 2;
        }
        // The windowed run ends main here, so the process set-up, the instance lock and the driver
        // below belong to the headless run.
        return linovex::desktop::runDesktop(argc, argv, executablePath(argv[0]),
                                            {c.options, c.folder, c.verbose, c.tickSpeed});
#else
        // In a build without the window, a start without --headless always ends here once the
        // earlier checks have passed.
        std::fprintf(stderr, "linovex: this build has no desktop window; start it with --headless\n%s",
                     usage().c_str());
        return 2;
#endif
    }
    // The counterpart of the headlessOnly check: options of the window are refused in a headless
    // run instead of being ignored.
    if (c.tickSpeed != 1.0 || c.verbose) {
        std::fprintf(stderr, "linovex: --tick-speed and --verbose go with the window\n%s", usage().c_str());
        return 2;
    }
    // Must come before the lock, which needs the log folder from these paths, and before the
    // monitor is constructed with the options that carry them.
    c.options.paths = linovex::setUpProcessValues(executablePath(argv[0]), c.folder);
    // A second monitor appending to the same call log would interleave its lines with ours.
    const std::string logFolder = c.options.paths.logFolder();
    // Declared before driver and monitor, so it is destroyed after them; a lock that lives in a
    // narrower scope would end while the monitor still runs.
    linovex::InstanceLock instance;
    // HeldElsewhere is the one result that ends the run; with any other the monitor starts.
    if (instance.take(logFolder) == linovex::InstanceLockResult::HeldElsewhere) {
        std::fprintf(stderr, "linovex: a monitor for the call log in %s is already running; this one ends\n",
                     logFolder.empty() ? "." : logFolder.c_str());
        return 0;
    }
    linovex::capi::ignoreBrokenPipe();
    // libcapi20 runs in a process of its own: nothing a CAPI server sends can crash the monitor.
    linovex::capi::child::ChildCapiDriverSource driver(linovex::capi::child::findInstalledCapiChild());
    // The monitor takes the driver by reference, so the driver has to be declared first: locals
    // are destroyed in reverse order, and it then outlives the monitor.
    linovex::HeadlessMonitor monitor(driver, stdout, stderr, c.options);
    return monitor.run();
}
