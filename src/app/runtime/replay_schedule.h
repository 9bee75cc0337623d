#pragma once
// ReplaySchedule: the monitor's check pass on a clock that saved frames drive. The time-out
// checks run on the grid of the live timer's check pass (every seventh 200 ms tick, 1.4 s),
// before a frame that lies past a grid point, and once more at the end of the replay. The
// replay of linovex-decode and the tests share it with the live monitor's timer.
#include <array>
#include <cstdint>
#include <limits>

#include "app/runtime/periodic_checks.h"
#include "dchannel/engine.h"
#include "util/clock.h"

namespace linovex {

class ReplaySchedule {
public:
    // The schedule moves clock, whose tick count counts the replay's milliseconds from 0.
    ReplaySchedule(DChannelEngine& engine, ManualClock& clock) : engine_(engine), clock_(clock) {}

    // start: the monitor after CapiStart: every call record free, the RR and frame times now.
    void start();
    // beforeFrame: the checks due up to ms (a check due at the same millisecond as a frame
    // runs before that frame), then the clock moved to ms.
    void beforeFrame(std::uint32_t ms);
    // afterFrame: notes what the frame did to its controller's records.
    void afterFrame(std::uint32_t controller);
    // finish: the drain's checks on the grid, then one more at the end of the replay.
    void finish(std::uint32_t drainMs);
    std::uint32_t now() const { return now_; }

private:
    // ControllerDeadline: whether a controller has busy records, and the earliest tick at
    // which one of their time-outs has run out.
    struct ControllerDeadline {
        bool busy = false;
        bool wrapped = false;  // a tick count that went round is left to the checks themselves
        std::uint64_t timeout = kNever;
    };
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    void advanceTo(std::uint32_t ms);
    void checksUpTo(std::uint32_t ms);
    void checkCalls();
    void noteController(int controller);
    std::uint64_t firstPossibleAction() const;

    DChannelEngine& engine_;
    ManualClock& clock_;
    std::uint32_t now_ = 0;
    std::uint32_t nextCheck_ = kCheckPassMs;
    std::array<ControllerDeadline, kControllers> deadlines_{};
    std::uint64_t firstAction_ = kNever;
    std::int64_t startEpochMs_ = 0;
};

}  // namespace linovex
