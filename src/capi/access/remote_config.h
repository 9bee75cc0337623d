#pragma once
// The configuration libcapi20 reads: $HOME/.capi20rc, or /etc/capi20.conf when that cannot
// be opened. A REMOTE line names the module (rcapi, fritzbox) and the server; without one
// the library uses the local device /dev/capi20. The monitor reads it with the library's
// own rules to know the framing of the application's socket and to name the place to look
// when the connection fails.
#include <optional>
#include <string>
#include <string_view>

namespace linovex::capi {

// The framings of libcapi20's remote modules (none for the local device).
enum class RemoteModule { None, Rcapi, Fritzbox, Other };

struct CapiConfig {
    std::string file;    // the file read; empty when neither exists
    std::string driver;  // the REMOTE line's module name as written
    std::string host;
    int port = -1;  // as the library keeps it (a signed 16-bit value; -1: none)
    RemoteModule module = RemoteModule::None;
};

// kUserConfigName / kSystemConfigPath: the two files, in the order the library tries them.
inline constexpr const char* kUserConfigName = ".capi20rc";
inline constexpr const char* kSystemConfigPath = "/etc/capi20.conf";
// kRemoteDefaultPort: the library's port for a REMOTE line without one (or with 0).
inline constexpr int kRemoteDefaultPort = 2662;

// parseCapiConfig: the settings of one file's text. Like the library, every line loses its
// last character (the newline it expects), keywords are case-sensitive and may follow
// blanks, and a later REMOTE line replaces an earlier one.
CapiConfig parseCapiConfig(std::string_view text);

// readCapiConfig: the file the library would read now (HOME from the environment), parsed.
CapiConfig readCapiConfig();

// moduleOf: the framing of a module name, compared without regard to case as the library does.
RemoteModule moduleOf(std::string_view driver);

// describeConfig: where the library looked and what it was told, for a message:
// "REMOTE rcapi 127.0.0.1 port 2662 (from /home/u/.capi20rc)" or
// "local device /dev/capi20 (no ~/.capi20rc, no /etc/capi20.conf)".
std::string describeConfig(const CapiConfig& config);

}  // namespace linovex::capi
