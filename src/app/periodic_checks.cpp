/*
 * Turns a repeating timer into housekeeping. Each tick that is not nested in another sends pending
 * notices, and every kTicksPerCheckPass of them run a check pass over the controllers, call
 * time-outs, the phone book, clock jumps and D-channel silence. Counters and times carry over from
 * tick to tick. False from tick means that restarting the registration failed.
 */
#include "app/periodic_checks.h"

#include "app/monitor_setup.h"
#include "dchannel/call_table.h"
#include "dchannel/monitor_services.h"
#include "phonebook/phone_book.h"
#include "util/clock.h"
#include "util/process_values.h"

namespace linovex {

namespace {

constexpr int kAllControllers = 8;

// Resets TimerBusy however the tick ends.
class BusyGuard {
public:
    explicit BusyGuard(int& busy) : busy_(busy) { ++busy_; }
    // Zero rather than a decrement: ticks refused meanwhile raised the count too, so one running
    // and three refused must not leave 3 behind.
    ~BusyGuard() { busy_ = 0; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    int& busy_;
};

std::int64_t now() { return currentClock().secondsSince1970(); }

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
        LastCheckTime = now();
    }
    shell_.sendPendingNotice();
    // With kTicksPerCheckPass at 10, counts 0 to 8 return here and the tenth tick runs the pass.
    if (TimerTicks++ < kTicksPerCheckPass - 1) return true;
    TimerTicks = 0;
    return checkPass();
}

void PeriodicChecks::clearAllCalls() {
    for (int controller = 1; controller <= kAllControllers; ++controller) {
        callTable().ClearControllerCalls(static_cast<std::uint32_t>(controller));
        shell_.refreshController(controller, false);
    }
    shell_.showStatus(shell_.capiStatusText());
    shell_.resetTrayTooltip();
}

bool PeriodicChecks::restartRegistration() {
    shell_.showStatus(shell_.capiStatusText());
    shell_.resetTrayTooltip();
    return shell_.restartCapi();
}

bool PeriodicChecks::checkPass() {
    for (int controller = 1; controller <= kAllControllers; ++controller) shell_.refreshController(controller, true);
    shell_.checkDialUp();
    while (const int controller = callTable().CheckCallTimeouts(kAllControllers)) {
        shell_.refreshController(controller, false);
    }
    shell_.syncWindowState();
    if (CheckPasses % kDialUpNoticeEvery == 0) shell_.sendDialUpNotice();
    if (CheckPasses++ > kLongPassAfterPasses) {
        CheckPasses = 0;
        shell_.sendChannelNotice();
        PhoneBook = NRLISTCheck(PhoneBookFolder.c_str(), PhoneBookFolder.c_str(), PhoneBook, &PhoneBookDate,
                                &PhoneBookTime);
    }
    // A jump of the clock (suspend, or the clock set forward) leaves every call in doubt.
    if (now() - LastCheckTime > kClockJumpSeconds) clearAllCalls();
    // Read anew after the work above, so the time that work took does not count as a clock jump.
    LastCheckTime = now();
    if (now() - LastFrameTime > kSilentDChannelSeconds) {
        if (!restartRegistration()) return false;
        // Starts a new silence period; without it the next pass would restart the registration
        // again if still no frame had come.
        LastFrameTime = now();
    }
    shell_.checkConflictingPrograms();
    return true;
}

}  // namespace linovex
