#include "app/runtime/replay_schedule.h"

#include <algorithm>

namespace linovex {

void ReplaySchedule::start() {
    engine_.LastRRTime = clock_.secondsSince1970();
    for (std::uint32_t controller = 1; controller <= kControllers; ++controller) engine_.ClearControllerCalls(controller);
    engine_.LastFrameTime = clock_.secondsSince1970();
    startEpochMs_ = clock_.secondsSince1970() * 1000;
}

void ReplaySchedule::beforeFrame(std::uint32_t ms) {
    checksUpTo(ms);
    advanceTo(ms);
}

void ReplaySchedule::afterFrame(std::uint32_t controller) {
    // A frame changes only the records of its own controller.
    noteController(static_cast<int>(controller));
    firstAction_ = firstPossibleAction();
}

void ReplaySchedule::finish(std::uint32_t drainMs) {
    const std::uint32_t end = now_ + drainMs;
    checksUpTo(end);
    advanceTo(end);
    if (now_ >= firstAction_) checkCalls();
}

void ReplaySchedule::advanceTo(std::uint32_t ms) {
    if (ms > now_) clock_.advance(ms - now_);
    now_ = ms;
}

// Between frames only the checks change the table, so checks before the first moment at
// which one can free a record find nothing and are passed over.
void ReplaySchedule::checksUpTo(std::uint32_t ms) {
    while (nextCheck_ <= ms) {
        if (nextCheck_ < firstAction_) {
            const std::uint64_t target = std::min<std::uint64_t>(firstAction_, std::uint64_t{ms} + 1);
            const std::uint64_t steps = (target - nextCheck_ + kCheckPassMs - 1) / kCheckPassMs;
            nextCheck_ += static_cast<std::uint32_t>(steps * kCheckPassMs);
            continue;
        }
        advanceTo(nextCheck_);
        checkCalls();
        nextCheck_ += kCheckPassMs;
    }
}

void ReplaySchedule::checkCalls() {
    while (engine_.CheckCallTimeouts(kControllers) != 0) {
    }
    for (int controller = 1; controller <= kControllers; ++controller) noteController(controller);
    firstAction_ = firstPossibleAction();
}

void ReplaySchedule::noteController(int controller) {
    ControllerDeadline d;
    const int first = (controller - 1) * kCallsPerController;
    for (int i = first; i < first + kCallsPerController; ++i) {
        const CallRecord& r = engine_.calls.record(i);
        if (r.state == CallState::Free) continue;
        d.busy = true;
        if (r.stateTick > now_) d.wrapped = true;
        if (r.timeout != 0) d.timeout = std::min(d.timeout, std::uint64_t{r.stateTick} + r.timeout + 1);
    }
    deadlines_[static_cast<std::size_t>(controller - 1)] = d;
}

// firstPossibleAction: the earliest replay millisecond at which a time-out check can free a
// record: when the RR frames have been missing for more than 60 seconds, or when a record's
// time-out has run out. None while every record is free.
std::uint64_t ReplaySchedule::firstPossibleAction() const {
    std::uint64_t first = kNever;
    bool busy = false;
    for (const ControllerDeadline& d : deadlines_) {
        if (!d.busy) continue;
        if (d.wrapped) return 0;
        busy = true;
        first = std::min(first, d.timeout);
    }
    if (!busy) return kNever;
    const std::int64_t rrMs = (engine_.LastRRTime + kRRSilenceSeconds + 1) * 1000 - startEpochMs_;
    return std::min(first, rrMs <= 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(rrMs));
}

}  // namespace linovex
