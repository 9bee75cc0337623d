#pragma once
// MyCapiThread: the one thread of the monitor besides the main one. It only waits for the
// driver and hands each arrival over to the owner of the registration, waiting until it
// was handled. It waits with a short time-out so that it always sees CapiStopRequested.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/time.h>

#include "capi/access/capi_driver.h"
#include "capi/access/hand_over.h"

namespace linovex::capi {

// toTimeval: a time-out as the driver's wait takes it.
struct timeval toTimeval(std::chrono::milliseconds timeout);

// CapiThreadState: what the waiting thread shares with the owner. Held by both, so a
// thread that outlives its object (a driver that never returns) still finds it.
struct CapiThreadState {
    using Wait = std::function<unsigned(unsigned, struct timeval*)>;
    CapiThreadState(unsigned applId, Wait wait, std::function<void()> notify, std::chrono::milliseconds waitTimeout);

    const unsigned CapiApplId;
    const Wait waitForMessage;
    const std::chrono::milliseconds waitTimeout;
    HandOver handOver;
    std::atomic<bool> CapiStopRequested{false};
    std::atomic<bool> CapiThreadRunning{false};
    std::atomic<bool> Finished{false};

    // waitForEnd: true when the thread's loop ended within timeout.
    bool waitForEnd(std::chrono::milliseconds timeout);
    void markEnded();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
};

class MyCapiThread {
public:
    // notifyWindow: called on the waiting thread when an arrival waits for the owner.
    MyCapiThread(unsigned applId, CapiThreadState::Wait wait, std::function<void()> notifyWindow,
                 std::chrono::milliseconds waitTimeout);
    // The destructor detaches a thread that has not ended (see CapiRegistration::CapiStop).
    ~MyCapiThread();
    MyCapiThread(const MyCapiThread&) = delete;
    MyCapiThread& operator=(const MyCapiThread&) = delete;

    // Start: runs the loop on a new thread; CapiThreadRunning is set before it returns.
    void Start();
    // Run: the loop. Ends when the stop is requested, when a wait fails, when a hand-over
    // was cancelled or found no message (a closed connection reports "ready" for ever),
    // or when the wait keeps returning at once without a message; a failed wait the owner did
    // not ask for wakes it (it then looks at the driver's lost connection). Returns 0.
    static int Run(CapiThreadState& state);
    // join: waits up to timeout for the loop to end; true when it ended (the thread is then
    // joined).
    bool join(std::chrono::milliseconds timeout);

    CapiThreadState& state() { return *state_; }

private:
    std::shared_ptr<CapiThreadState> state_;
    std::thread thread_;
};

}  // namespace linovex::capi
