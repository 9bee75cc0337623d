#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "util/files.h"

namespace linovex::linesim {

namespace {

constexpr int kListenBacklog = 16;
constexpr std::size_t kReadChunk = 4096;
constexpr int kReadRoundsPerWakeup = 16;  // fairness between connections
// A client that stops reading gets no more than this queued; further frames are dropped
// as a real adapter's full queue would drop them.
constexpr std::size_t kMaxQueuedFrames = 4096;
constexpr int kMaxPollWaitMs = 60000;
// Keeps a scenario of length 0 from restarting endlessly within one wake-up; playDueEvents also
// divides by the loop length.
constexpr std::uint32_t kMinLoopMs = 100;
constexpr std::uint16_t kDataB3BlockLength = 8;
constexpr std::uint16_t kInfoOk = 0;
// A client that never answers (say, a Berkom trace left running with --loop) must not make
// the list of awaited answers grow without end: the oldest is then given up as unanswered.
constexpr std::size_t kMaxPendingAnswers = 1024;
// With fritzbox the server chooses the ApplIDs, and libcapi20 enters them into a table
// shared by every process of the machine: each simulator starts at a point of its own
// (from its process id) so that simulators running side by side hand out different ones.
constexpr std::uint16_t kMaxApplId = 1023;
// Puts neighbouring process ids 97 numbers apart, so simulators started one after the other do not
// begin with adjacent ApplIDs.
constexpr unsigned kApplIdSpread = 97;

std::string hex4(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", v);
    return text;
}

std::string hex8(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

const char* formName(TraceForm form) { return form == TraceForm::Avm ? "AVM" : "Berkom"; }

}  // namespace

Server::Server(const Options& options, Scenario scenario)
    : options_(options), scenario_(std::move(scenario)), started_(SteadyClock::now()) {
    for (const ScenarioEvent& e : scenario_.events) eventsByController_[e.controller].push_back(&e);
    for (const StartupDirective& d : scenario_.atStart) {
        if (d.directive.kind == DirectiveKind::RefuseRegister) registerRefusals_.push_back(d.directive.info);
        if (d.directive.kind == DirectiveKind::RefuseTrace) ++traceRefusals_[d.controller];
    }
}

Server::~Server() {
    for (auto& c : connections_) {
        // A connection marked closed has given its descriptor back already, and the system may
        // have reused the number.
        if (!c->closed) ::close(c->fd);
    }
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool Server::listen() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        std::perror("linovex-linesim: socket");
        return false;
    }
    // Lets a restarted simulator bind the same port while connections of the previous run are
    // still in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    // Binding to the loopback address keeps the port out of reach of other machines.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, kListenBacklog) != 0) {
        std::perror("linovex-linesim: bind/listen on 127.0.0.1");
        return false;
    }
    // With port 0 the system has picked the port, and getsockname tells which. The rc file and the
    // printed line need that real number.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    if (!options_.recordFile.empty()) {
        recordFile_.open(options_.recordFile, std::ios::out | std::ios::trunc);
        if (!recordFile_) {
            std::cerr << "linovex-linesim: cannot write " << options_.recordFile << "\n";
            return false;
        }
    }
    if (!options_.frameLogFile.empty()) {
        frameLog_.open(options_.frameLogFile, std::ios::out | std::ios::trunc);
        if (!frameLog_) {
            std::cerr << "linovex-linesim: cannot write " << options_.frameLogFile << "\n";
            return false;
        }
    }
    // Written only when the socket is already listening, so a client that reads the new file can
    // connect at once, even before run accepts it.
    if (!options_.rcFolder.empty()) {
        // libcapi20 drops the last character of every line: the final newline is required.
        const char* module = options_.protocol == Protocol::Fritzbox ? "fritzbox" : "rcapi";
        const std::string rc =
            std::string("REMOTE ") + module + " 127.0.0.1 " + std::to_string(port_) + "\nTRACELEVEL 0\n";
        if (!replaceFileAtomically(joinPath(options_.rcFolder, ".capi20rc"), rc)) {
            std::cerr << "linovex-linesim: cannot write " << joinPath(options_.rcFolder, ".capi20rc") << "\n";
            return false;
        }
    }
    std::cout << "linovex-linesim: listening on 127.0.0.1 port " << port_ << std::endl;
    return true;
}

