#pragma once
// LineClockSetter: sets the machine's clock from the network's date and time only where no
// network time synchronisation keeps it: a clock kept by NTP is never stepped by the line.
#include <functional>
#include <string>

#include "util/clock.h"

namespace linovex {

// kernelClockSynchronized: whether the kernel says an NTP daemon keeps the clock (adjtimex
// without STA_UNSYNC), as timedated's NTPSynchronized reads it.
bool kernelClockSynchronized();

// timeServiceRunning: whether a network time service runs (systemd-timesyncd, chronyd, ntpd,
// openntpd), found among the processes of procRoot (normally "/proc").
bool timeServiceRunning(const std::string& procRoot = "/proc");

// networkTimeActive: either of the two, which timedated reports as NTPSynchronized and NTP.
bool networkTimeActive();

class LineClockSetter final : public ClockSetter {
public:
    // target sets the clock; networkTime says whether network time keeps it (asked each time).
    LineClockSetter(ClockSetter& target, std::function<bool()> networkTime = networkTimeActive)
        : target_(target), networkTime_(std::move(networkTime)) {}

    // setLocalTime: false without setting anything while network time keeps the clock.
    bool setLocalTime(const LocalTime& time) override {
        if (networkTime_()) return false;
        return target_.setLocalTime(time);
    }

private:
    ClockSetter& target_;
    std::function<bool()> networkTime_;
};

}  // namespace linovex
