/*
 * Serves the web view over libmicrohttpd. WebServer::start opens the socket, builds a Handler,
 * hands its static functions to the daemon as callbacks and starts a watchdog thread. A request
 * passes Handler::access, then answer, which checks length, host, method and login in that order
 * before it picks a Reply for queue; event streams go through openEvents instead, and readStream
 * pulls their bytes from the hub. The server's threads and the watchdog share the table of open
 * connections under the handler's mutex. stop must undo all this in a fixed order, since callbacks
 * and watchdog both use the handler.
 */
#include "web/web_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string_view>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "events/host_port.h"
#include "events/listening_socket.h"
#include "util/files.h"
#include "util/text.h"
#include "web/web_auth.h"
#include "web/web_calls.h"
#include "web/web_files.h"
#include "web/web_metrics.h"

namespace linovex::web {

namespace {

constexpr int kBacklog = 64;


constexpr unsigned kThreads = 4;  // history reads on one do not hold up the others
// Bound for the certificate and for the key, each on its own.
constexpr std::size_t kMaxPemBytes = 1024 * 1024;
// The block size libmicrohttpd is given for an event stream, so readStream is offered buffers of
// about this size.
constexpr std::size_t kStreamBlock = 16 * 1024;
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";

// Takes the place of libmicrohttpd's own logger, which would write to stderr.
void quietLogger(void*, const char*, va_list) {}

// Answer: one response to queue.
struct Reply {
    unsigned status = MHD_HTTP_OK;
    std::string body;
    // A bare pointer, here as in policy: the text must outlive the reply, so it has to be a
    // literal or other static text, not a local string's data.
    const char* contentType = kJson;
    // Answers hold live or private data, so caching is off unless a reply says otherwise; pageFile
    // does.
    bool noStore = true;
    std::string allow;      // 405: the methods the path takes
    std::string setCookie;  // the login's cookie
    bool askForToken = false;
    const char* policy = kContentSecurityPolicy;
};

// No quotes are put around jsonText's result here; only the braces and the key are.
Reply jsonError(unsigned status, const std::string& what) {
    Reply r;
    r.status = status;
    r.body = "{\"error\":" + jsonText(what) + "}";
    return r;
}

// The view points into libmicrohttpd's memory for this request, so it must not be kept past it. A
// missing header and an empty one both give an empty view.
std::string_view headerOf(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// A Host header naming this machine: a loopback address or "localhost", with or without a port.
bool loopbackHost(std::string_view host) {
    const auto split = splitHostPort(host);
    if (!split || split->host.empty()) return false;
    return equalsNoCase(split->host, "localhost") || isLoopbackAddress(std::string(split->host));
}

}  // namespace

bool tlsAvailable() { return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES; }

// One event stream's response: its stream in the hub and the connection it parks.
struct StreamContext {
    // Owned by the response once that exists: freeStream deletes it when libmicrohttpd drops the
    // response. Until then openEvents must release it itself.
    WebHub* hub = nullptr;
    MHD_Connection* connection = nullptr;
    std::shared_ptr<WebHub::Stream> stream;
};

// Its static functions are called on several server threads at once, with the handler as cls. It
// must therefore be whole before the daemon starts and outlive it.
class WebServer::Handler {
public:
    // Keeps its own copy of the settings, so the caller's may go away after start. Without a
    // history file there is no reader, and historyReply answers 503.
    Handler(WebHub& hub, const WebSettings& settings)
        : hub_(hub), settings_(settings), sessions_(settings.limits.sessions),
          history_(settings.historyFile.empty() ? nullptr : std::make_unique<HistoryReader>(settings.historyFile)) {}