int Server::run(int stopFd) {
    std::vector<pollfd> fds;
    bool stopping = false;
    while (!stopping) {
        fds.clear();
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        const std::size_t polled = connections_.size();
        for (const auto& c : connections_) {
            const short events = static_cast<short>(POLLIN | (c->output.empty() ? 0 : POLLOUT));
            fds.push_back({c->fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), pollTimeoutMs(SteadyClock::now())) < 0 && errno != EINTR) {
            std::perror("linovex-linesim: poll");
            return 1;
        }
        if (fds[0].revents != 0) stopping = true;
        if ((fds[1].revents & POLLIN) != 0) acceptConnections();
        for (std::size_t i = 0; i < polled; ++i) {
            Connection& c = *connections_[i];
            const short revents = fds[i + 2].revents;
            if (!c.closed && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) readFrom(c);
            if (!c.closed && (revents & POLLOUT) != 0) flush(c);
        }
        const auto now = SteadyClock::now();
        for (auto& c : connections_) {
            if (c->closed) continue;
            releaseHeld(*c, now);
            playDueEvents(*c, now);
            flush(*c);
        }
        std::erase_if(connections_, [](const auto& c) { return c->closed; });
    }
    // What the clients sent before the stop still counts (answers may be on their way).
    for (auto& c : connections_) {
        if (!c->closed) readFrom(*c);
        if (!c->closed) flush(*c);
        closeConnection(*c, "server stopped");
    }
    connections_.clear();
    return 0;
}

// Takes all waiting clients in one go. The listening socket is non-blocking, so accept4 fails when
// none is left and ends the loop.
void Server::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const int yes = 1;
        // Trace frames are small and must not wait for the client's delayed ACK.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>(options_.protocol);
        c->fd = fd;
        c->id = nextConnectionId_++;
        note(*c, "connected");
        connections_.push_back(std::move(c));
    }
}

// Reads at most 16 chunks of 4096 bytes, 64 KiB, per call. Anything beyond that stays in the
// socket, and the next poll reports it again.
void Server::readFrom(Connection& c) {
    std::uint8_t buffer[kReadChunk];
    for (int round = 0; round < kReadRoundsPerWakeup && !c.closed; ++round) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            closeConnection(c, "closed by the client");
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            // A client that closes with our messages still unread resets the connection: a release too.
            if (errno == ECONNRESET) closeConnection(c, "closed by the client (reset)");
            else if (errno != EAGAIN && errno != EWOULDBLOCK) closeConnection(c, "receive failed");
            return;
        }
        c.input.append(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        // One chunk may complete several messages. A handler can close the connection, as RELEASE
        // does, and the rest of the input is then left unhandled.
        Bytes message;
        while (!c.closed && c.input.next(message)) handleMessage(c, message);
        // Tested after the loop, so complete frames ahead of the bad length are still handled.
        if (c.input.broken()) {
            closeConnection(c, "broken framing (length below 2)");
            return;
        }
    }
}

void Server::handleMessage(Connection& c, const Bytes& message) {
    record(message);
    MessageHeader header;
    if (!parseHeader(message, header)) {
        note(c, "ignored a message of " + std::to_string(message.size()) + " octets (shorter than a header)");
        return;
    }
    if (options_.protocol == Protocol::Fritzbox) {
        if (const auto function = fritzboxManagement(message)) {
            handleFritzboxManagement(c, *function, message);
            return;
        }
    } else if (const auto request = managementRequest(header)) {
        handleManagement(c, *request, message);
        return;
    }
    const std::string name = messageName(header.command, header.subcommand);
    if (!c.registered) {
        note(c, "ignored " + name + " before REGISTER");
        return;
    }
    switch (static_cast<Subcommand>(header.subcommand)) {
        case Subcommand::Request:
            if (header.command == command::kManufacturer) {
                handleManufacturerRequest(c, header, message);
            } else {
                answer(c, confirmationFor(message, header));
            }
            return;
        case Subcommand::Response:
            handleResponse(c, header, message);
            return;
        default:
            note(c, "ignored " + name);
            return;
    }
}

void Server::handleManagement(Connection& c, ManagementRequest request, const Bytes& message) {
    const std::uint32_t controller = messageAddress(message);
    switch (request) {
        case ManagementRequest::Register: answer(c, registerConfirmation(registerApplication(c))); return;
        case ManagementRequest::GetManufacturer:
            answer(c, manufacturerConfirmation(options_.identity));
            return;
        case ManagementRequest::GetVersion:
            if (++versionQuestions_ == options_.hostileNth && options_.hostileOctets != 0) {
                answerHostile(c, versionConfirmation(options_.identity));
            } else {
                answer(c, versionConfirmation(options_.identity));
            }
            return;
        case ManagementRequest::GetSerialNumber:
            answer(c, serialNumberConfirmation(options_.identity));
            return;
        case ManagementRequest::GetProfile:
            answer(c, profileConfirmation(options_.identity, controller));
            return;
    }
}

