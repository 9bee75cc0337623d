#include "app/runtime/periodic_checks.h"

#include "app/runtime/monitor_setup.h"
#include "phonebook/phone_book.h"
#include "util/clock.h"

namespace linovex {

namespace {

constexpr int kAllControllers = 8;

// Resets TimerBusy however the tick ends.
class BusyGuard {
public:
    explicit BusyGuard(int& busy) : busy_(busy) { ++busy_; }
    ~BusyGuard() { busy_ = 0; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    int& busy_;
};

}  // namespace

bool PeriodicChecks::tick() {
    if (TimerBusy != 0) {
        ++TimerBusy;
        return true;
    }
    BusyGuard guard(TimerBusy);
    if (FirstTick) {
        shell_.firstTick();
        FirstTick = false;
        LastCheckTime = engine_.clock().secondsSince1970();
        LastCheckTick = engine_.clock().tickCount();
    }
    shell_.sendPendingNotice();
    if (TimerTicks++ < kTicksPerCheckPass - 1) return true;
    TimerTicks = 0;
    return checkPass();
}

void PeriodicChecks::clearAllCalls() {
    for (int controller = 1; controller <= kAllControllers; ++controller) {
        engine_.ClearControllerCalls(static_cast<std::uint32_t>(controller));
    }
    shell_.showStatus(shell_.capiStatusText());
    shell_.resetTrayTooltip();
}

bool PeriodicChecks::restartRegistration() {
    shell_.showStatus(shell_.capiStatusText());
    shell_.resetTrayTooltip();
    return restart_();
}

bool PeriodicChecks::clockJumped(std::int64_t now, std::uint32_t tick) const {
    constexpr std::int64_t kMsPerSecond = 1000;
    const std::int64_t wallMs = (now - LastCheckTime) * kMsPerSecond;
    const std::int64_t tickMs = static_cast<std::int64_t>(static_cast<std::uint32_t>(tick - LastCheckTick));
    // Whole seconds on the wall clock against milliseconds of ticks: one second of slack.
    return wallMs - tickMs > (kClockJumpSeconds + 1) * kMsPerSecond;
}

bool PeriodicChecks::checkPass() {
    Clock& clock = engine_.clock();
    shell_.refreshDurations();
    // Log lines kept while the disk was full go out as soon as it takes them again.
    engine_.retryPendingLog();
    shell_.checkDialUp();
    while (engine_.CheckCallTimeouts(kAllControllers) != 0) {
    }
    shell_.syncWindowState();
    if (CheckPasses % kDialUpNoticeEvery == 0) shell_.sendDialUpNotice();
    if (CheckPasses++ > kLongPassAfterPasses) {
        CheckPasses = 0;
        shell_.sendChannelNotice();
        engine_.PhoneBook = NRLISTCheck(engine_.PhoneBookFolder.c_str(), engine_.PhoneBookFolder.c_str(),
                                        engine_.PhoneBook, &PhoneBookDate, &PhoneBookTime);
    }
    // A jump of the clock (suspend, or the clock set forward) leaves every call in doubt.
    const std::int64_t now = clock.secondsSince1970();
    const std::uint32_t tick = clock.tickCount();
    if (clockJumped(now, tick)) clearAllCalls();
    LastCheckTime = now;
    LastCheckTick = tick;
    if (now - engine_.LastFrameTime > kSilentDChannelSeconds) {
        if (!restartRegistration()) return false;
        engine_.LastFrameTime = clock.secondsSince1970();
    }
    return shell_.checkConflictingPrograms();
}

}  // namespace linovex
