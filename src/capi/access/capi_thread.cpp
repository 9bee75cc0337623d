/*
 * Runs the wait loop in one of two forms: Run asks the driver's wait function, or, when a socket
 * is being watched, passes to RunOnSocket, which polls and peeks for whole frames. Both offer an
 * arrival through the hand-over and go on only after the owner has handled it. Owner and thread
 * share one CapiThreadState through a shared_ptr, so it outlasts whichever lets go first. Start
 * comes first, then join; markEnded is the loop's last act and is what join waits for.
 */
#include "capi/access/capi_thread.h"

#include <poll.h>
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
// While a frame is incomplete the socket stays readable; it is looked at this often.
constexpr auto kPartialFrameStep = std::chrono::milliseconds(10);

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

CapiThreadState::CapiThreadState(unsigned applId, unsigned (*wait)(unsigned, struct timeval*),
                                 std::function<void()> notify, std::chrono::milliseconds timeout, SocketWatch watch)
    : CapiApplId(applId), waitForMessage(wait), waitTimeout(timeout), handOver(std::move(notify)), socket(watch) {}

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

MyCapiThread::MyCapiThread(unsigned applId, unsigned (*wait)(unsigned, struct timeval*),
                           std::function<void()> notifyWindow, std::chrono::milliseconds waitTimeout,
                           SocketWatch socket)
    : state_(std::make_shared<CapiThreadState>(applId, wait, std::move(notifyWindow), waitTimeout, socket)) {}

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
    // CapiStopRequested is left as it is, so a stop requested before the loop begins still ends
    // it.
    state.Finished = false;
    state.CapiThreadRunning = true;
    if (state.socket.active()) {
        RunOnSocket(state);
        state.Finished = true;
        state.markEnded();
        return 0;
    }
    int earlyReturns = 0;
    while (!state.Finished) {
        if (state.CapiStopRequested) break;
        // Built anew each round because the wait gets a writable pointer and may change the value.
        timeval timeout = toTimeval(state.waitTimeout);
        const auto started = std::chrono::steady_clock::now();
        const unsigned result = state.waitForMessage(state.CapiApplId, &timeout);
        if (result == kCapiReceiveQueueEmpty) {
            // The time-out: look at the stop flag again.
            const auto waited = std::chrono::steady_clock::now() - started;
            // With a 200 ms time-out, an empty return before 50 ms counts as early; the eighth in
            // a row ends the loop, and one full wait or an arrival sets the count back to 0.
            earlyReturns = waited < state.waitTimeout / kEarlyReturnDivisor ? earlyReturns + 1 : 0;
            if (earlyReturns >= kMaxEarlyReturnsInRow) state.Finished = true;
            continue;
        }
        earlyReturns = 0;
        if (result != kCapiNoError || state.CapiStopRequested) {
            state.Finished = true;
            continue;
        }
        if (state.handOver.offer() != HandOver::Outcome::Handled) state.Finished = true;
    }
    state.Finished = true;
    state.markEnded();
    return 0;
}

void MyCapiThread::RunOnSocket(CapiThreadState& state) {
    const SocketWatch& watch = state.socket;
    std::size_t partialSeen = 0;
    auto progressAt = std::chrono::steady_clock::now();
    while (!state.Finished && !state.CapiStopRequested) {
        // An incomplete frame would make poll return at once, so the loop sleeps in short steps
        // instead. The result of poll is not needed: the peek below decides what is there.
        if (partialSeen == 0) {
            pollfd p{watch.fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(state.waitTimeout.count()));
        } else {
            std::this_thread::sleep_for(kPartialFrameStep);
        }
        if (state.CapiStopRequested) break;
        const PeekResult peek = peekFrame(watch.fd, *watch.framing);
        switch (peek.state) {
            case PeekResult::State::Nothing: partialSeen = 0; break;
            case PeekResult::State::Partial:
                // Only a changed octet count restarts the stall clock, so a slow frame may take
                // longer than stallBound in all as long as it keeps growing.
                if (peek.available != partialSeen) {
                    partialSeen = peek.available;
                    progressAt = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - progressAt > watch.stallBound) {
                    state.lost = PeekResult::State::Partial;
                }
                break;
            case PeekResult::State::Whole:
                partialSeen = 0;
                if (state.handOver.offer() != HandOver::Outcome::Handled) state.Finished = true;
                break;
            default: state.lost = peek.state; break;
        }
        if (state.lost != PeekResult::State::Nothing) {
            // The owner releases the registration on its own thread.
            state.handOver.wake();
            break;
        }
    }
}

bool MyCapiThread::join(std::chrono::milliseconds timeout) {
    // std::thread::join has no time-out, so the bounded wait comes first. On false the thread
    // stays joinable and the destructor detaches it.
    if (!state_->waitForEnd(timeout)) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace linovex::capi