// Serves both protocols. Each REGISTER uses up one refusal from the front of the shared queue,
// whichever connection sends it: with 0x1001 and 0x1002 queued, the third REGISTER succeeds. A
// refusal leaves the connection open, so the client can try again on it.
std::uint16_t Server::registerApplication(Connection& c) {
    if (!registerRefusals_.empty()) {
        const std::uint16_t info = registerRefusals_.front();
        registerRefusals_.pop_front();
        note(c, "refused REGISTER with Info " + hex4(info));
        return info;
    }
    c.registered = true;
    note(c, "registered an application");
    return kInfoOk;
}

std::uint16_t Server::nextFritzboxApplId() {
    // 0 means that no ApplID has been handed out yet. Process id 1000 starts from 97000 % 1023 =
    // 838, so its first ApplID is 839.
    if (lastApplId_ == 0) lastApplId_ = static_cast<std::uint16_t>((static_cast<unsigned>(::getpid()) * kApplIdSpread) % kMaxApplId);
    // Runs from 1 to 1023 and then back to 1, as 1023 % 1023 + 1 = 1. It cannot give 0, which
    // stands for a refused REGISTER below.
    lastApplId_ = static_cast<std::uint16_t>(lastApplId_ % kMaxApplId + 1);
    return lastApplId_;
}

void Server::handleFritzboxManagement(Connection& c, FritzboxFunction function, const Bytes& message) {
    switch (function) {
        case FritzboxFunction::Register: {
            const std::uint16_t info = registerApplication(c);
            const std::uint16_t applId = info == kInfoOk ? nextFritzboxApplId() : 0;
            if (applId != 0) note(c, "ApplID " + std::to_string(applId));
            answerManagement(c, fritzboxRegisterReply(applId, info));
            return;
        }
        case FritzboxFunction::GetProfile:
            answerManagement(c, fritzboxProfileReply(options_.identity, fritzboxProfileController(message)));
            return;
        case FritzboxFunction::Release:
            // The client does not wait for an answer; closing also wakes a waiter of its own.
            note(c, "RELEASE of the application");
            closeConnection(c, "closed by the client");
            return;
    }
}

// Goes past queue because encodeFrame would write a two-octet length, while these replies need the
// one-octet form. The limit on queued frames does not apply here.
void Server::queueManagementReply(Connection& c, const Bytes& body) {
    if (c.closed) return;
    if (auto frame = encodeFritzboxManagementReply(body)) c.output.push_back(std::move(*frame));
}

void Server::handleManufacturerRequest(Connection& c, const MessageHeader& header, const Bytes& message) {
    ManufacturerRequest request;
    if (!parseManufacturerRequest(message, request)) {
        note(c, "ignored a MANUFACTURER_REQ too short to read");
        return;
    }
    const std::string controllerText = "controller " + std::to_string(request.controller);
    if (request.action == TraceSwitch::On) {
        if (auto it = traceRefusals_.find(request.controller); it != traceRefusals_.end() && it->second > 0) {
            --it->second;
            note(c, "refused trace-on of " + controllerText + " (no confirmation, no frames)");
            return;
        }
    }
    answer(c, manufacturerConfirmation(header, request));
    switch (request.action) {
        case TraceSwitch::On:
            if (request.controller == 0 || request.controller > options_.identity.controllers) {
                note(c, "trace-on of " + controllerText + ", which does not exist: no frames");
                return;
            }
            c.traces[request.controller] = Trace{true, request.form, SteadyClock::now(), 0, SteadyClock::time_point{}};
            note(c, "trace on: " + controllerText + ", " + formName(request.form) + " form");
            return;
        case TraceSwitch::Off:
            c.traces[request.controller].on = false;
            note(c, "trace off: " + controllerText);
            return;
        case TraceSwitch::None:
            note(c, "confirmed a MANUFACTURER_REQ that switches nothing (ManuID " + hex8(request.manuId) + ")");
            return;
    }
}

