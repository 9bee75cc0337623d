#pragma once
// LineServer: the call events for any TCP client, polled from the monitor's own loop and
// never blocking it. Clients only listen: what they send is read and thrown away. Each
// client has its own queue; one that falls more than maxBehind bytes behind is disconnected
// rather than slowing the monitor or growing without bound. With maxClients connected, a
// further client is accepted and closed at once, so it sees the end instead of hanging.
// Many clients read one event per read of the socket: each line leaves in a write of its own
// (TCP_NODELAY), and lines that fall due at once leave kLineSpacing apart, their order and
// bytes unchanged. A burst of more than kPacedLines for one client leaves as fast as its
// socket takes it, so that the spacing never makes a reading client fall behind.
#include <poll.h>

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linovex {

struct EventServerAddress {
    std::string host = "127.0.0.1";  // numeric IPv4 or IPv6
    std::uint16_t port = 0;
};

// parseEventServerAddress: "ADDR:PORT", "[IPv6]:PORT" or a bare "PORT" (loopback); the
// address must be numeric (no name look-up can hold up the start). False on anything else.
bool parseEventServerAddress(std::string_view text, EventServerAddress& address);

class LineServer {
public:
    static constexpr std::size_t kMaxClients = 32;
    static constexpr std::size_t kMaxBehind = 64 * 1024;
    static constexpr std::chrono::milliseconds kLineSpacing{5};
    static constexpr std::size_t kPacedLines = 32;
    using Clock = std::chrono::steady_clock;

    // say: one line for the user (standard error), e.g. the first cut-off client.
    explicit LineServer(std::function<void(const std::string&)> say = {});
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // open: listens on the address; false with error set when it cannot.
    bool open(const EventServerAddress& address, std::string& error);
    bool isOpen() const { return listenFd_ >= 0; }
    void close();
    // port: the port listened on (the chosen one when opened on port 0).
    std::uint16_t port() const { return port_; }
    // addressText: the address listened on, "127.0.0.1:1012" ("[::1]:1012" for IPv6); ""
    // while closed.
    const std::string& addressText() const { return addressText_; }

    // pollFds: the descriptors to wait for (the listener, every client; POLLOUT while a
    // client has bytes queued). Valid until the next call of any other member.
    void pollFds(std::vector<pollfd>& fds) const;
    // service: accepts, reads and discards input, writes the lines that are due, drops closed
    // clients; never waits.
    void service();
    // serviceIn: how soon the next held-back line is due (the loop's longest wait); nothing
    // when no line waits for its time.
    std::optional<std::chrono::milliseconds> serviceIn() const;
    // send: queues the line for every client and writes it now to each that may have it now.
    void send(std::string_view line);

    std::size_t clientCount() const { return clients_.size(); }
    std::size_t droppedCount() const { return dropped_; }    // cut off for falling behind
    std::size_t refusedCount() const { return refused_; }    // closed at once, server full

private:
    struct Client {
        int fd = -1;
        std::deque<std::string> lines;  // the first one partly written when sent > 0
        std::size_t sent = 0;           // bytes of the first line already written
        std::size_t queued = 0;         // bytes of lines not yet written
        Clock::time_point nextAt{};     // the next line may leave then
        bool closing = false;
    };

    void acceptClients();
    void readAndDiscard(Client& client);
    void flush(Client& client);
    void removeClosed();

    std::function<void(const std::string&)> say_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::string addressText_;
    std::vector<Client> clients_;
    std::size_t dropped_ = 0;
    std::size_t refused_ = 0;
};

}  // namespace linovex
