/*
 * Finds the library's configuration file, parses it by the library's rules and describes the
 * result for messages. readCapiConfig tries the user's file, then the system one, and hands the
 * text to parseCapiConfig, which cuts it into lines for applyLine. The port stays in signed 16-bit
 * form throughout, and only describeConfig turns it back for display. An empty file name in the
 * result means neither file could be opened, which describeConfig tests first.
 */
#include "capi/access/remote_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "util/files.h"

namespace linovex::capi {
namespace {

// No configuration is larger; a bigger file is read only this far.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;
// The library reads lines with a buffer of this size.
constexpr std::size_t kLineBuffer = 1024;
constexpr int kPortBits = 16;
constexpr long kPortMask = 0xFFFF;
constexpr long kSignBit = 0x8000;

// The cast matters because isspace is undefined for negative char values, such as accented letters
// where char is signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

// nextWord: the word at the start of s (after blanks); s moves behind it.
std::string_view nextWord(std::string_view& s) {
    // At the end of the line this yields an empty word, so missing fields need no check by the
    // caller.
    s = skipBlanks(s);
    std::size_t n = 0;
    while (n < s.size() && !isBlank(s[n])) ++n;
    const std::string_view word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

// The library keeps the port in a short: 65535 reads back as -1 ("no port").
int asLibraryPort(long value) {
    const long low = value & kPortMask;
    // For example 40000 has the sign bit set and becomes 40000 - 65536 = -25536, while 2662 stays
    // as it is.
    return static_cast<int>((low & kSignBit) != 0 ? low - (1L << kPortBits) : low);
}

void applyLine(std::string_view line, CapiConfig& config) {
    line = skipBlanks(line);
    if (line.empty() || line.front() == '#') return;
    if (line.substr(0, 6) != "REMOTE") return;
    nextWord(line);
    // All fields are overwritten even when words are missing, so nothing of an earlier REMOTE line
    // survives: "REMOTE rcapi" leaves the host empty.
    config.driver = std::string(nextWord(line));
    config.host = std::string(nextWord(line));
    const std::string portText(nextWord(line));
    const long port = std::strtol(portText.c_str(), nullptr, 10);
    // strtol gives 0 for missing or non-numeric text too, so both lead to the default port.
    config.port = port == 0 ? kRemoteDefaultPort : asLibraryPort(port);
    config.module = moduleOf(config.driver);
}

std::optional<std::string> readSmallRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. No value means the open
    // failed and the next file may be tried; an empty string ends the search.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // The library would read it; what it finds there is nothing we can know.
        return std::string();
    }
    std::string text(kMaxConfigBytes, '\0');
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(used);
    return text;
}

}  // namespace

RemoteModule moduleOf(std::string_view driver) {
    // strcasecmp needs a terminating null, which a string_view does not guarantee.
    const std::string name(driver);
    if (name.empty()) return RemoteModule::None;
    if (::strcasecmp(name.c_str(), "rcapi") == 0) return RemoteModule::Rcapi;
    if (::strcasecmp(name.c_str(), "fritzbox") == 0) return RemoteModule::Fritzbox;
    if (::strcasecmp(name.c_str(), "standard") == 0) return RemoteModule::None;
    return RemoteModule::Other;
}

CapiConfig parseCapiConfig(std::string_view text) {
    CapiConfig config;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        // A longer line is split: of 1500 characters the first 1023 form one line and the
        // remainder is parsed as another. end is at least 1 here, so the loop advances and the
        // suffix removal is valid.
        end = std::min(end, kLineBuffer - 1);
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        // A last line "REMOTE rcapi host 2662" without a newline therefore gives port 266.
        line.remove_suffix(1);  // the library drops the last character, newline or not
        applyLine(line, config);
    }
    return config;
}

CapiConfig readCapiConfig() {
    std::optional<std::string> text;
    std::string file;
    if (const char* home = std::getenv("HOME")) {
        file = joinPath(home, kUserConfigName);
        text = readSmallRegularFile(file);
    }
    if (!text) {
        file = kSystemConfigPath;
        text = readSmallRegularFile(file);
    }
    if (!text) return {};
    CapiConfig config = parseCapiConfig(*text);
    config.file = file;
    return config;
}

std::string describeConfig(const CapiConfig& config) {
    if (config.file.empty()) return "local device /dev/capi20 (no ~/.capi20rc, no /etc/capi20.conf)";
    if (config.driver.empty()) return "local device /dev/capi20 (" + config.file + " has no REMOTE line)";
    // -1 must be tested before masking, which would show it as 65535.
    const std::string port = config.port == -1 ? std::string("no port") : "port " + std::to_string(config.port & kPortMask);
    return "REMOTE " + config.driver + " " + config.host + " " + port + " (from " + config.file + ")";
}

}  // namespace linovex::capi
