/*
 * Starts the CAPI process with one end of a socket pair and exchanges framed messages with it. A
 * reader thread decodes what arrives and stores it under mutex_, and changed_ wakes the threads
 * waiting for a hello, a reply or an arrival. Requests go out from the callers' threads:
 * callMutex_ allows one open request at a time, and sendMutex_ keeps each frame whole on the
 * stream. When the channel closes, the reader reaps the process, records the cause and marks the
 * link dead, which releases every waiter. abandon and sayTaken lock mutex_ themselves, so they are
 * called without it.
 */
#include "capi/child/child_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capi/capi_message.h"
#include "util/files.h"

extern char** environ;

namespace linovex::capi::child {
namespace {

// The descriptor number on which the process gets its end of the socket pair.
constexpr int kChildChannel = 3;
constexpr int kFirstFreeDescriptor = 10;
constexpr std::size_t kReadChunk = 4096;
// Taken arrivals are said in groups, so that not every message costs a write.
constexpr std::uint32_t kSayTakenEvery = 32;
constexpr auto kSayTakenBound = std::chrono::milliseconds(1000);
// How long an ending process may take before it is killed.
constexpr auto kEndBound = std::chrono::milliseconds(1000);
// Pause between two looks at an ending process, so that reap does not spin.
constexpr auto kReapStep = std::chrono::milliseconds(5);
constexpr unsigned kOctetBits = 8;

// The environment the library may read (HOME for its configuration); the rest stays here.
constexpr std::array<std::string_view, 6> kPassedVariables{
    "HOME=", "LINOVEX_CAPI_LIBRARY=", "LD_LIBRARY_PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=",
};

// The names are compared with their equals sign, so HOME=/x is passed on but HOMEPAGE=y is not.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> kept;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        for (const std::string_view name : kPassedVariables) {
            if (entry.starts_with(name)) kept.emplace_back(entry);
        }
    }
    return kept;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the strings,
// which must stay alive and unchanged until the spawn is done.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// sigabbrev_np gives the name without its prefix, SEGV for SIGSEGV, and null for a number it does
// not know.
std::string signalName(int signal) {
    if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
    return "signal " + std::to_string(signal);
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Sends without blocking, so that the deadline holds even when the process stops reading. False
// can leave part of a frame on the stream, after which the link cannot be used further.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes, std::chrono::steady_clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed channel into an EPIPE error; otherwise SIGPIPE could end the
        // monitor.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                     std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds::zero()) return false;
            // The cast above cuts fractions off, so one millisecond is added: 7.6 ms left wait as
            // 8. The result of poll is not needed, since the next send shows whether there is
            // room.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()) + 1);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// Looks beside the running program, then in the folder given relative to it, then in the installed
// folder. A build tree thus finds its own program before an installed one.
std::optional<std::string> findCapiChild(const std::string& installedFolder, const std::string& fromProgramFolder) {
    std::array<char, 4096> self{};
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    // readlink writes no terminating null, so the returned length bounds the path. On failure the
    // path is empty, no slash is found and the installed folder alone is tried.
    const std::string_view path(self.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos) {
        const std::string folder(path.substr(0, slash));
        for (const std::string& candidate : {joinPath(folder, kCapiChildName),
                                             joinPath(joinPath(folder, fromProgramFolder), kCapiChildName)}) {
            if (isExecutableFile(candidate)) return candidate;
        }
    }
    const std::string installed = joinPath(installedFolder, kCapiChildName);
    if (isExecutableFile(installed)) return installed;
    return std::nullopt;
}

std::shared_ptr<ChildLink> ChildLink::start(const std::string& program, std::string& error) {
    std::array<int, 2> pair{};
    // Close-on-exec keeps both ends out of other programs the monitor starts. A stray copy of the
    // child's end would hold the channel open after the process died.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
        error = std::string("no socket for the CAPI process: ") + std::strerror(errno);
        return nullptr;
    }
    int childEnd = pair[1];
    if (childEnd == kChildChannel) {
        // dup2 onto itself would keep close-on-exec: move it away first.
        childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
        ::close(pair[1]);
    }
    // The actions run in the new process in the order added. Input and output go to /dev/null,
    // error output is left as it is, and the copy made by dup2 has no close-on-exec flag, so it
    // survives the start of the program.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, childEnd, kChildChannel);
    // The monitor may block signals for its own reasons (the headless loop takes them
    // through a descriptor): the process starts with none blocked and the defaults.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across an exec, so these are set back to their defaults
    // explicitly.
    for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments{program, "--monitor", std::to_string(::getpid())};
    std::vector<std::string> environment = childEnvironment();
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why the text below is made from
    // spawned and not from errno.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    // The monitor's copy of the child's end is closed by now, on success too; otherwise readLoop
    // would never see the end of the stream.
    if (spawned != 0) {
        ::close(pair[0]);
        error = "the CAPI process " + program + " cannot be started: " + std::strerror(spawned);
        return nullptr;
    }
    std::shared_ptr<ChildLink> link(new ChildLink(pair[0], pid));
    // The thread holds a plain pointer and so does not keep the link alive; the destructor calls
    // end() before the members go.
    link->reader_ = std::thread([raw = link.get()] { raw->readLoop(); });
    return link;
}