    // libmicrohttpd calls this several times for one request, with *context null only at the first
    // call. The handler's address serves as the mark that the headers were seen; it is not owned
    // by the request.
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* /*upload*/, std::size_t* uploadSize, void** context) {
        auto* self = static_cast<Handler*>(cls);
        if (*context == nullptr) self->requestArrived(connection);
        // The first call comes with the headers. No path takes a body: a request that brings
        // one is answered at once and its connection closed, the body unread; any other is
        // answered at the next call, once libmicrohttpd has the whole request and can keep
        // the connection for the next one.
        if (*context == nullptr) {
            *context = self;
            const std::string_view length = headerOf(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
            // A length of "0" counts as no body. Transfer-Encoding needs its own test because a
            // chunked body comes without a Content-Length.
            if ((!length.empty() && length != "0") || !headerOf(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty()) {
                return self->queue(connection, jsonError(MHD_HTTP_CONTENT_TOO_LARGE, "no path takes a body"));
            }
            // Yes with no response queued means "go on": libmicrohttpd calls again for this
            // request.
            return MHD_YES;
        }
        // Setting the size to zero tells libmicrohttpd that the bytes were taken. Left as it was,
        // the same bytes would be offered again.
        if (*uploadSize > 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        return self->answer(connection, url != nullptr ? url : "", method != nullptr ? method : "");
    }

    // The position is ignored because a stream only moves forward; what comes next is known to the
    // hub's stream alone.
    static ssize_t readStream(void* cls, std::uint64_t /*position*/, char* buffer, std::size_t max) {
        auto* context = static_cast<StreamContext*>(cls);
        std::size_t n = 0;
        switch (context->hub->read(*context->stream, buffer, max, n)) {
            case StreamRead::Data: return static_cast<ssize_t>(n);
            case StreamRead::Parked: return 0;  // suspended until the next event resumes it
            // Ends the connection without the proper end of the chunked body, so the client can
            // tell a cut stream from one that ended in order.
            case StreamRead::CutOff: return MHD_CONTENT_READER_END_WITH_ERROR;
            case StreamRead::Ended: return MHD_CONTENT_READER_END_OF_STREAM;
        }
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }

    // The connections waiting for a request, each since when: one that trickles its request
    // in (a byte now and then, never idle for long) is cut off once requestTime has passed.
    static void connectionNotice(void* cls, MHD_Connection* connection, void** /*socket*/,
                                 MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Handler*>(cls);
        const std::lock_guard lock(self->watchMutex_);
        // Told before libmicrohttpd closes the socket: under the lock, cutSlow never sees a
        // descriptor that was closed and given to another file.
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            self->watched_[connection] = {std::chrono::steady_clock::now(), true};
        } else {
            // The pointer is dead after this notice and may be used again for a new connection, so
            // the entry has to go now.
            self->watched_.erase(connection);
        }
    }

    static void requestCompleted(void* cls, MHD_Connection* connection, void** /*context*/,
                                 MHD_RequestTerminationCode /*why*/) {
        auto* self = static_cast<Handler*>(cls);
        const std::lock_guard lock(self->watchMutex_);
        // Kept open for the next request: that one has its own time.
        if (const auto found = self->watched_.find(connection); found != self->watched_.end()) {
            found->second = {std::chrono::steady_clock::now(), true};
        }
    }

    // From here the connection is exempt from cutSlow. Without this an event stream, one request
    // that may last for hours, would be shut after requestTime.
    void requestArrived(MHD_Connection* connection) {
        const std::lock_guard lock(watchMutex_);
        if (const auto found = watched_.find(connection); found != watched_.end()) found->second.waiting = false;
    }

    // cutSlow: shuts the socket of every connection whose request has not come whole within
    // requestTime; libmicrohttpd then finds it ended and closes it.
    void cutSlow() {
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard lock(watchMutex_);
        for (auto& [connection, watch] : watched_) {
            // With the default of 10 seconds, a connection opened at 0 s whose headers are not in
            // is shut at the first pass from 10 s on. One kept open after an answer counts as
            // waiting too, from the end of that answer.
            if (!watch.waiting || now - watch.since < settings_.limits.requestTime) continue;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            // Shut down but not closed: the descriptor belongs to libmicrohttpd, which closes it
            // itself.
            if (info != nullptr) ::shutdown(info->connect_fd, SHUT_RDWR);
            // Starts the time anew, so the passes that follow do not shut the same socket again
            // while libmicrohttpd is still closing it.
            watch.since = now;  // once is enough
        }
    }

    // The hub gives up the stream before the context goes, since the context holds the pointer to
    // it. This also lowers the count of streams that stop waits for.
    static void freeStream(void* cls) {
        auto* context = static_cast<StreamContext*>(cls);
        context->hub->closeStream(context->stream);
        delete context;
    }

private:
    MHD_Result answer(MHD_Connection* connection, const std::string& path, const std::string& method) {
        // HEAD takes the same path as GET; libmicrohttpd sends the headers and leaves out the
        // body.
        const bool get = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
        const bool post = method == MHD_HTTP_METHOD_POST;
        if (targetLength(connection, path) > settings_.limits.urlBytes) {
            return queue(connection, jsonError(MHD_HTTP_URI_TOO_LONG, "URL too long"));
        }
        // Without a token only this machine may ask; a page of another site that made its name
        // point at loopback (DNS rebinding) names another host.
        if (settings_.token.empty() && !loopbackHost(headerOf(connection, MHD_HTTP_HEADER_HOST))) {
            return queue(connection, jsonError(MHD_HTTP_MISDIRECTED_REQUEST, "this server answers only to localhost"));
        }
        // Comes before the test for GET because this is the one path that takes POST. It also
        // comes before the login check, as nobody could log in otherwise.
        if (path == "/api/login") {
            if (!post) return queue(connection, notAllowed("POST"));
            return queue(connection, login(connection));
        }
        if (!get) return queue(connection, notAllowed("GET, HEAD"));
        // The page's own files stay outside the guard, so a browser can load the page before it
        // has a cookie. rfind from position 0 is a prefix test. An unknown path below /api/ is
        // guarded as well: 401 without a login, 404 with one.
        const bool guarded = path.rfind("/api/", 0) == 0 || path == "/metrics" || path == "/report.html";
        if (guarded && !authorised(connection)) {
            Reply r = jsonError(MHD_HTTP_UNAUTHORIZED, "unauthorized");
            r.askForToken = true;
            return queue(connection, r);
        }
        // Not a Reply like the others: the answer has no end yet, so openEvents queues its own
        // response.
        if (path == "/api/events") return openEvents(connection);
        if (path == "/api/channels") {
            Reply r;
            r.body = hub_.channelsJson();
            return queue(connection, r);
        }
        if (path == "/metrics") {
            Reply r;
            r.body = metricsText(hub_.counts());
            r.contentType = kMetricsContentType;
            return queue(connection, r);
        }
        if (path == "/api/calls" || path == "/api/summary" || path == "/report.html") {
            return queue(connection, historyReply(connection, path));
        }
        // Keeps a mistyped API path from being looked up as a page file; it gets a JSON error
        // instead of plain text.
        if (path.rfind("/api/", 0) == 0) return queue(connection, jsonError(MHD_HTTP_NOT_FOUND, "no such path"));
        return queue(connection, pageFile(path));
    }

    // targetLength: the path with its query (libmicrohttpd hands them over apart).
    static std::size_t targetLength(MHD_Connection* connection, const std::string& path) {
        std::size_t length = path.size();
        MHD_get_connection_values(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* cls, MHD_ValueKind, const char* key, const char* value) {
                *static_cast<std::size_t*>(cls) += 2 + std::strlen(key) + (value != nullptr ? std::strlen(value) : 0);
                // Yes asks for the next argument; No would end the count early.
                return MHD_YES;
            },
            &length);
        return length;
    }

    Reply historyReply(MHD_Connection* connection, const std::string& path) {
        if (!history_) return jsonError(MHD_HTTP_SERVICE_UNAVAILABLE, "the history is off");
        const Query query = [connection](const char* key) -> std::optional<std::string> {
            const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
            // Nothing for a key that is absent or has no "=", but an empty text for "x=". The
            // reader can tell the two apart.
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        };
        const std::string language(headerOf(connection, MHD_HTTP_HEADER_ACCEPT_LANGUAGE));
        // The last branch stands for /report.html: answer sends only these three paths here.
        HistoryAnswer a = path == "/api/calls"     ? history_->calls(query)
                          : path == "/api/summary" ? history_->summary(query)
                                                   : history_->report(query, language);
        Reply r;
        r.status = a.status;
        r.body = std::move(a.body);
        r.contentType = a.html ? "text/html; charset=utf-8" : kJson;
        // The report carries its style inline, which the common policy would block.
        if (a.html) r.policy = kReportPolicy;
        return r;
    }

    Reply notAllowed(const char* allow) {
        Reply r = jsonError(MHD_HTTP_METHOD_NOT_ALLOWED, "the web view only reads");
        // A 405 must name the methods that do work, hence the Allow header.
        r.allow = allow;
        return r;
    }

    bool authorised(MHD_Connection* connection) const {
        if (settings_.token.empty()) return true;
        // A bearer token decides alone when one is sent: a wrong one is refused even if a valid
        // cookie comes with it.
        if (const auto bearer = bearerToken(headerOf(connection, MHD_HTTP_HEADER_AUTHORIZATION))) {
            // The time taken must not show how much of a guess was right.
            return equalInConstantTime(settings_.token, *bearer);
        }
        if (const auto id = cookieValue(headerOf(connection, MHD_HTTP_HEADER_COOKIE), kSessionCookie)) {
            return sessions_.valid(*id);
        }
        return false;
    }

    Reply login(MHD_Connection* connection) {
        Reply r;
        r.status = MHD_HTTP_NO_CONTENT;
        // With no token set there is nothing to exchange: 204 and no cookie, and authorised lets
        // the requests through anyway.
        if (settings_.token.empty()) return r;
        // The token is taken from the Authorization header only, since access turns away a request
        // with a body.
        const auto bearer = bearerToken(headerOf(connection, MHD_HTTP_HEADER_AUTHORIZATION));
        if (!bearer || !equalInConstantTime(settings_.token, *bearer)) {
            Reply refused = jsonError(MHD_HTTP_UNAUTHORIZED, "unauthorized");
            refused.askForToken = true;
            return refused;
        }
        const std::string id = sessions_.create();
        // An empty id must not become a cookie, so the login fails instead.
        if (id.empty()) return jsonError(MHD_HTTP_SERVICE_UNAVAILABLE, "no randomness for a session");
        // HttpOnly hides the cookie from the page's scripts, and SameSite=Strict keeps it out of
        // requests that other sites start. With no expiry given, the browser drops it at the end
        // of its session.
        r.setCookie = std::string(kSessionCookie) + "=" + id + "; HttpOnly; SameSite=Strict; Path=/";
        // Secure holds the cookie back from plain http, so it is set only when this server speaks
        // TLS.
        if (tls_) r.setCookie += "; Secure";
        return r;
    }

    Reply pageFile(const std::string& path) const {
        Reply r;
        r.noStore = false;
        const auto name = pageFileName(path);
        // A path that pageFileName does not take and a file that cannot be read get the same 404.
        const auto file = name ? readPageFile(settings_.filesFolder, *name) : std::nullopt;
        if (!file) {
            r.status = MHD_HTTP_NOT_FOUND;
            r.body = "not found\n";
            r.contentType = kText;
            return r;
        }
        r.body = file->bytes;
        // The pointer is used after file is gone, so contentType must point to static text.
        r.contentType = file->contentType;
        return r;
    }

    MHD_Result openEvents(MHD_Connection* connection) {
        auto* context = new StreamContext;
        context->hub = &hub_;
        context->connection = connection;
        // The hub gets two functions to park and wake the connection and needs no libmicrohttpd
        // calls of its own.
        context->stream = hub_.openStream(
            {[connection] { MHD_suspend_connection(connection); }, [connection] { MHD_resume_connection(connection); }});
        // No stream was opened, so the context is deleted directly; freeStream would hand the hub
        // a null stream to close.
        if (!context->stream) {
            delete context;
            return queue(connection, jsonError(MHD_HTTP_SERVICE_UNAVAILABLE, "too many event streams"));
        }
        // The size is unknown because events keep coming. From success on, the response owns the
        // context and calls freeStream at its end.
        MHD_Response* response =
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &Handler::readStream, context, &Handler::freeStream);
        if (response == nullptr) {
            freeStream(context);
            return MHD_NO;
        }
        addCommonHeaders(response, true, kContentSecurityPolicy);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream; charset=utf-8");
        // Asks a reverse proxy that knows this header not to hold events back in its buffer.
        MHD_add_response_header(response, "X-Accel-Buffering", "no");
        const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
        // Gives up only this function's hold; a queued response lives on until it is sent. If
        // queueing failed, this was the last hold and the context is freed here.
        MHD_destroy_response(response);
        return result;
    }

