#pragma once
// HookRunner: starts the programs of the Hooks settings on call events, from the monitor's own
// loop and never holding it up. A program gets an argument vector (never a shell), standard
// input from /dev/null, no descriptor of the monitor's but its output pipe, the monitor's
// environment with the call's values (LINOVEX_*), and its own process group. Its output goes
// line by line to say, prefixed "hook Ring (notify-send): ". At most kMaxRunning run at once;
// up to kMaxWaiting more wait, further ones are dropped and counted. A program still running at
// its time limit gets SIGTERM, and SIGKILL kKillGrace later; every child is reaped.
#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "events/call_event_model.h"
#include "hooks/hook_settings.h"

namespace linovex::hooks {

// hookEnvironment: the LINOVEX_* values of an event as NAME=VALUE, UTF-8, NUL bytes taken out.
std::vector<std::string> hookEnvironment(HookEvent which, const CallEvent& event);

class HookRunner {
public:
    static constexpr std::size_t kMaxRunning = 4;
    static constexpr std::size_t kMaxWaiting = 64;
    static constexpr std::size_t kMaxLineBytes = 512;       // a longer line is cut
    static constexpr std::size_t kMaxOutputBytes = 16384;   // a program's output beyond is dropped
    static constexpr std::chrono::milliseconds kKillGrace{2000};
    using Clock = std::chrono::steady_clock;

    HookRunner(HookSettings settings, std::function<void(const std::string&)> say);
    // The destructor ends what still runs (SIGTERM, SIGKILL after a short wait) and reaps it.
    ~HookRunner();
    HookRunner(const HookRunner&) = delete;
    HookRunner& operator=(const HookRunner&) = delete;

    // callEvent: starts (or queues) the programs this event asks for.
    void callEvent(const CallEvent& event);
    // pollFds: the output pipes and process descriptors of the running programs.
    void pollFds(std::vector<pollfd>& fds) const;
    // service: reads output, reaps, applies time limits and starts what waits; never waits.
    void service();
    // serviceIn: how soon service() is due though no descriptor is ready (a time limit, or
    // the reaping of a child without a process descriptor); nothing when nothing runs.
    std::optional<std::chrono::milliseconds> serviceIn() const;

    std::size_t runningCount() const { return running_.size(); }
    std::size_t waitingCount() const { return waiting_.size(); }
    std::size_t droppedCount() const { return dropped_; }
    std::size_t startedCount() const { return started_; }

private:
    struct Job {
        HookEvent which;
        std::vector<std::string> env;  // the LINOVEX_* values
    };
    struct Child {
        HookEvent which;
        std::string prefix;      // "hook Ring (notify-send): "
        pid_t pid = -1;
        int pidFd = -1;          // -1: reaped by polling waitpid
        int outFd = -1;          // -1: output closed
        std::string partial;     // the line not yet ended
        std::size_t outputBytes = 0;
        bool outputCut = false;
        Clock::time_point termAt;
        Clock::time_point killAt;
        bool termSent = false;
        bool killSent = false;
        bool exited = false;
        int status = 0;
    };
    // Per call id: what the DISCONNECT needs to know (Missed, the name).
    struct CallSeen {
        bool incoming = false;
        bool connected = false;
        std::string name;
    };

    void enqueue(HookEvent which, const CallEvent& event);
    void startWaiting();
    void start(Job job);
    void readOutput(Child& child, bool toTheEnd);
    void sayLine(const Child& child, std::string line);
    void reap(Child& child);
    void finish(Child& child);

    HookSettings settings_;
    std::function<void(const std::string&)> say_;
    std::deque<Job> waiting_;
    std::vector<Child> running_;
    std::map<std::pair<std::uint32_t, int>, CallSeen> calls_;  // by controller and call id
    std::size_t dropped_ = 0;
    std::size_t droppedSaid_ = 0;  // dropped_ when the last drop was said (0: none said)
    bool dropping_ = false;
    std::size_t started_ = 0;
};

}  // namespace linovex::hooks
