/*
 * Turns call events into child processes and looks after them until they are reaped, without
 * holding up the caller's poll loop. callEvent notes what each call has done so far, picks the
 * hook events and hands them to enqueue; jobs then pass from waiting_ through start into running_.
 * The loop polls the descriptors from pollFds for at most the time serviceIn gives, then calls
 * service, which reads output, reaps, enforces the time limit and fills freed places. A Child
 * leaves running_ only after finish has closed its descriptors. Nothing is locked, so one thread
 * has to make all the calls.
 */
#include "hooks/hook_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "events/event_format.h"
#include "util/text.h"

extern char** environ;

namespace linovex::hooks {

namespace {

using namespace std::chrono_literals;

// With kReadRounds this bounds an ordinary pass at 16 * 4096 = 65536 bytes per child; what is left
// stays in the pipe and keeps it readable for the next poll.
constexpr std::size_t kReadChunk = 4096;
constexpr int kReadRounds = 16;                        // per child and service: a chatty one cannot hold the loop
constexpr std::chrono::milliseconds kReapPoll{200};    // without a process descriptor
constexpr std::chrono::milliseconds kEndingWait{1000};  // the monitor's end: SIGTERM, then SIGKILL

// The order is that of the values in hookEnvironment: a name put in here needs its value at the
// same place there. ourName goes by this list too.
constexpr std::array<std::string_view, 12> kValueNames{
    "LINOVEX_EVENT",  "LINOVEX_ID",          "LINOVEX_CONTROLLER", "LINOVEX_OWN",
    "LINOVEX_REMOTE", "LINOVEX_REMOTE_E164", "LINOVEX_NAME",       "LINOVEX_PLACE",
    "LINOVEX_DIRECTION", "LINOVEX_DURATION", "LINOVEX_CAUSE",      "LINOVEX_TIME"};

// A value from the line as the program gets it: UTF-8, any byte but NUL (an environment
// string ends there).
std::string value(const std::string& cp1252) {
    std::string text = cp1252ToUtf8(cp1252);
    std::erase(text, '\0');
    return text;
}

// True for an entry that sets one of our names. The '=' right after the name is checked because
// one name can begin another: "LINOVEX_REMOTE_E164=..." has '_' at index 14, so it does not count
// as LINOVEX_REMOTE.
bool ourName(const char* entry) {
    const std::string_view text(entry);
    return std::any_of(kValueNames.begin(), kValueNames.end(), [text](std::string_view name) {
        return text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=';
    });
}

std::string programLabel(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sets fd to -1, so a second call does nothing; readOutput and finish may both close the same
// pipe.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Time left until then, 0 once it has passed; 1.2 ms left gives 2 ms.
std::chrono::milliseconds untilThen(HookRunner::Clock::time_point then, HookRunner::Clock::time_point now) {
    if (then <= now) return 0ms;
    // Rounded up: a loop woken a little early would otherwise spin until the time comes.
    return std::chrono::ceil<std::chrono::milliseconds>(then - now);
}

// Whole seconds are shown as such, 30000 ms as "30 s"; other spans stay in milliseconds, 1500 as
// "1500 ms".
std::string secondsText(std::chrono::milliseconds span) {
    const auto count = span.count();
    if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
}

}  // namespace

std::vector<std::string> hookEnvironment(HookEvent which, const CallEvent& e) {
    // Only these two events carry a duration. For the others LINOVEX_DURATION is still set, but
    // empty, so a program can tell "no duration" from 0 seconds.
    const bool ending = which == HookEvent::Disconnect || which == HookEvent::Missed;
    const std::array<std::string, kValueNames.size()> values{
        std::string(eventName(which)),
        std::to_string(e.id),
        std::to_string(e.controller),
        value(e.own),
        value(e.remote),
        value(e.remoteE164),
        value(e.name),
        value(e.place),
        e.incoming ? "in" : "out",
        ending ? std::to_string(e.seconds) : std::string(),
        value(e.cause),
        isoTime(e.time, e.utcOffsetMinutes)};
    std::vector<std::string> env;
    for (std::size_t i = 0; i < values.size(); ++i) env.push_back(std::string(kValueNames[i]) + "=" + values[i]);
    return env;
}

HookRunner::HookRunner(HookSettings settings, std::function<void(const std::string&)> say)
    : settings_(std::move(settings)), say_(std::move(say)) {}

// Jobs still in waiting_ are discarded unstarted, and output not yet read is not reported.
HookRunner::~HookRunner() {
    // All groups get SIGTERM before the first wait, so the programs wind down side by side.
    for (Child& child : running_) {
        if (!child.exited) ::kill(-child.pid, SIGTERM);
    }
    // One deadline for all children together, not one each: four stubborn programs delay the end
    // by about a second, not four.
    const auto end = Clock::now() + kEndingWait;
    for (Child& child : running_) {
        while (!child.exited && Clock::now() < end) {
            reap(child);
            if (!child.exited) std::this_thread::sleep_for(10ms);
        }
        if (!child.exited) {
            ::kill(-child.pid, SIGKILL);
            // A blocking wait is acceptable here because SIGKILL cannot be caught or ignored; a
            // signal that interrupts the wait just repeats it.
            while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
            }
            child.exited = true;
        }
        closeFd(child.pidFd);
        closeFd(child.outFd);
    }
}

// Works in two passes: the first keeps calls_ up to date, the second starts programs. The call's
// state must be recorded before the number filter can return, or entries of filtered calls would
// not be erased at their disconnect.
void HookRunner::callEvent(const CallEvent& event) {
    const auto key = std::make_pair(event.controller, event.id);
    CallEvent told = event;
    bool missed = false;
    switch (event.kind) {
        case CallEventKind::Ring:
        case CallEventKind::Call: calls_[key] = CallSeen{event.incoming, false, event.name}; break;
        case CallEventKind::Connect: {
            // Creates the entry if neither Ring nor Call was seen for this key, as when the
            // monitor starts during a call.
            CallSeen& seen = calls_[key];
            seen.incoming = event.incoming;
            seen.connected = true;
            break;
        }
        case CallEventKind::Disconnect: {
            const auto found = calls_.find(key);
            if (found != calls_.end()) {
                // An incoming call that goes Ring, Disconnect is missed; Ring, Connect, Disconnect
                // is not. With no entry for the key, missed stays false, since nothing shows
                // whether the call was answered.
                missed = found->second.incoming && !found->second.connected;
                // A name known from the ring or call event fills in for a disconnect that brings
                // none.
                if (told.name.empty()) told.name = found->second.name;
                calls_.erase(found);
            }
            break;
        }
        case CallEventKind::Alarm: break;
    }
    // An empty list lets every number through. The comparison is exact and applies to Alarm as
    // well.
    if (!settings_.msns.empty() &&
        std::find(settings_.msns.begin(), settings_.msns.end(), event.own) == settings_.msns.end()) {
        return;
    }
    switch (event.kind) {
        case CallEventKind::Ring: enqueue(HookEvent::Ring, told); break;
        case CallEventKind::Call: enqueue(HookEvent::Call, told); break;
        case CallEventKind::Connect: enqueue(HookEvent::Connect, told); break;
        case CallEventKind::Disconnect:
            // A missed call starts two hooks, Disconnect first and then Missed, both with the same
            // event data.
            enqueue(HookEvent::Disconnect, told);
            if (missed) enqueue(HookEvent::Missed, told);
            break;
        case CallEventKind::Alarm: enqueue(HookEvent::Alarm, told); break;
    }
}

void HookRunner::enqueue(HookEvent which, const CallEvent& event) {
    if (settings_.program(which).empty()) return;
    // With 4 programs running and 64 jobs waiting, the next event is dropped. The message comes
    // once per stretch of drops, while dropped_ goes on counting.
    if (waiting_.size() >= kMaxWaiting && running_.size() >= kMaxRunning) {
        // Dropped rather than queued without end: a flood of calls must not grow the monitor.
        ++dropped_;
        if (!dropping_) {
            dropping_ = true;
            if (say_) {
                say_("hooks: " + std::to_string(kMaxRunning) + " programs run and " + std::to_string(kMaxWaiting) +
                     " wait; further events start none (counted)");
            }
        }
        return;
    }
    // The stretch ends with the first event accepted again, not when a place becomes free.
    // dropped_ is not reset, so the number told covers all stretches so far.
    if (dropping_) {
        dropping_ = false;
        if (say_) say_("hooks: programs are started again; " + std::to_string(dropped_) + " events in all started none");
    }
    // The environment is built now, from the event as it is; the job may start much later and
    // keeps no reference to the event.
    waiting_.push_back(Job{which, hookEnvironment(which, event)});
    startWaiting();
}

void HookRunner::startWaiting() {
    // A start that fails adds nothing to running_, so the loop goes straight on to the next job.
    while (running_.size() < kMaxRunning && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        start(std::move(job));
    }
}

void HookRunner::start(Job job) {
    // front() below needs a non-empty vector; enqueue has already turned away events without a
    // program.
    const std::vector<std::string>& argv = settings_.program(job.which);
    Child child;
    child.which = job.which;
    child.prefix = "hook " + std::string(keyName(job.which)) + " (" + programLabel(argv.front()) + "): ";

    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Inherited entries with our names are left out, otherwise a name would appear twice and
        // the program might read the older value.
        if (!ourName(*entry)) env.emplace_back(*entry);
    }
    for (std::string& entry : job.env) env.push_back(std::move(entry));
    std::vector<char*> envp;
    // The pointers are taken once env is complete: a later push_back could move the strings and
    // leave them dangling. env and args must live until the spawn call returns.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    int out[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the copies made
    // for descriptors 1 and 2 do not inherit the flag. Only the read end is made non-blocking, so
    // the program's own writes behave normally.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        if (say_) say_(child.prefix + "cannot be started: " + std::strerror(errno));
        return;
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added: the pipe must be copied to 1 and 2 before everything
    // from 3 up is closed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // Nothing of the monitor's (the CAPI connection, sockets, the log) reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The monitor's loop takes its signals through a descriptor with them blocked; the program
    // starts with none blocked and every one at its default. Its own process group lets the
    // time limit reach what it started as well.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, the default signals and the group set above take effect only through these flags.
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    // Returns the error number instead of setting errno, hence strerror(failed) below. A program
    // name without a slash is looked up in PATH.
    const int failed = ::posix_spawnp(&child.pid, argp.front(), &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    // The monitor's write end is closed by now in either case; left open, it would keep the read
    // end from ever seeing the end of output.
    if (failed != 0) {
        ::close(out[0]);
        if (say_) say_(child.prefix + "cannot be started: " + std::strerror(failed));
        return;
    }
    ++started_;
    child.outFd = out[0];
    child.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));  // -1 on an old kernel: waitpid is polled then
    // With the default limit of 30 s, SIGTERM is due 30 s after the start and SIGKILL at 32 s.
    child.termAt = Clock::now() + settings_.timeout;
    child.killAt = child.termAt + kKillGrace;
    running_.push_back(std::move(child));
}

