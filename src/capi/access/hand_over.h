#pragma once
// HandOver: passes one arrival at a time from the waiting thread to the thread that owns
// the registration, and lets the waiting thread go on only once it was handled. The owner
// can cancel it at any time, which releases a waiting thread at once and refuses every
// later offer; so stopping never waits on a hand-over the owner itself would have to serve.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace linovex::capi {

class HandOver {
public:
    // What the owner's handler found.
    enum class Outcome {
        Handled,    // a message was fetched and handled
        NoMessage,  // the fetch found nothing: the connection is gone
        Cancelled,  // the owner cancelled the hand-over (stopping)
    };

    // notify: called on the waiting thread, outside any lock, when an arrival waits to be
    // served; it must make the owner call serve() soon (post an event to its loop).
    explicit HandOver(std::function<void()> notify);

    // offer: the waiting thread's side. Blocks until the owner served this arrival or
    // cancelled; returns at once with Cancelled after a cancel.
    Outcome offer();

    // serve: the owner's side. When an arrival is pending, runs handler (true when it
    // fetched a message) and releases the waiting thread. False when nothing was pending
    // (a late or repeated notification), which is harmless.
    bool serve(const std::function<bool()>& handler);

    // cancel: releases a pending offer and refuses all later ones.
    void cancel();

    // wake: calls the notification without an arrival (the owner then looks at the
    // waiting thread's state, e.g. a lost connection).
    void wake();

    // pending: true while an arrival waits to be served (tests).
    bool pending() const;

private:
    enum class State { Idle, Pending, Serving, Served };

    std::function<void()> notify_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    bool cancelled_ = false;
    bool fetched_ = false;
};

}  // namespace linovex::capi
