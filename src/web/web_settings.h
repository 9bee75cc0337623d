#pragma once
// WebSettings: what the web view is asked to be: where it listens, the token that guards it,
// the certificate and key of its TLS, and its bounds. Off unless --web or the profile key Web
// names an address. Loopback is the default; any other address only with a token.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "events/line_server.h"

namespace linovex::web {

// WebLimits: how much any client may take of the server.
struct WebLimits {
    std::size_t connections = 256;       // at once, all clients together
    std::size_t connectionsPerIp = 160;  // at once from one address (100 live pages and their requests)
    std::size_t sseClients = 128;        // live event streams at once
    std::size_t sseQueueBytes = 256 * 1024;  // a stream more than this behind is cut off
    std::size_t requestBytes = 16 * 1024;    // request line and headers together (the connection's memory)
    std::size_t urlBytes = 2048;
    std::chrono::seconds idleTimeout{15};   // a connection that sends or takes nothing so long is closed
    std::chrono::seconds requestTime{10};   // a request's line and headers must have come whole by then
    std::chrono::seconds keepAlive{15};     // a comment line on every event stream so often
    std::size_t sessions = 64;              // login cookies kept at once (the oldest goes first)
};

struct WebSettings {
    EventServerAddress address;  // host numeric; port 0 picks a free one (tests)
    std::string token;           // WebToken; empty: no authentication (loopback only)
    std::string certFile;        // WebCert and WebKey: TLS when both are set
    std::string keyFile;
    std::string filesFolder;     // the page's files (index.html, ...), ending in '/'
    std::string historyFile;     // the monitor's history (LINOVEX.sqlite); empty: none
    WebLimits limits;
};

// isLoopbackAddress: 127.0.0.0/8, ::1 or ::ffff:127.x.y.z (numeric addresses only).
bool isLoopbackAddress(const std::string& host);

// readWebSettings: the address of option (--web ADDR:PORT, a bare PORT on loopback), else of
// the profile key Web in section Linovex, with WebToken, WebCert and WebKey from the same
// section. Nothing (and error empty) when the web view is off. Nothing with error set when
// it must not start: an address that is not ADDR:PORT, another address than loopback
// without WebToken, only one of WebCert and WebKey. The error never holds the token.
std::optional<WebSettings> readWebSettings(const std::optional<std::string>& option, std::string& error);

// webAddressProblem: why --web's value cannot be used ("" when it can): not ADDR:PORT, or a
// port out of range.
std::string webAddressProblem(std::string_view text);

}  // namespace linovex::web