void HookRunner::pollFds(std::vector<pollfd>& fds) const {
    for (const Child& child : running_) {
        if (child.outFd >= 0) fds.push_back({child.outFd, POLLIN, 0});
        // A process descriptor turns readable when its process ends, which wakes the loop for the
        // reaping.
        if (child.pidFd >= 0) fds.push_back({child.pidFd, POLLIN, 0});
    }
}

void HookRunner::service() {
    const Clock::time_point now = Clock::now();
    for (Child& child : running_) {
        readOutput(child, false);
        reap(child);
        // Checked before the signals below: once reaped, the pid may be given to another process,
        // so nothing may be sent to it any more.
        if (child.exited) {
            finish(child);
            continue;
        }
        if (!child.termSent && now >= child.termAt) {
            child.termSent = true;
            ::kill(-child.pid, SIGTERM);
            if (say_) say_(child.prefix + "still running after " + secondsText(settings_.timeout) + ": SIGTERM");
        }
        if (child.termSent && !child.killSent && now >= child.killAt) {
            child.killSent = true;
            ::kill(-child.pid, SIGKILL);
            if (say_) say_(child.prefix + "still running " + secondsText(kKillGrace) + " after SIGTERM: SIGKILL");
        }
    }
    // Child has no destructor that closes descriptors, so an entry may go only after finish, which
    // marks it with pid -1.
    std::erase_if(running_, [](const Child& child) { return child.exited && child.pid < 0; });
    // Comes after the loop because start appends to running_, which could invalidate the loop's
    // references.
    startWaiting();
}