void Server::handleResponse(Connection& c, const MessageHeader& header, const Bytes& message) {
    const std::string name = messageName(header.command, header.subcommand);
    // Command and message number together identify the indication, and the oldest match is taken.
    // An answer that comes twice, or after its entry was given up, finds none.
    const auto it = std::find_if(c.pending.begin(), c.pending.end(), [&](const PendingAnswer& p) {
        return p.command == header.command && p.number == header.number;
    });
    if (it == c.pending.end()) {
        note(c, "unexpected " + name + " #" + hex4(header.number));
        return;
    }
    std::string text = "answered " + messageName(it->command, static_cast<std::uint8_t>(Subcommand::Indication)) +
                       " #" + hex4(it->number) + " by " + name;
    if (const auto handle = responseDataHandle(message)) {
        text += " data handle " + hex4(*handle);
        // A wrong data handle still settles the indication; the difference is only noted.
        if (*handle != it->dataHandle) text += " (expected " + hex4(it->dataHandle) + ")";
    }
    // The text must be complete by now, because erasing makes the iterator invalid.
    c.pending.erase(it);
    note(c, text);
}

// speed must be above 0. It shortens the time from the trace's origin: at speed 2 an event at 3000
// ms is due after 1500 ms.
SteadyClock::time_point Server::dueTime(const Trace& t, const ScenarioEvent& e) const {
    const std::chrono::duration<double, std::milli> offset(static_cast<double>(e.timeMs) / options_.speed);
    return t.origin + std::chrono::duration_cast<SteadyClock::duration>(offset);
}

void Server::playDueEvents(Connection& c, SteadyClock::time_point now) {
    const auto loopLength = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(
        static_cast<double>(std::max(scenario_.lengthMs, kMinLoopMs)) / options_.speed));
    for (auto& [controller, trace] : c.traces) {
        const auto found = eventsByController_.find(controller);
        if (!trace.on || found == eventsByController_.end()) continue;
        const std::vector<const ScenarioEvent*>& events = found->second;
        // A CLOSE directive sets closeWhenFlushed, so events behind it are no longer delivered on
        // this connection.
        while (!c.closed && !c.closeWhenFlushed) {
            if (trace.next >= events.size()) {
                if (!options_.loop) break;
                // The new pass begins one loop length after the old one rather than at now, so
                // passes do not drift. If the loop takes 5 s and now is 17 s past the new origin,
                // the step below adds 17 / 5 = 3 whole loops and playing resumes 2 s into a pass.
                trace.origin += loopLength;
                // After a long stall (a stopped process), play only the current pass, not every missed one.
                if (now - trace.origin > loopLength) trace.origin += ((now - trace.origin) / loopLength) * loopLength;
                trace.next = 0;
            }
            const ScenarioEvent& event = *events[trace.next];
            const auto due = dueTime(trace, event);
            if (due > now) break;
            // Advanced before the event is handled, so none of the continue statements below can
            // play it twice.
            ++trace.next;
            // Directives run during a silence too; only frames are lost.
            if (!event.isFrame) {
                runDirective(c, controller, event, due);
                continue;
            }
            if (due < trace.silentUntil) continue;  // a silent D-channel loses its frames
            const auto indication = traceIndication(trace.form, controller, nextNumber(c),
                                                    traceDirectionByte(event.frame.direction), event.frame.octets);
            if (!indication) continue;  // the loader already refused such frames
            // Only the Berkom form is entered as awaiting an answer. The message number was passed
            // straight into the indication, so it is read back from there.
            if (trace.form == TraceForm::Berkom) {
                MessageHeader h;
                parseHeader(*indication, h);
                expectAnswer(c, {command::kManufacturer, h.number, 0});
            }
            queue(c, *indication);
            logFrame(controller, event.frame.octets);
        }
    }
}

