/*
 * Runs a scripted TCP server on loopback whose single thread does the accepting, reading and
 * sending. run() polls the sockets, serve() turns received octets into whole messages, and
 * handle() picks the reply. Management questions pass through answer(), which may spoil, withhold
 * or replace the reply as the script says; other replies are queued directly. Replies wait in the
 * connection's output queue until run() sends them when due. Question counts belong to the server,
 * not to a connection, so a script's n-th question is counted across reconnects. Only the notes
 * are shared with the test's thread while the server runs, under the mutex.
 */
#include "hostile_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>

#include "capi_message.h"

namespace linovex::testing {

using linesim::Bytes;
using linesim::Protocol;
using Clock = std::chrono::steady_clock;

namespace {

// No POLLOUT is requested, so this time-out is also the step in which delayed chunks and sends
// that found the socket full are tried again.
constexpr int kPollStepMs = 10;
constexpr std::size_t kReadChunk = 4096;
// A small receive buffer lets a client that keeps writing fill the connection soon.
constexpr int kSmallReceiveBuffer = 4096;
constexpr std::uint16_t kConnectPlci = 0x0101;

// One entry is handed to one send. Only the front of the queue is looked at, so a reply due now
// still waits behind an earlier entry that is due later.
struct Scheduled {
    Clock::time_point due;
    Bytes bytes;
};

}  // namespace

// An entry stays in run()'s list after its socket is closed. The closed flag then keeps the old
// descriptor, which the system may hand out again, from being read, written or closed a second
// time.
struct HostileServer::Connection {
    int fd = -1;
    linesim::FrameAssembler input;
    std::deque<Scheduled> output;
    // Input is still read and taken apart, but handle() drops each message; output queued before
    // goes out as usual.
    bool silent = false;
    bool reading = true;
    bool closed = false;
    // Delays the close until the queue is empty, so that the half frame of DieMidway really
    // reaches the client.
    bool closeWhenSent = false;
    std::uint16_t number = 1;
    explicit Connection(Protocol p) : input(p) {}
};

HostileServer::HostileServer(HostileScript script) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Set before listen() because accepted sockets inherit the size, and the receive window is
    // negotiated while the connection is being made.
    if (script_.stopReading)
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &kSmallReceiveBuffer, sizeof kSmallReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 8);
    // The zeroed address asked for port 0, so the kernel chose a free port; it must be read back
    // for rcText().
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Server-chosen ApplIDs (fritzbox) must not collide with other test processes.
    nextApplId_ = static_cast<std::uint16_t>(1 + (static_cast<unsigned>(::getpid()) * 131u) % 1000u);
    // Started last, since run() uses the descriptors and the first ApplID set above.
    thread_ = std::thread([this] { run(); });
}

// The order matters: the eventfd wakes poll(), join() waits until run() has closed its
// connections, and only then may the descriptors that it polls be closed.
HostileServer::~HostileServer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    ::close(listenFd_);
}

std::string HostileServer::rcText() const {
    const char* module = script_.protocol == Protocol::Fritzbox ? "fritzbox" : "rcapi";
    return std::string("REMOTE ") + module + " 127.0.0.1 " + std::to_string(port_) + "\nTRACELEVEL 0\n";
}

// Returns a copy made under the lock, so a test can look while the server's thread goes on adding
// notes.
std::vector<std::string> HostileServer::notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

void HostileServer::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    notes_.push_back(text);
}

// The two length fields differ in octet order and in what they count. For 300 octets rcapi writes
// 01 2E, high octet first and counting its own two octets (302), while fritzbox writes 80 2C 01,
// low octet first and counting the message alone.
Bytes HostileServer::frame(Protocol protocol, const Bytes& message) {
    Bytes out;
    if (protocol == Protocol::Rcapi) {
        const std::size_t total = message.size() + 2;
        out = {static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)};
    } else {
        out = {0x80, static_cast<std::uint8_t>(message.size()), static_cast<std::uint8_t>(message.size() >> 8)};
    }
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

Bytes HostileServer::avmIndication(const Bytes& dFrame, std::uint16_t number) {
    return *linesim::traceIndication(linesim::TraceForm::Avm, 1, number, 4, dFrame);
}

