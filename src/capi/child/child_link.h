#pragma once
// ChildLink: the monitor's side of its CAPI process. It starts the process, makes each call
// as one request and its reply (bounded in time: a call that does not come back ends the
// process), queues the messages the process passes on, and reaps the process, keeping why it
// ended. Every message from the process is checked before use; one that breaks the protocol
// ends the process as surely as a crash.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capi/child/child_protocol.h"

namespace linovex::capi::child {

class ChildLink {
public:
    // start: the process of program, linked; nullptr with error set when it cannot be started.
    static std::shared_ptr<ChildLink> start(const std::string& program, std::string& error);
    // The destructor ends the process (see end).
    ~ChildLink();
    ChildLink(const ChildLink&) = delete;
    ChildLink& operator=(const ChildLink&) = delete;

    // hello: what the process said after loading the library; nothing when it ended first
    // or said nothing within bound.
    std::optional<Hello> hello(std::chrono::milliseconds bound);
    // call: one request and its reply; nothing when the process is gone, or did not answer
    // within bound (it is then ended: a call that hangs holds the library for ever).
    std::optional<Reply> call(const Message& request, std::chrono::milliseconds bound);
    // wait: 0 when a message is queued, 0x1104 when none came within timeout, 0x1108 when
    // none will come (the connection was given up, or the process is gone).
    unsigned wait(std::chrono::milliseconds timeout);
    // fetch: the oldest queued message into a buffer that stays valid until the next fetch
    // (the library's own way); 0x1104 when none is queued.
    unsigned fetch(unsigned char** message);
    // lost: why the process or its connection cannot be used any more, nothing while it can.
    std::optional<std::string> lost() const;
    // givenUp: whether the process gave the server's connection up (arrivals may still wait).
    bool givenUp() const;
    // abandon: ends the process at once (calls under way come back failed), saying why.
    void abandon(const std::string& why);
    // end: closes the channel and waits for the process to end (a bounded wait, then it is
    // killed), reaped. Safe to call more than once.
    void end();
    pid_t pid() const { return pid_; }

private:
    ChildLink(int fd, pid_t pid);
    void readLoop();
    void deliver(Message&& message);
    std::string reap();
    void killProcess();
    void sayTaken();

    const int fd_;
    const pid_t pid_;
    std::thread reader_;
    std::mutex callMutex_;  // one request at a time
    std::mutex sendMutex_;  // one write at a time (a request, or what was taken)
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Hello> hello_;
    bool awaitingReply_ = false;
    std::optional<Reply> reply_;
    std::deque<std::vector<std::uint8_t>> arrivals_;
    std::uint32_t untaken_ = 0;  // arrivals passed on, not yet said to be taken
    std::uint32_t taken_ = 0;    // taken, not yet said
    std::optional<LostReason> lostReason_;
    std::string endCause_;  // why the monitor ended the process (before it ended)
    std::string deadCause_;  // why the process is gone
    bool dead_ = false;
    bool reaped_ = false;
    bool ended_ = false;
    std::array<unsigned char, 2048> current_{};
};

// kCapiChildName: the program's file name.
inline constexpr const char* kCapiChildName = "linovex-capi-child";

// findCapiChild: the program beside the running executable (a build tree), else in
// fromProgramFolder seen from the executable's folder (an installed tree wherever it lies),
// else in installedFolder; nothing when none is there.
std::optional<std::string> findCapiChild(const std::string& installedFolder, const std::string& fromProgramFolder);

}  // namespace linovex::capi::child