// Takes the earliest due time over all children. One with 20 s left and no process descriptor
// gives 200 ms. After SIGKILL a child with a descriptor adds no time, as its end wakes the poll.
std::optional<std::chrono::milliseconds> HookRunner::serviceIn() const {
    if (running_.empty()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    std::optional<std::chrono::milliseconds> in;
    const auto sooner = [&in](std::chrono::milliseconds span) {
        if (!in || span < *in) in = span;
    };
    for (const Child& child : running_) {
        if (!child.termSent) sooner(untilThen(child.termAt, now));
        else if (!child.killSent) sooner(untilThen(child.killAt, now));
        if (child.pidFd < 0) sooner(kReapPoll);
    }
    return in;
}

void HookRunner::readOutput(Child& child, bool toTheEnd) {
    char buffer[kReadChunk];
    for (int round = 0; child.outFd >= 0 && (toTheEnd || round < kReadRounds); ++round) {
        const ssize_t n = ::read(child.outFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file and any other read error are treated alike: the pipe is closed and the
        // program itself is still watched.
        if (n <= 0) {
            closeFd(child.outFd);
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // Past the limit the bytes are still read but thrown away, so a program does not block
            // on a full pipe.
            if (child.outputBytes >= kMaxOutputBytes) {
                if (!child.outputCut) {
                    child.outputCut = true;
                    sayLine(child, std::exchange(child.partial, {}));
                    if (say_) say_(child.prefix + "more than " + std::to_string(kMaxOutputBytes) +
                                   " bytes of output; the rest is not shown");
                }
                break;
            }
            ++child.outputBytes;
            if (c == '\n') {
                // exchange leaves partial empty for the next line. Bytes beyond kMaxLineBytes are
                // not kept, though they count towards outputBytes.
                sayLine(child, std::exchange(child.partial, {}));
            } else if (child.partial.size() < kMaxLineBytes) {
                child.partial += c;
            }
        }
        if (toTheEnd && round >= kReadRounds * 4) break;  // a left-behind grandchild that writes without end
    }
    if (child.outFd < 0 || toTheEnd) sayLine(child, std::exchange(child.partial, {}));
}

void HookRunner::sayLine(const Child& child, std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Shown as text: no control character of the program's reaches the terminal or the log.
    for (char& c : line) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay as they are, which leaves UTF-8 text intact.
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) return;
    if (say_) say_(child.prefix + line);
}

// Asks for this one pid, without waiting, so other children of the process are left to whoever
// started them. Status 0 for a child reaped elsewhere makes finish report nothing.
void HookRunner::reap(Child& child) {
    if (child.exited) return;
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
        child.exited = true;
        child.status = status;
    } else if (done < 0 && errno == ECHILD) {
        child.exited = true;  // reaped elsewhere (a front end's own SIGCHLD handling)
        child.status = 0;
    }
}

void HookRunner::finish(Child& child) {
    // What the program wrote before it ended; a process it left behind that keeps the pipe
    // open is not waited for.
    readOutput(child, true);
    closeFd(child.outFd);
    closeFd(child.pidFd);
    if (say_) {
        // Exit code 0 is silent, and so is a death by signal after our SIGTERM, since service has
        // already told of the time limit.
        if (WIFEXITED(child.status) && WEXITSTATUS(child.status) != 0) {
            say_(child.prefix + "ended with exit code " + std::to_string(WEXITSTATUS(child.status)));
        } else if (WIFSIGNALED(child.status) && !child.termSent) {
            say_(child.prefix + "ended by signal " + std::to_string(WTERMSIG(child.status)));
        }
    }
    child.pid = -1;
}

}  // namespace linovex::hooks
