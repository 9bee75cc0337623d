/*
 * Serves the monitor over one channel and passes on what the CAPI library receives. run loads the
 * library, says Hello and then loops in a single thread: requests from the channel go through
 * readChannel and serve to the library, and between them checkApplication looks for a message and
 * fetch sends it as an Arrival. Passing on starts with a Watch and stops with the Release of that
 * application or with giveUp. untaken_ counts the arrivals sent and goes down as the monitor says
 * Taken.
 */
#include "capi/child/child_server.h"

#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "capi/access/capi_thread.h"
#include "capi/access/remote_config.h"
#include "capi/capi_message.h"

namespace linovex::capi::child {
namespace {

// These sizes are what a reply carries of the library's buffer. They must stay within
// kReplyBufferSize, which is both the size of that buffer and the most that decode accepts.
constexpr std::size_t kVersionSize = 16;
constexpr std::size_t kManufacturerSize = 64;
constexpr std::size_t kProfileSize = 64;
constexpr std::size_t kDriverNameSize = 64;
constexpr std::size_t kReadChunk = 4096;
// While a frame is incomplete the socket stays readable; it is looked at this often.
constexpr int kPartialStepMs = 10;
// Without a descriptor to wait on, the library's own wait is asked this often.
constexpr int kFallbackStepMs = 50;
constexpr rlim_t kMostFiles = 64;
constexpr unsigned kOctetBits = 8;

// Tells a connection to a remote server from a local device. Only an IPv4 socket counts; a
// negative descriptor, a failed query or another address family gives false.
bool isInetSocket(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_INET;
}

// Copies size octets even when the library returned null; the callers zero the buffer first, so
// what the library did not write goes out as zeros.
Reply bufferReply(const unsigned char* returned, const std::array<unsigned char, kReplyBufferSize>& buffer,
                  std::size_t size, int error) {
    Reply r;
    r.returnedNull = returned == nullptr;
    r.error = error;
    r.buffer.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
    return r;
}

}  // namespace

bool hardenChildProcess(int channel, long monitorPid) {
    // The order matters: the death signal is asked for first, then the parent is compared. If the
    // monitor ended before the prctl call, no signal would come for it, but getppid then names
    // another process and the start is refused.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != monitorPid) return false;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // The call below closes every descriptor from 4 upwards, so the channel has to be 3 to outlive
    // it.
    if (channel != 3) return false;
    ::syscall(SYS_close_range, 4U, ~0U, 0U);
    const rlimit files{kMostFiles, kMostFiles};
    ::setrlimit(RLIMIT_NOFILE, &files);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    // (The sanitizer's leak check at the end starts a process of its own.)
    ::setrlimit(RLIMIT_NPROC, &none);
#endif
    ::signal(SIGPIPE, SIG_IGN);  // libcapi20 writes without MSG_NOSIGNAL
    return ::chdir("/") == 0;
}

ChildServer::ChildServer(int channel, CapiDriverSource& source) : channel_(channel), source_(source) {}

// Writes the whole message or returns false. A stream socket may take only part of it, so sent
// moves on until all octets are out; an interrupted call is simply repeated.
bool ChildServer::send(const Message& message) {
    const std::vector<std::uint8_t> bytes = encode(message);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(channel_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int ChildServer::run() {
    LoadStatus status = LoadStatus::Loaded;
    if (!source_.FindCapiDriver()) {
        status = LoadStatus::Missing;
    } else {
        driver_ = source_.load();
        if (!driver_) status = LoadStatus::NotLoadable;
    }
    // Hello goes out whatever the outcome, so the monitor learns why there is no library. Past
    // this line driver_ is set, and the request handlers use it without a test.
    if (!send(Hello{status}) || status != LoadStatus::Loaded) return 0;
    while (true) {
        std::array<pollfd, 2> fds{pollfd{channel_, POLLIN, 0}, pollfd{appFd_, POLLIN, 0}};
        const nfds_t count = mayPassOn() && appFd_ >= 0 ? 2 : 1;
        const int ready = ::poll(fds.data(), count, pollTimeout());
        if (ready < 0 && errno != EINTR) return 2;
        if (fds[0].revents != 0) {
            // A false return covers both a normal end and a broken stream; the reader's state
            // tells them apart, and only the broken one gives exit code 2.
            if (!readChannel()) return reader_.broken() ? 2 : 0;
        }
        // Asked again, because the requests just served may have changed the answer: a Release
        // ends the watch, a Taken lowers untaken_.
        if (mayPassOn()) checkApplication();
    }
}

int ChildServer::pollTimeout() const {
    // Nothing may be passed on now, so only the channel can bring a change, and its own event
    // wakes poll.
    if (!mayPassOn()) return -1;
    if (appFd_ < 0) return kFallbackStepMs;
    return partialSeen_ > 0 ? kPartialStepMs : -1;
}

bool ChildServer::readChannel() {
    std::array<std::uint8_t, kReadChunk> chunk{};
    ssize_t n = -1;
    do {
        n = ::read(channel_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;  // the monitor closed the channel: the end
    reader_.append(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
    // One read may bring several requests or only part of one. Whole ones are served in order, and
    // the rest stays in reader_ for the next read.
    while (auto message = reader_.next()) {
        if (!serve(*message)) return false;
    }
    return !reader_.broken();
}

// Call, Put and Watch each get exactly one Reply; Taken gets none. False ends run's loop, either
// because sending failed or because the message is one that only the child sends.
bool ChildServer::serve(const Message& message) {
    if (const auto* c = std::get_if<Call>(&message)) return send(call(*c));
    if (const auto* p = std::get_if<Put>(&message)) {
        const Reply reply = put(*p);
        // The reply goes first, so the monitor has the result of its put before a Lost may follow.
        if (!send(reply)) return false;
        // A failed send on a remote connection leaves the stream out of step.
        if (reply.result != kCapiNoError && framing_ != nullptr && watching_) giveUp(LostReason::SendFailed);
        return true;
    }
    if (const auto* w = std::get_if<Watch>(&message)) return send(watch(*w));
    if (const auto* t = std::get_if<Taken>(&message)) {
        // watch sets untaken_ back to 0, so a Taken may name more than is counted. Without min the
        // unsigned count would wrap: 3 less 5 would give 4294967294, not 0.
        untaken_ -= std::min(t->count, untaken_);
        return true;
    }
    return false;  // the monitor sends requests only
}

Reply ChildServer::call(const Call& request) {
    const CapiFunctions& f = driver_->functions();
    std::array<unsigned char, kReplyBufferSize> buffer{};
    Reply r;
    // Cleared so that the error in the reply comes from this call and not from an earlier one.
    errno = 0;
    switch (request.function) {
        case Function::Installed: r.result = f.isInstalled(); break;
        case Function::Version: {
            const unsigned char* p = f.getVersion(request.arguments[0], buffer.data());
            return bufferReply(p, buffer, kVersionSize, errno);
        }
        case Function::Manufacturer: {
            const unsigned char* p = f.getManufacturer(request.arguments[0], buffer.data());
            return bufferReply(p, buffer, kManufacturerSize, errno);
        }
        case Function::Profile: {
            r.result = f.getProfile(request.arguments[0], buffer.data());
            // Kept before the reply's vector is built, since allocating may change errno.
            const int error = errno;
            r = Reply{r.result, 0, error, false, {buffer.begin(), buffer.begin() + kProfileSize}};
            return r;
        }
        case Function::Register:
            r.result = f.registerApplication(request.arguments[0], request.arguments[1], request.arguments[2], &r.applId);
            break;
        case Function::Release:
            // The watch ends before the library releases the application, so the loop does not ask
            // for messages under an id that is gone. Releasing another id leaves the watch alone.
            if (watching_ && request.arguments[0] == applId_) watching_ = false;
            r.result = f.release(request.arguments[0]);
            break;
        case Function::DriverName: {
            const char* name = f.driverName ? f.driverName() : nullptr;
            r.returnedNull = name == nullptr;
            if (name != nullptr) {
                // strnlen stops at 64 octets, so a longer name is cut and the reply stays within
                // its bound.
                const std::string_view text(name, ::strnlen(name, kDriverNameSize));
                r.buffer.assign(text.begin(), text.end());
            }
            break;
        }
    }
    r.error = errno;
    return r;
}

Reply ChildServer::put(const Put& request) {
    // The library reads beyond the message's own length (its fixed header fields), so the
    // message lies in a buffer larger than any message, the rest zero.
    putBuffer_.fill(0);
    // The copy has no bound of its own; it relies on decode having refused messages longer than
    // kMaxPutMessage.
    std::copy(request.message.begin(), request.message.end(), putBuffer_.begin());
    Reply r;
    errno = 0;
    r.result = driver_->functions().putMessage(request.applId, putBuffer_.data());
    r.error = errno;
    return r;
}

// Starts passing on for one application and resets what an earlier watch left behind. Its main
// result is framing_: set, frames are peeked on the server's socket before the library reads;
// null, the library's own wait is used.
Reply ChildServer::watch(const Watch& request) {
    const CapiFunctions& f = driver_->functions();
    applId_ = request.applId;
    stallBound_ = std::chrono::milliseconds(request.stallMs);
    partialSeen_ = 0;
    untaken_ = 0;
    framing_ = nullptr;
    appFd_ = f.fileNo ? f.fileNo(applId_) : -1;
    if (f.driverName) {
        // The library's own reading of its configuration decides the framing.
        if (const char* name = f.driverName(); name != nullptr) framing_ = framingFor(moduleOf(name));
    }
    // A framing known by name is not enough: peeking and the timeouts below need a real IPv4
    // socket.
    if (framing_ != nullptr && !isInetSocket(appFd_)) framing_ = nullptr;
    if (framing_ != nullptr) {
        // A server that stops reading must not hold a send (or the release's read) for ever.
        const timeval timeout = toTimeval(std::chrono::milliseconds(request.socketTimeoutMs));
        ::setsockopt(appFd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(appFd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    watching_ = true;
    return Reply{};
}

// Handles at most one message a round, so a busy server cannot keep the loop from the monitor's
// requests.
void ChildServer::checkApplication() {
    if (framing_ == nullptr) {
        // The local device: the library's own wait says when a message is there.
        timeval none{};
        // The zero timeout makes this a question and not a wait; the channel would go unserved
        // while it blocked.
        if (driver_->functions().waitForMessage(applId_, &none) == kCapiNoError) fetch(kLibraryReceiveBuffer);
        return;
    }
    const PeekResult peek = peekFrame(appFd_, *framing_);
    switch (peek.state) {
        case PeekResult::State::Nothing: partialSeen_ = 0; break;
        case PeekResult::State::Partial:
            // The stall clock restarts whenever the number of octets changes. With 5 seen and then
            // 9, progressAt_ is set anew; if 9 stays for longer than stallBound_, the connection
            // is given up.
            if (peek.available != partialSeen_) {
                partialSeen_ = peek.available;
                progressAt_ = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - progressAt_ > stallBound_) {
                giveUp(LostReason::Stalled);
            }
            break;
        case PeekResult::State::Whole:
            partialSeen_ = 0;
            // Nothing beyond what arrived is read, whatever the message's length field says.
            fetch(std::min(peek.body, kLibraryReceiveBuffer));
            break;
        // The cast relies on the remaining peek states having the same numbers as LostReason;
        // decode refuses a Lost with any other value.
        default: giveUp(static_cast<LostReason>(peek.state)); break;
    }
}

void ChildServer::fetch(std::size_t bound) {
    unsigned char* raw = nullptr;
    // raw points to memory that the library provides, so the octets are copied into the Arrival
    // before the library is called again.
    const unsigned result = driver_->functions().getMessage(applId_, &raw);
    if (result == kCapiReceiveQueueEmpty) return;
    if (result != kCapiNoError || raw == nullptr) {
        giveUp(LostReason::Failed);
        return;
    }
    // The smaller of the message's own length and bound wins: a length field of 256 with a bound
    // of 40 passes on 40 octets. FrameReader refuses payloads over kMaxPayload, so bound must not
    // exceed that.
    const std::size_t length = std::min<std::size_t>(raw[0] | (static_cast<std::size_t>(raw[1]) << kOctetBits), bound);
    // A message too short for a CAPI header is dropped, as a failed fetch would be.
    if (length < kMinMessage) return;
    if (send(Arrival{{raw, raw + length}})) ++untaken_;
}

// Ends the watch but not the process: the loop goes on serving requests such as a Release. With
// watching_ cleared, a later failed put sends no second Lost.
void ChildServer::giveUp(LostReason reason) {
    watching_ = false;
    partialSeen_ = 0;
    send(Lost{reason});
}

}  // namespace linovex::capi::child
