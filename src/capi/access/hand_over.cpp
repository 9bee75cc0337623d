/*
 * Moves one arrival through Idle, Pending, Serving and Served under a mutex: offer sets Pending,
 * notifies and blocks, while serve runs the handler and wakes it. A cancel is permanent.
 */
#include "capi/access/hand_over.h"

#include <utility>

namespace linovex::capi {

HandOver::HandOver(std::function<void()> notify) : notify_(std::move(notify)) {}

HandOver::Outcome HandOver::offer() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return Outcome::Cancelled;
        state_ = State::Pending;
    }
    if (notify_) notify_();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return state_ == State::Served || cancelled_; });
    // An arrival already served keeps its result even if a cancel came in before this thread woke.
    const bool served = state_ == State::Served;
    state_ = State::Idle;
    if (!served) return Outcome::Cancelled;
    return fetched_ ? Outcome::Handled : Outcome::NoMessage;
}

bool HandOver::serve(const std::function<bool()>& handler) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Pending || cancelled_) return false;
        state_ = State::Serving;
    }
    // Runs without the lock, so the handler may itself call cancel or pending without a deadlock.
    const bool fetched = handler();
    {
        std::lock_guard lock(mutex_);
        fetched_ = fetched;
        state_ = State::Served;
    }
    changed_.notify_all();
    return true;
}

void HandOver::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void HandOver::wake() {
    if (notify_) notify_();
}

bool HandOver::pending() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Pending;
}

}  // namespace linovex::capi
