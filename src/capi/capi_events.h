#pragma once
// CapiEvents: what the CAPI layer tells the rest of the monitor (the monitor session); it
// presents nothing itself: a failed start comes back as its StartResult. Tests plug doubles. Every call comes on the thread that owns the registration.
#include <cstdint>
#include <span>
#include <string>

#include "isdn/direction.h"

namespace linovex::capi {

class CapiEvents {
public:
    virtual ~CapiEvents() = default;

    // decodeFrame: one frame of the trace with its direction byte (AVM form; empty for the
    // Berkom form, whose frames keep the direction in force) to the engine's intake, which
    // also has the controller's rows redrawn; non-zero when the frame was taken for Q.931
    // decoding.
    virtual int decodeFrame(std::uint32_t controller, FrameDirection direction,
                            std::span<const std::uint8_t> frame) = 0;
    // premiumAlarmStep: presents the premium-rate alarm again while it is pending; called
    // after every manufacturer indication.
    virtual void premiumAlarmStep() = 0;
    // clearControllerCalls: ClearControllerCalls for one controller (1 to 8).
    virtual void clearControllerCalls(int controller) = 0;
    // setLastFrameTime: LastFrameTime = seconds since 1970 (set at the end of every start).
    virtual void setLastFrameTime(std::int64_t seconds) = 0;
    // showStatus: the driver's status text (Windows-1252) for the status line, told at each start.
    virtual void showStatus(const std::string& text) = 0;
};

}  // namespace linovex::capi