void HostileServer::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    for (;;) {
        // Rebuilt each round: slot 0 stops the loop, slot 1 is the listener, and connection i sits
        // in slot i + 2.
        std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const auto& c : connections)
            fds.push_back({c->fd, static_cast<short>(c->reading && !c->closed ? POLLIN : 0), 0});
        // Taken before the accept below adds a connection. The new one has no slot in fds, and
        // without this bound its index would run past the end.
        const std::size_t polled = connections.size();
        ::poll(fds.data(), fds.size(), kPollStepMs);
        if (fds[0].revents != 0) break;
        if ((fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                // Without this, Nagle's algorithm could hold back small sends and merge chunks
                // that the script wants in separate segments.
                const int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                auto c = std::make_unique<Connection>(script_.protocol);
                c->fd = fd;
                connections.push_back(std::move(c));
                note("connected");
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            // poll() reports POLLHUP and POLLERR even when no event was asked for, so a broken
            // connection is noticed although reading is switched off.
            if (i < polled && !c.closed && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) serve(c);
            // Due output, one send per chunk.
            while (!c.closed && !c.output.empty() && c.output.front().due <= Clock::now()) {
                const Bytes& b = c.output.front().bytes;
                // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a
                // SIGPIPE that would end the test process.
                const ssize_t n = ::send(c.fd, b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0) break;  // full (a client that stopped reading) or gone: try later
                // The unsent rest stays at the front, already due, so the next round continues
                // there and the octets keep their order.
                if (static_cast<std::size_t>(n) < b.size()) {
                    c.output.front().bytes.erase(c.output.front().bytes.begin(), c.output.front().bytes.begin() + n);
                    break;
                }
                c.output.pop_front();
            }
            if (!c.closed && c.closeWhenSent && c.output.empty()) {
                ::close(c.fd);
                c.closed = true;
            }
        }
    }
    for (auto& c : connections) {
        if (!c->closed) ::close(c->fd);
    }
}

void HostileServer::serve(Connection& c) {
    std::uint8_t buffer[kReadChunk];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(c.fd);
        c.closed = true;
        note("closed by the client");
        return;
    }
    // Nothing to read after all, or interrupted: the next poll decides.
    if (n < 0) return;
    c.input.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    // handle() may close the connection or stop reading, so both are checked again before each
    // message; unread messages then stay in the assembler.
    Bytes message;
    while (!c.closed && c.reading && c.input.next(message)) handle(c, message);
}

// Counts the question first, then tells whether it may be answered. With onCount 2, the first
// question of the kind is answered and the second is met with silence or a close, whichever
// connection it arrives on.
bool HostileServer::answerQuestion(Connection& c, Question q) {
    const int count = ++asked_[static_cast<int>(q)];
    if (script_.silentOn == q && count == script_.onCount) {
        note("silent on question " + std::to_string(static_cast<int>(q)));
        c.silent = true;
        return false;
    }
    if (script_.closeOn == q && count == script_.onCount) {
        note("closed on question " + std::to_string(static_cast<int>(q)));
        ::close(c.fd);
        c.closed = true;
        return false;
    }
    return true;
}

void HostileServer::answer(Connection& c, Question q, Bytes framed) {
    const auto now = Clock::now();
    if (!answerQuestion(c, q)) return;
    // answerQuestion() has already counted this question, so the counter holds its own ordinal
    // here.
    if (script_.hostileOn != q || asked_[static_cast<int>(q)] != script_.onCount) {
        c.output.push_back({now, std::move(framed)});
        return;
    }
    switch (script_.hostility) {
        case Hostility::Oversize: {
            // Pads but never shortens. With octets 5000, a shorter rcapi frame gets the length 13
            // 88 (5000), a fritzbox one 85 13 (4997, without its three header octets).
            framed.resize(std::max(framed.size(), script_.octets), 0x41);
            const std::size_t n = framed.size();
            if (script_.protocol == Protocol::Rcapi) {
                framed[0] = static_cast<std::uint8_t>(n >> 8);
                framed[1] = static_cast<std::uint8_t>(n);
            } else {
                framed[1] = static_cast<std::uint8_t>(n - 3);
                framed[2] = static_cast<std::uint8_t>((n - 3) >> 8);
            }
            note("oversized answer");
            break;
        }
        case Hostility::Garbage:
            // The length header is overwritten too, so an rcapi client reads a length of 65535
            // from the first two octets.
            framed.assign(script_.octets, 0xFF);
            note("garbage answer");
            break;
        case Hostility::DieMidway:
            framed.resize(framed.size() / 2);
            c.closeWhenSent = true;
            note("died midway");
            break;
    }
    c.output.push_back({now, std::move(framed)});
}