    static void addCommonHeaders(MHD_Response* response, bool noStore, const char* policy) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_SECURITY_POLICY, policy);
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        // "no-store" forbids keeping a copy; "no-cache" allows one but has it checked with the
        // server before each use.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, noStore ? "no-store" : "no-cache");
    }

    MHD_Result queue(MHD_Connection* connection, const Reply& r) {
        // Copied, because the reply is often a temporary that is gone before libmicrohttpd sends
        // it. The const_cast changes nothing: the bytes are only read.
        MHD_Response* response =
            MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
        addCommonHeaders(response, r.noStore, r.policy);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType);
        if (!r.allow.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, r.allow.c_str());
        if (!r.setCookie.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, r.setCookie.c_str());
        if (r.askForToken) MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
        const MHD_Result result = MHD_queue_response(connection, r.status, response);
        MHD_destroy_response(response);
        return result;
    }

public:
    // Set by start before the daemon runs and only read afterwards, so the server's threads need
    // no lock for it.
    bool tls_ = false;

private:
    WebHub& hub_;
    WebSettings settings_;
    Sessions sessions_;
    std::unique_ptr<HistoryReader> history_;
    // Watch: since when a connection waits for its request, or that one is being answered.
    struct Watch {
        std::chrono::steady_clock::time_point since;
        bool waiting = true;
    };
    // Guards watched_ between the server's threads and the watchdog. It is another mutex than
    // WebServer's of the same name.
    std::mutex watchMutex_;
    std::unordered_map<MHD_Connection*, Watch> watched_;  // every open connection
};

