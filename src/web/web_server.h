#pragma once
// WebServer: the web view's HTTP server on Debian's libmicrohttpd: the page's files, the JSON
// API, the live events (Server-Sent Events) and /metrics, read-only (GET and HEAD; POST only
// to exchange the token for a cookie). Its own threads serve the requests; what they show of
// the monitor comes from the hub, which the session's thread keeps, and from the history
// file, read on the server's threads with read-only stores of their own.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "web/web_hub.h"
#include "web/web_settings.h"

struct MHD_Daemon;

namespace linovex::web {

// The headers every answer carries.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

// The report page's: its own inline style, and no script at all.
inline constexpr const char* kReportPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; frame-ancestors 'none'; "
    "form-action 'none'";

// tlsAvailable: the libmicrohttpd in use was built with TLS (GnuTLS).
bool tlsAvailable();

class WebServer {
public:
    class Handler;  // the requests' side, on the server's threads

    explicit WebServer(WebHub& hub);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // start: listens and serves; false with error set when it cannot (the address is taken,
    // TLS asked for and not there, a certificate that cannot be read).
    bool start(const WebSettings& settings, std::string& error);
    // stop: every event stream ends, then the server; waits for its threads.
    void stop();
    bool running() const { return daemon_ != nullptr; }
    std::uint16_t port() const { return port_; }
    // url: "http://127.0.0.1:8080/" ("https://" with TLS, "[::1]" for IPv6); "" while stopped.
    const std::string& url() const { return url_; }
    bool tls() const { return tls_; }

private:
    // watchSlowRequests: the watchdog's thread, four times a second, until stop.
    void watchSlowRequests();

    WebHub& hub_;
    std::unique_ptr<Handler> handler_;
    MHD_Daemon* daemon_ = nullptr;
    std::uint16_t port_ = 0;
    std::string url_;
    bool tls_ = false;
    std::string certPem_;  // kept while the server runs: libmicrohttpd reads them in place
    std::string keyPem_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watching_ = false;
    std::thread watchdog_;
};

}  // namespace linovex::web
