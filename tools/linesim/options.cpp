#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace linovex::linesim {

namespace {

constexpr std::uint32_t kMaxControllers = 127;
// libcapi20 keeps the port as a signed short and takes 65535 (-1) for "no port".
constexpr unsigned long kMaxPort = 65534;
constexpr double kMinSpeed = 0.001;
constexpr double kMaxSpeed = 1000000.0;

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

struct OptionRow {
    const char* name;
    bool takesValue;
    std::function<bool(Options&, const std::string&, std::string&)> apply;
};

const std::vector<OptionRow>& optionTable() {
    static const std::vector<OptionRow> rows{
        {"--port", true,
         [](Options& o, const std::string& v, std::string& e) {
             unsigned long p = 0;
             if (!parseUnsigned(v, kMaxPort, p)) return e = "--port needs 0 to 65534", false;
             o.port = static_cast<std::uint16_t>(p);
             return true;
         }},
        {"--manufacturer", true,
         [](Options& o, const std::string& v, std::string& e) {
             if (v.size() >= kManufacturerFieldSize) return e = "--manufacturer is limited to 63 characters", false;
             o.identity.manufacturer = v;
             return true;
         }},
        {"--capi-version", true,
         [](Options& o, const std::string& v, std::string& e) {
             if (!parseVersion(v, o.identity.version)) {
                 return e = "--capi-version needs CAPImaj,CAPImin,MANUmaj,MANUmin", false;
             }
             return true;
         }},
        {"--serial", true,
         [](Options& o, const std::string& v, std::string& e) {
             if (v.size() >= kSerialFieldSize) return e = "--serial is limited to 7 characters", false;
             o.identity.serial = v;
             return true;
         }},
        {"--controllers", true,
         [](Options& o, const std::string& v, std::string& e) {
             unsigned long n = 0;
             if (!parseUnsigned(v, kMaxControllers, n) || n == 0) return e = "--controllers needs 1 to 127", false;
             o.identity.controllers = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"--scenario", true,
         [](Options& o, const std::string& v, std::string&) {
             o.scenarios.push_back(v);
             return true;
         }},
        {"--speed", true,
         [](Options& o, const std::string& v, std::string& e) {
             char* end = nullptr;
             const double s = std::strtod(v.c_str(), &end);
             if (v.empty() || *end != '\0' || !std::isfinite(s) || s < kMinSpeed || s > kMaxSpeed) {
                 return e = "--speed needs a factor above 0 (e.g. 10 plays ten times as fast)", false;
             }
             o.speed = s;
             return true;
         }},
        {"--loop", false, [](Options& o, const std::string&, std::string&) { return o.loop = true; }},
        {"--record", true,
         [](Options& o, const std::string& v, std::string&) {
             o.recordFile = v;
             return true;
         }},
        {"--log-frames", true,
         [](Options& o, const std::string& v, std::string&) {
             o.frameLogFile = v;
             return true;
         }},
        {"--protocol", true,
         [](Options& o, const std::string& v, std::string& e) {
             if (v == "rcapi") return o.protocol = Protocol::Rcapi, true;
             if (v == "fritzbox") return o.protocol = Protocol::Fritzbox, true;
             return e = "--protocol is rcapi or fritzbox", false;
         }},
        {"--write-rc", true,
         [](Options& o, const std::string& v, std::string&) {
             o.rcFolder = v;
             return true;
         }},
        {"--check", false, [](Options& o, const std::string&, std::string&) { return o.check = true; }},
        {"--help", false, [](Options& o, const std::string&, std::string&) { return o.help = true; }},
        {"--version", false, [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    };
    return rows;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const auto& rows = optionTable();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) { return name == r.name; });
        if (row == rows.end()) {
            error = "unknown option \"" + args[i] + "\" (see --help)";
            return false;
        }
        if (row->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!row->takesValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        if (!row->apply(options, value, error)) return false;
    }
    return true;
}

std::string usageText() {
    return "Usage: linovex-linesim [options]\n"
           "A simulated ISDN adapter: a remote-CAPI server (rcapi or fritzbox) on 127.0.0.1 for libcapi20.\n"
           "It answers the GET_* questions and REGISTER, confirms every request, and while an\n"
           "application has switched on the D-channel trace of a controller (AVM or Berkom form)\n"
           "it plays that controller's frames from the scenarios as MANUFACTURER_IND.\n"
           "\n"
           "  --port P            listen on port P (0, the default: pick a free one); the port is\n"
           "                      printed as \"linovex-linesim: listening on 127.0.0.1 port P\"\n"
           "  --manufacturer TEXT manufacturer string (default \"AVM Berlin (simulated line)\")\n"
           "  --capi-version A,B,C,D  CAPI major, minor, manufacturer major, minor (default 2,0,3,1)\n"
           "  --serial TEXT       serial number, up to 7 characters (default SIM0001)\n"
           "  --controllers N     controllers in the profile, 1 to 127 (default 1)\n"
           "  --scenario PATH     a frames file, or a folder of *.frames files; repeatable;\n"
           "                      the files play one after the other\n"
           "  --speed FACTOR      play the scenario FACTOR times as fast (default 1)\n"
           "  --loop              start the scenario again after its end\n"
           "  --log-frames FILE   write \"<CLOCK_MONOTONIC ns> <controller> <octets>\" for every trace frame\n"
           "                      when it is sent (for measuring the monitor's latency)\n"
           "  --record FILE       write every message received from a client to FILE, one per line:\n"
           "                      \"<seconds> <hex octets>\"; notes on answers as \"# ...\" lines\n"
           "  --protocol P        rcapi (default) or fritzbox: the libcapi20 module served\n"
           "  --write-rc DIR      write DIR/.capi20rc pointing libcapi20 at this server\n"
           "  --check             only read the scenarios and report errors (exit 1 on errors)\n"
           "  --help              this text\n"
           "  --version           the simulator's own version (the CAPI version it offers: --capi-version)\n"
           "\n"
           "Example: linovex-linesim --controllers 2 --scenario scenarios/demo.frames --loop --write-rc DIR\n"
           "then run the monitor with HOME=DIR. Scenario format: tools/linesim/README.md.\n";
}

}  // namespace linovex::linesim