// Directives are played per connection and trace. If two clients trace the same controller, both
// run it, and one REFUSE_TRACE line then counts twice. While no client traces the controller, its
// timed directives do not run.
void Server::runDirective(Connection& c, std::uint32_t controller, const ScenarioEvent& event,
                          SteadyClock::time_point due) {
    const Directive& d = event.directive;
    switch (d.kind) {
        case DirectiveKind::Indication: {
            const std::uint16_t number = nextNumber(c);
            queue(c, indicationFor(d.command, d.address, number, d.dataHandle, kDataB3BlockLength));
            // The indication and the awaited answer share the number, by which handleResponse
            // finds the entry again.
            expectAnswer(c, {d.command, number, d.dataHandle});
            note(c, "delivered " + messageName(d.command, static_cast<std::uint8_t>(Subcommand::Indication)) + " #" +
                        hex4(number) + " to " + hex8(d.address));
            return;
        }
        case DirectiveKind::RefuseRegister:
            // Joins the end of the shared queue, so it may hit a REGISTER on another connection.
            registerRefusals_.push_back(d.info);
            note(c, "the next REGISTER will be refused");
            return;
        case DirectiveKind::Close:
            // The socket stays open until flush has emptied the queue, so the client still gets
            // what was queued earlier.
            c.closeWhenFlushed = true;
            note(c, "closing the application's connection");
            return;
        case DirectiveKind::Silence: {
            // Measured from the due time and not from now, so a late wake-up loses the same frames
            // as a punctual one. At speed 2, SILENCE 3 lasts 1500 ms of real time.
            const std::chrono::duration<double, std::milli> length(static_cast<double>(d.durationMs) / options_.speed);
            // playDueEvents is looping over c.traces at this moment. The entry exists already, so
            // operator[] inserts nothing into the map.
            c.traces[controller].silentUntil = due + std::chrono::duration_cast<SteadyClock::duration>(length);
            note(c, "controller " + std::to_string(controller) + " silent for " + std::to_string(d.durationMs) + " ms");
            return;
        }
        case DirectiveKind::RefuseTrace:
            ++traceRefusals_[controller];
            note(c, "the next trace-on of controller " + std::to_string(controller) + " will be refused");
            return;
        // loadFile keeps END off the timeline, so the case only completes the switch.
        case DirectiveKind::End:
            return;
    }
}

int Server::pollTimeoutMs(SteadyClock::time_point now) const {
    auto earliest = SteadyClock::time_point::max();
    const std::chrono::duration<double, std::milli> loopLength(
        static_cast<double>(std::max(scenario_.lengthMs, kMinLoopMs)) / options_.speed);
    for (const auto& c : connections_) {
        if (c->closed) continue;
        if (!c->held.empty()) earliest = std::min(earliest, c->held.front().due);
        if (c->closeWhenFlushed) continue;
        for (const auto& [controller, trace] : c->traces) {
            const auto found = eventsByController_.find(controller);
            if (!trace.on || found == eventsByController_.end() || found->second.empty()) continue;
            const auto& events = found->second;
            if (trace.next < events.size()) {
                earliest = std::min(earliest, dueTime(trace, *events[trace.next]));
            } else if (options_.loop) {
                Trace next = trace;
                next.origin += std::chrono::duration_cast<SteadyClock::duration>(loopLength);
                earliest = std::min(earliest, dueTime(next, *events.front()));
            }
        }
    }
    if (earliest == SteadyClock::time_point::max()) return kMaxPollWaitMs;
    if (earliest <= now) return 0;
    const double ms = std::chrono::duration<double, std::milli>(earliest - now).count();
    return static_cast<int>(std::min(std::ceil(ms), static_cast<double>(kMaxPollWaitMs)));
}

void Server::expectAnswer(Connection& c, const PendingAnswer& answer) {
    if (c.pending.size() >= kMaxPendingAnswers) {
        const PendingAnswer& oldest = c.pending.front();
        // oldest refers into the vector, so the note has to come before the erase.
        note(c, "unanswered " + messageName(oldest.command, static_cast<std::uint8_t>(Subcommand::Indication)) + " #" +
                    hex4(oldest.number) + " (given up)");
        c.pending.erase(c.pending.begin());
    }
    c.pending.push_back(answer);
}

std::uint16_t Server::nextNumber(Connection& c) {
    const std::uint16_t number = c.nextNumber++;
    // Skips 0 when the counter wraps: 65535 is followed by 1.
    if (c.nextNumber == 0) c.nextNumber = 1;
    return number;
}

// Only appends to the output; sending is left to flush, so replies and trace frames go out in the
// order they were queued.
void Server::queue(Connection& c, const Bytes& message) {
    if (c.closed) return;
    if (c.output.size() >= kMaxQueuedFrames) {
        // Noted once per connection, or a stalled client would fill the log with one line per
        // message.
        if (!c.overflowNoted) note(c, "the client does not read: messages dropped");
        c.overflowNoted = true;
        return;
    }
    auto frame = encodeFrame(options_.protocol, message);
    if (!frame) {
        note(c, "message too long for the client, not sent");
        return;
    }
    c.output.push_back(std::move(*frame));
}

void Server::answer(Connection& c, const Bytes& message) { answerAs(c, message, Framing::Message); }

void Server::answerManagement(Connection& c, const Bytes& body) { answerAs(c, body, Framing::FritzboxManagement); }