WebServer::WebServer(WebHub& hub) : hub_(hub) {}

// A thread object destroyed while still joinable ends the program, so the watchdog has to be
// joined first.
WebServer::~WebServer() { stop(); }

bool WebServer::start(const WebSettings& settings, std::string& error) {
    // Makes a second start a restart: the old daemon lets go of its port before the new socket is
    // opened.
    stop();
    const bool wantTls = !settings.certFile.empty() || !settings.keyFile.empty();
    if (wantTls) {
        if (!tlsAvailable()) {
            error = "TLS was asked for (WebCert, WebKey) but this libmicrohttpd was built without it";
            return false;
        }
        // The cap passed is one above the limit, so the size test can tell a file of exactly
        // 1048576 bytes, taken, from a longer one, refused.
        if (!readWholeFile(settings.certFile, certPem_, kMaxPemBytes + 1) || certPem_.size() > kMaxPemBytes) {
            error = "the certificate " + settings.certFile + " (WebCert) cannot be read";
            return false;
        }
        if (!readWholeFile(settings.keyFile, keyPem_, kMaxPemBytes + 1) || keyPem_.size() > kMaxPemBytes) {
            error = "the key " + settings.keyFile + " (WebKey) cannot be read";
            return false;
        }
    }
    const ListeningSocket socket = openListeningSocket(settings.address, kBacklog, true, error);
    if (socket.fd < 0) return false;
    const int fd = socket.fd;
    const std::string& host = socket.host;
    // Taken from the socket and not from the settings: with port 0 only the socket knows the port
    // it got.
    port_ = socket.port;
    // Counterpart of endStreams in stop; it comes before the daemon so that the first event
    // request finds the hub ready.
    hub_.acceptStreams();
    handler_ = std::make_unique<Handler>(hub_, settings);
    handler_->tls_ = wantTls;
    const WebLimits& limits = settings.limits;
    // Parking a stream needs suspend and resume, which libmicrohttpd allows only with this flag.
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (wantTls) flags |= MHD_USE_TLS;
    // Each entry is option, number, pointer; for the two notices the number holds the function and
    // the pointer its cls. The logger comes first so that it is in place while the other options
    // are read.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&quietLogger), nullptr},
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, kThreads, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connections), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connectionsPerIp), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idleTimeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.requestBytes), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Handler::connectionNotice), handler_.get()},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Handler::requestCompleted), handler_.get()},
    };
    if (wantTls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, certPem_.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, keyPem_.data()});
    }
    // The array carries no length, so libmicrohttpd reads up to this entry.
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // The port is 0 because the listening socket is already open and passed as an option.
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Handler::access, handler_.get(), MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(fd);
        handler_.reset();
        error = wantTls ? "the web server could not start (is " + settings.keyFile + " the key of " +
                              settings.certFile + "?)"
                        : "the web server could not start";
        return false;
    }
    tls_ = wantTls;
    // Set before the thread exists, which would otherwise see false and end at once.
    watching_ = true;
    watchdog_ = std::thread([this] { watchSlowRequests(); });
    url_ = std::string(wantTls ? "https://" : "http://") + host + ":" + std::to_string(port_) + "/";
    return true;
}