void HostileServer::handle(Connection& c, const Bytes& message) {
    if (script_.acceptOnly || c.silent) return;
    linesim::MessageHeader header;
    if (!linesim::parseHeader(message, header)) return;
    const auto now = Clock::now();
    // Replies queued here bypass answer(), so they are neither counted nor spoiled by the script.
    auto queue = [&](const Bytes& m) { c.output.push_back({now, frame(script_.protocol, m)}); };
    linesim::AdapterIdentity identity;
    identity.manufacturer = "AVM Berlin (hostile)";

    if (script_.protocol == Protocol::Fritzbox) {
        if (const auto function = linesim::fritzboxManagement(message)) {
            if (*function == linesim::FritzboxFunction::Release) {
                ::close(c.fd);
                c.closed = true;
                return;
            }
            const bool reg = *function == linesim::FritzboxFunction::Register;
            const Bytes body = reg ? linesim::fritzboxRegisterReply(nextApplId_, 0)
                                   : linesim::fritzboxProfileReply(identity, linesim::fritzboxProfileController(message));
            // The queue grows only if answer() really queued something. A question left unanswered
            // therefore uses up no ApplID and leaves no REGISTER note.
            const std::size_t before = c.output.size();
            answer(c, reg ? Question::Register : Question::Profile, *linesim::encodeFritzboxManagementReply(body));
            if (reg && c.output.size() > before) {
                ++nextApplId_;
                note("REGISTER");
            }
            return;
        }
    } else if (const auto request = linesim::managementRequest(header)) {
        using linesim::ManagementRequest;
        switch (*request) {
            case ManagementRequest::GetVersion:
                answer(c, Question::Version, frame(script_.protocol, linesim::versionConfirmation(identity)));
                return;
            case ManagementRequest::GetManufacturer:
                answer(c, Question::Manufacturer, frame(script_.protocol, linesim::manufacturerConfirmation(identity)));
                return;
            case ManagementRequest::GetProfile:
                answer(c, Question::Profile,
                       frame(script_.protocol, linesim::profileConfirmation(identity, linesim::messageAddress(message))));
                return;
            case ManagementRequest::GetSerialNumber: queue(linesim::serialNumberConfirmation(identity)); return;
            case ManagementRequest::Register: {
                const std::size_t before = c.output.size();
                answer(c, Question::Register, frame(script_.protocol, linesim::registerConfirmation(0)));
                if (c.output.size() > before) note("REGISTER");
                return;
            }
        }
    }
    // A response from the client needs no confirmation. CONNECT_RESP is noted so that a test can
    // see the indications being answered.
    if (header.subcommand != static_cast<std::uint8_t>(linesim::Subcommand::Request)) {
        if (header.command == linesim::command::kConnect) note("CONNECT_RESP");
        return;
    }
    if (header.command != linesim::command::kManufacturer) {
        queue(linesim::confirmationFor(message, header));
        return;
    }
    linesim::ManufacturerRequest request;
    if (!linesim::parseManufacturerRequest(message, request)) return;
    queue(linesim::manufacturerConfirmation(header, request));
    if (request.action != linesim::TraceSwitch::On) {
        note("trace off");
        return;
    }
    note("trace on");
    // Delays add up: chunks with 100 ms and 50 ms are due 100 ms and 150 ms after the trace-on.
    // Their bytes go out unframed, so the script must supply complete framing where it wants it.
    auto due = now;
    for (const Chunk& chunk : script_.afterTraceOn) {
        due += chunk.delay;
        c.output.push_back({due, chunk.bytes});
    }
    for (int i = 0; i < script_.flood; ++i)
        queue(linesim::indicationFor(linesim::command::kConnect, kConnectPlci, c.number++, 0, 0));
    // Takes effect on the next pass of the loop in serve(); the queued output is still sent.
    if (script_.stopReading) c.reading = false;
}

}  // namespace linovex::testing
