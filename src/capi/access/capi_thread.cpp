#include "capi/access/capi_thread.h"

#include <sys/time.h>

#include <thread>
#include <utility>

#include "capi/capi_message.h"

namespace linovex::capi {
namespace {

// A wait that comes back with "nothing" in less than this share of its time-out did not
// really wait (an interrupted or failing select); several in a row end the loop instead
// of spinning.
constexpr int kEarlyReturnDivisor = 4;
constexpr int kMaxEarlyReturnsInRow = 8;

}  // namespace

timeval toTimeval(std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // Only the remainder below one second goes into tv_usec, which must stay under 1000000: 1500
    // ms becomes 1 s and 500000 us.
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds.count());
    tv.tv_usec = static_cast<suseconds_t>(micro.count());
    return tv;
}

CapiThreadState::CapiThreadState(unsigned applId, Wait wait, std::function<void()> notify,
                                 std::chrono::milliseconds timeout)
    : CapiApplId(applId), waitForMessage(std::move(wait)), waitTimeout(timeout), handOver(std::move(notify)) {}

bool CapiThreadState::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [&] { return !CapiThreadRunning.load(); });
}

void CapiThreadState::markEnded() {
    {
        // The flag changes under the mutex so that waitForEnd cannot test it, miss the
        // notification and then sleep out its whole time-out.
        std::lock_guard lock(mutex_);
        CapiThreadRunning = false;
    }
    ended_.notify_all();
}

MyCapiThread::MyCapiThread(unsigned applId, CapiThreadState::Wait wait, std::function<void()> notifyWindow,
                           std::chrono::milliseconds waitTimeout)
    : state_(std::make_shared<CapiThreadState>(applId, std::move(wait), std::move(notifyWindow), waitTimeout)) {}

MyCapiThread::~MyCapiThread() {
    // Destroying a std::thread that is still joinable terminates the program. A detached thread
    // keeps running on its own reference to the state.
    if (thread_.joinable()) thread_.detach();
}

void MyCapiThread::Start() {
    // Set before the thread exists; otherwise a join right after Start could take a thread that
    // has not begun for one that has ended.
    state_->CapiThreadRunning = true;
    thread_ = std::thread([state = state_] { Run(*state); });
}

int MyCapiThread::Run(CapiThreadState& state) {
    state.Finished = false;
    state.CapiThreadRunning = true;
    int earlyReturns = 0;
    bool waitFailed = false;
    while (!state.Finished) {
        if (state.CapiStopRequested) break;
        timeval timeout = toTimeval(state.waitTimeout);
        const auto started = std::chrono::steady_clock::now();
        const unsigned result = state.waitForMessage(state.CapiApplId, &timeout);
        if (result == kCapiReceiveQueueEmpty) {
            // The time-out: look at the stop flag again.
            const auto waited = std::chrono::steady_clock::now() - started;
            earlyReturns = waited < state.waitTimeout / kEarlyReturnDivisor ? earlyReturns + 1 : 0;
            if (earlyReturns >= kMaxEarlyReturnsInRow) state.Finished = true;
            continue;
        }
        earlyReturns = 0;
        if (result != kCapiNoError || state.CapiStopRequested) {
            waitFailed = result != kCapiNoError;
            state.Finished = true;
            continue;
        }
        if (state.handOver.offer() != HandOver::Outcome::Handled) state.Finished = true;
    }
    state.Finished = true;
    // A wait that failed, unasked: the owner looks at what the driver says about its
    // connection. (Before the end is marked: once it is, the owner may be gone.)
    if (waitFailed && !state.CapiStopRequested) state.handOver.wake();
    state.markEnded();
    return 0;
}

bool MyCapiThread::join(std::chrono::milliseconds timeout) {
    // std::thread::join has no time-out, so the bounded wait comes first. On false the thread
    // stays joinable and the destructor detaches it.
    if (!state_->waitForEnd(timeout)) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace linovex::capi