void Server::answerHostile(Connection& c, const Bytes& message) {
    constexpr std::uint8_t kFiller = 0x41;
    const std::size_t octets = options_.hostileOctets;
    Bytes frame;
    frame.reserve(octets);
    frame.push_back(static_cast<std::uint8_t>(octets >> 8));
    frame.push_back(static_cast<std::uint8_t>(octets & 0xFF));
    frame.insert(frame.end(), message.begin(), message.end());
    frame.resize(octets, kFiller);
    note(c, "answers version question " + std::to_string(versionQuestions_) + " with a frame of " +
                std::to_string(octets) + " octets (--hostile-answer)");
    answerAs(c, std::move(frame), Framing::Framed);
}

void Server::answerAs(Connection& c, Bytes bytes, Framing framing) {
    if (options_.stallMs == 0) {
        deliver(c, bytes, framing);
        return;
    }
    c.held.push_back({SteadyClock::now() + std::chrono::milliseconds(options_.stallMs), std::move(bytes), framing});
}

void Server::deliver(Connection& c, const Bytes& bytes, Framing framing) {
    switch (framing) {
        case Framing::Message: queue(c, bytes); return;
        case Framing::FritzboxManagement: queueManagementReply(c, bytes); return;
        case Framing::Framed:
            if (!c.closed) c.output.push_back(bytes);
            return;
    }
}

void Server::releaseHeld(Connection& c, SteadyClock::time_point now) {
    while (!c.closed && !c.held.empty() && c.held.front().due <= now) {
        const Held held = std::move(c.held.front());
        c.held.pop_front();
        deliver(c, held.bytes, held.framing);
    }
}

void Server::flush(Connection& c) {
    // outputOffset counts the octets of the front frame that are already sent. When the socket is
    // full, frame and offset stay as they are, and the next call continues at that octet.
    while (!c.closed && !c.output.empty()) {
        const Bytes& frame = c.output.front();
        // One send per frame: libcapi20 reads the 2-byte length with a single recv.
        const ssize_t n = ::send(c.fd, frame.data() + c.outputOffset, frame.size() - c.outputOffset,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) closeConnection(c, "send failed");
            return;
        }
        c.outputOffset += static_cast<std::size_t>(n);
        if (c.outputOffset < frame.size()) return;  // the socket is full; the rest follows on POLLOUT
        c.output.pop_front();
        c.outputOffset = 0;
    }
    // Reached without an early return only when nothing is left to send, which is the moment a
    // scripted CLOSE takes effect.
    if (!c.closed && c.closeWhenFlushed) closeConnection(c, "closed by the scenario");
}

// A second call does nothing, so callers need not know whether a handler has closed the connection
// already. Each answer still awaited is noted as unanswered first. The object itself stays in
// connections_ until run removes it.
void Server::closeConnection(Connection& c, const char* why) {
    if (c.closed) return;
    for (const PendingAnswer& p : c.pending) {
        note(c, "unanswered " + messageName(p.command, static_cast<std::uint8_t>(Subcommand::Indication)) + " #" +
                    hex4(p.number));
    }
    c.pending.clear();
    ::close(c.fd);
    c.closed = true;
    note(c, why);
}

// Counts from the server's construction on the steady clock, so setting the system time does not
// disturb it.
std::string Server::stamp() const {
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started_).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

void Server::logFrame(std::uint32_t controller, const Bytes& octets) {
    if (!frameLog_.is_open()) return;
    timespec now{};
    // Read directly instead of through stamp, so another process on this machine can compare the
    // value with its own CLOCK_MONOTONIC reading. 2 s and 5 ns are written as 2000000005. The time
    // is that of queueing, not of the finished send.
    clock_gettime(CLOCK_MONOTONIC, &now);
    frameLog_ << (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) << ' ' << controller << ' '
              << hexText(octets) << '\n';
    frameLog_.flush();
}

void Server::record(const Bytes& message) {
    // Without a record file this does nothing. Otherwise each line is flushed, so a program
    // following the file sees the message at once.
    if (!recordFile_.is_open()) return;
    recordFile_ << stamp() << ' ' << hexText(message) << '\n';
    recordFile_.flush();
}

void Server::note(const Connection& c, const std::string& text) {
    const std::string line = stamp() + " conn " + std::to_string(c.id) + ": " + text;
    std::cout << line << std::endl;
    if (recordFile_.is_open()) {
        // The leading # sets notes apart from recorded messages, among which they stand in the
        // order things happened.
        recordFile_ << "# " << line << '\n';
        recordFile_.flush();
    }
}

}  // namespace linovex::linesim
