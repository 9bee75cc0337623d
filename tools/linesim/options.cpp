#include "options.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "util/command_line.h"

namespace linovex::linesim {

namespace {

constexpr std::uint32_t kMaxControllers = 127;
// libcapi20 keeps the port as a signed short and takes 65535 (-1) for "no port".
constexpr unsigned long kMaxPort = 65534;
constexpr double kMinSpeed = 0.001;
constexpr double kMaxSpeed = 1000000.0;
constexpr unsigned long kMaxStallMs = 60000;
// The hostile answer is longer than any honest one (100 octets at most) and still fits the
// 2-octet length of an rcapi frame.
constexpr unsigned long kMinHostileOctets = 100;
constexpr unsigned long kMaxHostileOctets = 60000;
constexpr unsigned long kMaxHostileNth = 1000;

bool parseUnsigned(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0 && value <= max;
}

bool parseVersion(const std::string& text, std::array<std::uint32_t, 4>& version) {
    std::istringstream in(text);
    std::string part;
    std::size_t i = 0;
    while (std::getline(in, part, ',')) {
        unsigned long v = 0;
        if (i >= version.size() || !parseUnsigned(part, UINT32_MAX, v)) return false;
        version[i++] = static_cast<std::uint32_t>(v);
    }
    return i == version.size() && text.back() != ',';
}

// parseHostileAnswer: "OCTETS[:NTH]" within their bounds.
bool parseHostileAnswer(const std::string& text, Options& options) {
    const std::size_t colon = text.find(':');
    unsigned long octets = 0;
    unsigned long nth = 1;
    if (!parseUnsigned(text.substr(0, colon), kMaxHostileOctets, octets) || octets < kMinHostileOctets) return false;
    if (colon != std::string::npos && (!parseUnsigned(text.substr(colon + 1), kMaxHostileNth, nth) || nth == 0)) {
        return false;
    }
    options.hostileOctets = static_cast<std::uint16_t>(octets);
    options.hostileNth = static_cast<std::uint16_t>(nth);
    return true;
}

using Row = cli::Option<Options>;

// The simulator's options, in the order of its usage text.
const Row kOptions[] = {
    {{"--port", "P",
      "listen on port P (0, the default: pick a free one); the port is printed as \"linovex-linesim: listening "
      "on 127.0.0.1 port P\""},
     [](Options& o, const std::string& v, std::string& e) {
         unsigned long p = 0;
         if (!parseUnsigned(v, kMaxPort, p)) return e = "--port needs 0 to 65534", false;
         o.port = static_cast<std::uint16_t>(p);
         return true;
     }},
    {{"--manufacturer", "TEXT", "manufacturer string (default \"AVM Berlin (simulated line)\")"},
     [](Options& o, const std::string& v, std::string& e) {
         if (v.size() >= kManufacturerFieldSize) return e = "--manufacturer is limited to 63 characters", false;
         o.identity.manufacturer = v;
         return true;
     }},
    {{"--capi-version", "A,B,C,D", "CAPI major, minor, manufacturer major, minor (default 2,0,3,1)"},
     [](Options& o, const std::string& v, std::string& e) {
         if (!parseVersion(v, o.identity.version)) {
             return e = "--capi-version needs CAPImaj,CAPImin,MANUmaj,MANUmin", false;
         }
         return true;
     }},
    {{"--serial", "TEXT", "serial number, up to 7 characters (default SIM0001)"},
     [](Options& o, const std::string& v, std::string& e) {
         if (v.size() >= kSerialFieldSize) return e = "--serial is limited to 7 characters", false;
         o.identity.serial = v;
         return true;
     }},
    {{"--controllers", "N", "controllers in the profile, 1 to 127 (default 1)"},
     [](Options& o, const std::string& v, std::string& e) {
         unsigned long n = 0;
         if (!parseUnsigned(v, kMaxControllers, n) || n == 0) return e = "--controllers needs 1 to 127", false;
         o.identity.controllers = static_cast<std::uint32_t>(n);
         return true;
     }},
    {{"--scenario", "PATH",
      "a frames file, or a folder of *.frames files; repeatable; the files play one after the other"},
     [](Options& o, const std::string& v, std::string&) {
         o.scenarios.push_back(v);
         return true;
     }},
    {{"--speed", "FACTOR", "play the scenario FACTOR times as fast (default 1)"},
     [](Options& o, const std::string& v, std::string& e) {
         char* end = nullptr;
         const double s = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !std::isfinite(s) || s < kMinSpeed || s > kMaxSpeed) {
             return e = "--speed needs a factor above 0 (e.g. 10 plays ten times as fast)", false;
         }
         o.speed = s;
         return true;
     }},
    {{"--loop", "", "start the scenario again after its end"},
     [](Options& o, const std::string&, std::string&) { return o.loop = true; }},
    {{"--stall-ms", "N",
      "hold every answer (to the management questions, REGISTER and every request) N ms before sending it, as "
      "a slow or overloaded server does; trace frames are not held (default 0, up to 60000)"},
     [](Options& o, const std::string& v, std::string& e) {
         unsigned long ms = 0;
         if (!parseUnsigned(v, kMaxStallMs, ms)) return e = "--stall-ms needs 0 to 60000", false;
         o.stallMs = static_cast<std::uint32_t>(ms);
         return true;
     }},
    {{"--hostile-answer", "OCTETS[:NTH]",
      "answer the NTH GET_VERSION question (default the first; counted over all connections) with a frame of "
      "OCTETS octets in all: the version answer, then filler, the rcapi length saying so, as a hostile server "
      "does to overflow the client's buffers (rcapi only; OCTETS 100 to 60000, NTH 1 to 1000)"},
     [](Options& o, const std::string& v, std::string& e) {
         if (!parseHostileAnswer(v, o)) {
             return e = "--hostile-answer needs OCTETS[:NTH], OCTETS 100 to 60000, NTH 1 to 1000", false;
         }
         return true;
     }},
    {{"--log-frames", "FILE",
      "write \"<CLOCK_MONOTONIC ns> <controller> <octets>\" for every trace frame when it is sent (for "
      "measuring the monitor's latency)"},
     [](Options& o, const std::string& v, std::string&) {
         o.frameLogFile = v;
         return true;
     }},
    {{"--record", "FILE",
      "write every message received from a client to FILE, one per line: \"<seconds> <hex octets>\"; notes on "
      "answers as \"# ...\" lines"},
     [](Options& o, const std::string& v, std::string&) {
         o.recordFile = v;
         return true;
     }},
    {{"--protocol", "P", "rcapi (default) or fritzbox: the libcapi20 module served"},
     [](Options& o, const std::string& v, std::string& e) {
         if (v == "rcapi") return o.protocol = Protocol::Rcapi, true;
         if (v == "fritzbox") return o.protocol = Protocol::Fritzbox, true;
         return e = "--protocol is rcapi or fritzbox", false;
     }},
    {{"--write-rc", "DIR", "write DIR/.capi20rc pointing libcapi20 at this server"},
     [](Options& o, const std::string& v, std::string&) {
         o.rcFolder = v;
         return true;
     }},
    {{"--check", "", "only read the scenarios and report errors (exit 1 on errors)"},
     [](Options& o, const std::string&, std::string&) { return o.check = true; }},
    {{"--help", "", "this text", true}, [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {{"--version", "", "the simulator's own version (the CAPI version it offers: --capi-version)", true},
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    std::vector<std::string> operands;
    if (!cli::parseArguments<Options>(args, kOptions, options, operands, error)) {
        if (error.rfind("unknown option", 0) == 0) error += " (see --help)";
        return false;
    }
    if (!operands.empty()) {
        error = "unexpected argument \"" + operands.front() + "\" (see --help)";
        return false;
    }
    if (options.hostileOctets != 0 && options.protocol != Protocol::Rcapi) {
        // With fritzbox the library answers GET_VERSION itself: the server is never asked.
        error = "--hostile-answer is for --protocol rcapi only (fritzbox never asks the server the version)";
        return false;
    }
    return true;
}

std::string usageText() {
    return cli::usageText(
        "Usage: linovex-linesim [--port P] [--protocol P] [--controllers N] [--manufacturer TEXT]\n"
        "                       [--capi-version A,B,C,D] [--serial TEXT] [--scenario PATH]... [--speed FACTOR]\n"
        "                       [--loop] [--stall-ms N] [--hostile-answer OCTETS[:NTH]] [--log-frames FILE]\n"
        "                       [--record FILE] [--write-rc DIR]\n"
        "       linovex-linesim --check --scenario PATH...\n"
        "       linovex-linesim --help | --version\n"
        "A simulated ISDN adapter: a remote-CAPI server (rcapi or fritzbox) on 127.0.0.1 for libcapi20.\n"
        "It answers the GET_* questions and REGISTER, confirms every request, and while an\n"
        "application has switched on the D-channel trace of a controller (AVM or Berkom form)\n"
        "it plays that controller's frames from the scenarios as MANUFACTURER_IND.\n"
        "\n",
        cli::rowsOf<Options>(kOptions),
        "\n"
        "Example: linovex-linesim --controllers 2 --scenario scenarios/demo.frames --loop --write-rc DIR\n"
        "then run the monitor with HOME=DIR linovex --headless --no-clock (without --no-clock a monitor\n"
        "allowed to set the clock would take the scenario's date). Scenario format: tools/linesim/README.md.\n");
}

}  // namespace linovex::linesim