ChildLink::ChildLink(int fd, pid_t pid) : fd_(fd), pid_(pid) {}

// The descriptor is closed after end(), so that its number cannot be reused while the reader still
// reads from it.
ChildLink::~ChildLink() {
    end();
    ::close(fd_);
}

void ChildLink::readLoop() {
    FrameReader reader;
    std::array<std::uint8_t, kReadChunk> chunk{};
    while (true) {
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero is the closed channel, by the process's end or by the shutdown in end(); an error
        // is treated alike.
        if (n <= 0) break;
        reader.append(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
        while (auto message = reader.next()) deliver(std::move(*message));
        if (reader.broken()) {
            abandon("the CAPI process sent a malformed message");
            break;
        }
    }
    // Runs before the lock is taken, because reap locks mutex_ itself and may wait for a second or
    // more.
    std::string cause = reap();
    std::lock_guard lock(mutex_);
    // A cause set by abandon or end comes before the exit status. Otherwise a process killed after
    // a time-out would be reported as a crash with SIGKILL.
    deadCause_ = endCause_.empty() ? cause : endCause_;
    dead_ = true;
    changed_.notify_all();
}

// Runs on the reader thread. Each breach of the protocol gives the lock back before abandon, which
// takes the same mutex.
void ChildLink::deliver(Message&& message) {
    std::unique_lock lock(mutex_);
    if (auto* hello = std::get_if<Hello>(&message)) {
        if (hello_) return lock.unlock(), abandon("the CAPI process said hello twice");
        hello_ = *hello;
    } else if (auto* reply = std::get_if<Reply>(&message)) {
        // A reply is accepted once, and while call has a request open.
        if (!awaitingReply_ || reply_) return lock.unlock(), abandon("the CAPI process answered what was not asked");
        reply_ = std::move(*reply);
    } else if (auto* arrival = std::get_if<Arrival>(&message)) {
        if (lostReason_) return;  // nothing counts after the connection was given up
        // untaken_ counts arrivals not yet reported as taken, including those fetched but still
        // unreported. More than kArrivalWindow of them breaks the agreed flow, which keeps the
        // queue bounded.
        if (++untaken_ > kArrivalWindow) return lock.unlock(), abandon("the CAPI process passed on more than was asked");
        arrivals_.push_back(std::move(arrival->message));
    } else if (auto* lost = std::get_if<Lost>(&message)) {
        // The first reason stays; later ones do not replace it.
        if (!lostReason_) lostReason_ = lost->reason;
    } else {
        return lock.unlock(), abandon("the CAPI process sent a request");
    }
    changed_.notify_all();
}

std::string ChildLink::reap() {
    // The process is looked at without reaping it first: until it is reaped its id cannot be
    // reused, so a kill from another thread meanwhile always reaches it.
    const auto deadline = std::chrono::steady_clock::now() + kEndBound;
    siginfo_t info{};
    while (true) {
        // Cleared on each turn, so that a si_pid equal to pid_ can come from this waitid alone and
        // not from an earlier one.
        info = {};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR) break;
        if (info.si_pid == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // After the kill the wait may block, and it fills info for the cause returned below.
            killProcess();
            ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
            break;
        }
        std::this_thread::sleep_for(kReapStep);
    }
    {
        // Reaping and setting reaped_ happen under one lock, which killProcess also takes. A kill
        // therefore comes before the id is freed or not at all.
        std::lock_guard lock(mutex_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
    // si_status holds a signal number here, but the exit status for CLD_EXITED: 11 on Linux
    // becomes SIGSEGV in this text.
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        return "the CAPI library crashed on what the server sent (" + signalName(info.si_status) + ")";
    if (info.si_code == CLD_EXITED) return "the CAPI process ended (exit status " + std::to_string(info.si_status) + ")";
    return "the CAPI process ended";
}

void ChildLink::killProcess() {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(pid_, SIGKILL);
}

// Gives the process up without waiting for it: the kill closes the channel, and the reader then
// reaps and marks the link dead. The first cause is kept, and a dead link ignores the call.
void ChildLink::abandon(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (dead_) return;
        if (endCause_.empty()) endCause_ = why;
    }
    killProcess();
}

void ChildLink::end() {
    {
        std::lock_guard lock(mutex_);
        // A second call does nothing, so the module and the destructor may both end the link.
        if (ended_) return;
        ended_ = true;
        if (!dead_ && endCause_.empty()) endCause_ = "the CAPI process was ended";
    }
    // The process ends by itself when its channel closes; reap() kills it when it does not.
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) {
        // A thread cannot join itself.
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            reader_.join();
        }
    }
}