void WebServer::watchSlowRequests() {
    std::unique_lock lock(watchMutex_);
    while (watching_) {
        // A wake without cause does no harm: it only brings a pass forward. The lock is held
        // during cutSlow, which takes the handler's mutex inside it; keep that order.
        watchWake_.wait_for(lock, std::chrono::milliseconds(250));
        if (watching_) handler_->cutSlow();
    }
}

void WebServer::stop() {
    // Makes stop harmless when repeated or when start never succeeded.
    if (daemon_ == nullptr) return;
    {
        const std::lock_guard lock(watchMutex_);
        watching_ = false;
    }
    watchWake_.notify_all();
    // Joined before the handler is reset below, because cutSlow works on it.
    if (watchdog_.joinable()) watchdog_.join();
    // Parked streams are woken and end; libmicrohttpd must not stop with a connection suspended.
    hub_.endStreams();
    // Each stream leaves the count when its response is freed on a server thread, so this thread
    // can only poll. After two seconds it goes on regardless.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (hub_.counts().streams > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Waits for the server's threads and closes the listening socket. Only then may the handler
    // and the PEM texts go, since callbacks and TLS use them up to this point.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    handler_.reset();
    url_.clear();
    certPem_.clear();
    keyPem_.clear();
}

}  // namespace linovex::web
