#pragma once
// The 200 ms timer of the main window and its check pass, free of any window system: the
// shell (desktop or headless) supplies what only it can do.
#include <cstdint>
#include <functional>
#include <string>

#include "dchannel/engine.h"

namespace linovex {

// MonitorShell: the duties the timer asks of the run time around it (the monitor session).
// Those of a window are collected there for the front end; the defaults do nothing.
class MonitorShell {
public:
    virtual ~MonitorShell() = default;
    // firstTick: rows inserted, frame sized, tray icon added.
    virtual void firstTick() {}
    // sendPendingNotice: at most one voice-server notice per tick.
    virtual void sendPendingNotice() {}
    // refreshDurations: redraws the texts of every row (the running durations); the rows
    // themselves follow the engine's rowsChanged events.
    virtual void refreshDurations() {}
    virtual void checkDialUp() {}
    virtual void syncWindowState() {}
    virtual void sendDialUpNotice() {}
    virtual void sendChannelNotice() {}
    // resetTrayTooltip: gives the tray icon the tooltip WindowTitle when it exists.
    virtual void resetTrayTooltip() {}
    // checkConflictingPrograms: false when the restart after a program's end failed.
    virtual bool checkConflictingPrograms() { return true; }
    // showStatus: writes the status line (Windows-1252 text).
    virtual void showStatus(const std::string& text) = 0;
    // capiStatusText: the driver's status text of the current registration.
    virtual std::string capiStatusText() const = 0;
};

// Thresholds of the check pass.
inline constexpr std::uint32_t kTickMs = 200;        // the timer's period
inline constexpr int kTicksPerCheckPass = 7;         // about every 1.4 s
inline constexpr std::uint32_t kCheckPassMs = kTickMs * kTicksPerCheckPass;
inline constexpr int kLongPassAfterPasses = 60;      // the long pass every 62nd pass, about every 87 s
inline constexpr int kDialUpNoticeEvery = 50;
inline constexpr std::int64_t kClockJumpSeconds = 10;
inline constexpr std::int64_t kSilentDChannelSeconds = 60;

class PeriodicChecks {
public:
    // RestartCapi: CapiStop, then CapiStart; false when the start failed.
    using RestartCapi = std::function<bool()>;

    PeriodicChecks(DChannelEngine& engine, MonitorShell& shell, RestartCapi restart)
        : engine_(engine), shell_(shell), restart_(std::move(restart)) {}

    // tick: one timer tick. A tick that comes while one is being handled is dropped.
    // False when a restart of the registration failed: the monitor must end with exit code 1.
    bool tick();
    // checkPass: the work of every seventh tick; false when a restart failed.
    bool checkPass();
    // clearAllCalls: every call freed and every row redrawn, the status line back to the
    // driver's text (after a clock jump, and by the reset command).
    void clearAllCalls();

private:
    bool restartRegistration();
    // clockJumped: whether the wall clock moved more than 10 s further than the monotonic
    // tick count since the last pass (a suspend, or the clock set forward). A pass that is
    // merely late (a stalled loop) moves both alike and is no jump.
    bool clockJumped(std::int64_t now, std::uint32_t tick) const;

    DChannelEngine& engine_;
    MonitorShell& shell_;
    RestartCapi restart_;
    int TimerBusy = 0;
    bool FirstTick = true;
    int TimerTicks = 0;
    int CheckPasses = 0;
    std::int64_t LastCheckTime = 0;
    std::uint32_t LastCheckTick = 0;
};

}  // namespace linovex