std::optional<Hello> ChildLink::hello(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // Returns at once when the hello is already there or the process is dead, so a bound of zero
    // works as a plain look.
    changed_.wait_for(lock, bound, [&] { return hello_.has_value() || dead_; });
    return hello_;
}

std::optional<Reply> ChildLink::call(const Message& request, std::chrono::milliseconds bound) {
    std::lock_guard calling(callMutex_);
    // Counted from when this call gets its turn; time spent waiting for another call is not part
    // of the bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    {
        std::lock_guard lock(mutex_);
        if (dead_ || ended_) return std::nullopt;
        // Set before sending, because the reply can arrive before this thread begins to wait, and
        // deliver would take it for an unasked one.
        awaitingReply_ = true;
        reply_.reset();
    }
    bool answered = false;
    {
        // mutex_ is free during the send, so the reader can go on storing arrivals while the
        // socket is full.
        std::lock_guard sending(sendMutex_);
        answered = sendAll(fd_, encode(request), deadline);
    }
    std::unique_lock lock(mutex_);
    if (answered) answered = changed_.wait_until(lock, deadline, [&] { return reply_.has_value() || dead_; });
    awaitingReply_ = false;
    if (reply_) {
        std::optional<Reply> reply = std::move(reply_);
        reply_.reset();
        return reply;
    }
    lock.unlock();
    // A link that died while waiting needs no further step. After a time-out it is given up, since
    // a late reply could be taken for the answer to the next request.
    if (!answered) {
        abandon("the CAPI library did not answer within " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count()) + " ms");
    }
    return std::nullopt;
}

// Takes nothing from the queue. Queued arrivals count before a loss, so they can still be fetched;
// a plain time-out gives the queue-empty code.
unsigned ChildLink::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return !arrivals_.empty() || lostReason_ || dead_; });
    if (!arrivals_.empty()) return kCapiNoError;
    return lostReason_ || dead_ ? kCapiMsgOsResourceError : kCapiReceiveQueueEmpty;
}

// Does not wait. The result points into current_, which the next call overwrites, so one thread at
// a time may fetch and use a message.
unsigned ChildLink::fetch(unsigned char** message) {
    std::unique_lock lock(mutex_);
    if (arrivals_.empty()) return kCapiReceiveQueueEmpty;
    // Said in groups, well inside the window: a frame's way to the status line costs no write.
    if (++taken_ >= kSayTakenEvery) {
        // sayTaken takes mutex_ itself. The reader may append to the queue meanwhile, which leaves
        // its front in place.
        lock.unlock();
        sayTaken();
        lock.lock();
    }
    const std::vector<std::uint8_t>& next = arrivals_.front();
    // Clears the previous message, so bytes after a shorter one read as zero.
    current_.fill(0);
    const std::size_t size = std::min(next.size(), current_.size());
    std::copy_n(next.begin(), size, current_.begin());
    // Nothing beyond what arrived is read, whatever the message's length field says.
    if ((current_[0] | (static_cast<std::size_t>(current_[1]) << kOctetBits)) > size) {
        // With 20 bytes arrived and a length field of 300, the field becomes 0x14 0x00.
        current_[0] = static_cast<unsigned char>(size & 0xFF);
        current_[1] = static_cast<unsigned char>(size >> kOctetBits);
    }
    // Removed after the copy, because next refers to this element.
    arrivals_.pop_front();
    *message = current_.data();
    return kCapiNoError;
}

void ChildLink::sayTaken() {
    std::uint32_t count = 0;
    {
        // Counted off before it is said: the child may pass on more as soon as it reads it.
        std::lock_guard lock(mutex_);
        count = taken_;
        taken_ = 0;
        // The smaller value keeps the unsigned count from wrapping below zero: 40 untaken less 32
        // taken leaves 8.
        untaken_ -= std::min(count, untaken_);
    }
    if (count == 0) return;
    bool said = false;
    {
        std::lock_guard sending(sendMutex_);
        said = sendAll(fd_, encode(Taken{count}), std::chrono::steady_clock::now() + kSayTakenBound);
    }
    // Part of a message may have gone: the stream is out of step.
    if (!said) abandon("the CAPI process does not read what the monitor says");
}

// Tells of a loss the process reported, not of its death, which call checks for itself.
bool ChildLink::givenUp() const {
    std::lock_guard lock(mutex_);
    return lostReason_.has_value();
}

std::optional<std::string> ChildLink::lost() const {
    std::lock_guard lock(mutex_);
    // What arrived before the end is taken first, as it would have been without the end.
    if (!arrivals_.empty()) return std::nullopt;
    // A reason reported by the process comes before the cause of its end.
    if (lostReason_) return std::string(lostText(*lostReason_));
    if (dead_) return deadCause_;
    return std::nullopt;
}

}  // namespace linovex::capi::child
