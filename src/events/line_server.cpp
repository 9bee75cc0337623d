#include "events/line_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "events/host_port.h"
#include "events/listening_socket.h"

namespace linovex {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kBacklog = 16;

// The descriptor is set to -1, so a second call does nothing and removeClosed can recognise the
// closed entries.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// The result is built in a local copy, so address keeps its old value on failure. ":8080" and
// "8080" both keep the default host.
bool parseEventServerAddress(std::string_view text, EventServerAddress& address) {
    EventServerAddress parsed;
    const auto parts = splitHostPort(text);
    // A bracketed host needs a port. Without this test "[8080]" would be taken for a bare port
    // number.
    if (!parts || (parts->bracketed && !parts->hasPort)) return false;
    // A bare number is the port, on loopback.
    const std::string_view host = parts->hasPort ? parts->host : std::string_view();
    const std::string_view port = parts->hasPort ? parts->port : parts->host;
    if (!parsePortNumber(port, parsed.port)) return false;
    if (!host.empty()) parsed.host = std::string(host);
    // Only the validity counts here, so one buffer of IPv6 size serves both families. Host names
    // are refused, as nothing looks them up.
    in6_addr probe{};
    if (inet_pton(AF_INET, parsed.host.c_str(), &probe) != 1 && inet_pton(AF_INET6, parsed.host.c_str(), &probe) != 1) {
        return false;
    }
    address = parsed;
    return true;
}

LineServer::LineServer(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

LineServer::~LineServer() { close(); }

bool LineServer::open(const EventServerAddress& address, std::string& error) {
    close();
    ListeningSocket socket = openListeningSocket(address, kBacklog, false, error);
    if (socket.fd < 0) return false;
    listenFd_ = socket.fd;
    port_ = socket.port;
    addressText_ = socket.host + ":" + std::to_string(port_);
    return true;
}

void LineServer::close() {
    for (Client& client : clients_) closeFd(client.fd);
    clients_.clear();
    closeFd(listenFd_);
    addressText_.clear();
}

void LineServer::pollFds(std::vector<pollfd>& fds) const {
    if (listenFd_ < 0) return;
    fds.push_back({listenFd_, POLLIN, 0});
    const Clock::time_point now = Clock::now();
    for (const Client& client : clients_) {
        // Writable matters for a line the socket took only part of, or one whose time has come.
        const bool pending = !client.lines.empty() && (client.sent > 0 || client.nextAt <= now);
        fds.push_back({client.fd, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0});
    }
}

std::optional<std::chrono::milliseconds> LineServer::serviceIn() const {
    std::optional<Clock::time_point> soonest;
    for (const Client& client : clients_) {
        if (client.lines.empty() || client.sent > 0 || client.closing) continue;
        if (!soonest || client.nextAt < *soonest) soonest = client.nextAt;
    }
    if (!soonest) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (*soonest <= now) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(*soonest - now);
}

// The poll results are not needed: each client is tried, and non-blocking sockets return at once
// when there is nothing to do. New clients are accepted before the loop, as adding to clients_
// during it could invalidate the reference.
void LineServer::service() {
    if (listenFd_ < 0) return;
    acceptClients();
    for (Client& client : clients_) {
        readAndDiscard(client);
        flush(client);
    }
    removeClosed();
}

void LineServer::send(std::string_view line) {
    for (Client& client : clients_) {
        if (client.closing) continue;
        if (client.queued + line.size() > kMaxBehind) {
            // Cut off rather than let one idle client hold the monitor or its memory.
            client.closing = true;
            if (dropped_++ == 0 && say_) {
                say_("event server: a client more than " + std::to_string(kMaxBehind / 1024) +
                     " KiB behind was disconnected (further ones are counted only)");
            }
            continue;
        }
        client.lines.emplace_back(line);
        client.queued += line.size();
        flush(client);
    }
    removeClosed();
}

void LineServer::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or a client that left before it was taken
        if (clients_.size() >= kMaxClients) {
            ::close(fd);
            ++refused_;
            continue;
        }
        // The kernel's send buffer is part of how far a client may fall behind: left to grow,
        // it would keep megabytes for a client that never reads before our queue saw any.
        const int sendBuffer = static_cast<int>(kMaxBehind);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // A line leaves at once in a segment of its own, not gathered with the next one.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Client client;
        client.fd = fd;
        clients_.push_back(std::move(client));
    }
}

// Reading is how a client's departure is noticed, and it stops poll from reporting the same input
// again. One call takes at most 16 times 4096 bytes, 64 KiB; the rest waits for the next call.
void LineServer::readAndDiscard(Client& client) {
    char buffer[kReadChunk];
    // Bounded: a client that sends without end cannot keep the loop here.
    for (int round = 0; round < 16 && !client.closing; ++round) {
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n > 0) continue;
        // Zero bytes means the client closed its sending side, which counts as leaving. An
        // interrupted call or an empty socket is no failure.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) client.closing = true;
        return;
    }
}

void LineServer::flush(Client& client) {
    while (!client.closing && !client.lines.empty()) {
        const Clock::time_point now = Clock::now();
        // A line the socket took part of goes on at once; a burst too long to space out
        // leaves as fast as the socket takes it.
        const bool paced = client.sent == 0 && client.lines.size() <= kPacedLines;
        if (paced && now < client.nextAt) break;
        const std::string& line = client.lines.front();
        const ssize_t n = ::send(client.fd, line.data() + client.sent, line.size() - client.sent, MSG_NOSIGNAL);
        if (n > 0) {
            client.sent += static_cast<std::size_t>(n);
            client.queued -= static_cast<std::size_t>(n);
            if (client.sent == line.size()) {
                client.lines.pop_front();
                client.sent = 0;
                client.nextAt = Clock::now() + kLineSpacing;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        client.closing = true;
    }
}

// Runs after the loops over clients_, since erasing inside them would invalidate their iterators.
// The descriptor is closed before its entry goes.
void LineServer::removeClosed() {
    for (Client& client : clients_) {
        if (client.closing) closeFd(client.fd);
    }
    std::erase_if(clients_, [](const Client& client) { return client.fd < 0; });
}

}  // namespace linovex
