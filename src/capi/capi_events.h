#pragma once
// CapiEvents: what the CAPI layer asks of the rest of the monitor. The D-channel engine,
// the language store and the window (or the headless front end) implement it; tests plug
// doubles. Every call comes on the thread that owns the registration.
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
    // showStatus: writes the status line (Windows-1252 text).
    virtual void showStatus(const std::string& text) = 0;
    // showError: an error box with the error icon (Windows-1252 texts).
    virtual void showError(const std::string& text, const std::string& caption) = 0;
    // showErrorWithCause: an error box whose details name the cause of the failure (one
    // line naming the configuration libcapi20 read, the server and the system error). A
    // front end shows the cause with the box (the headless monitor as a second line on
    // standard error); by default only the box is shown.
    virtual void showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) {
        static_cast<void>(cause);
        showError(text, caption);
    }
    // openHelp: opens the monitor's help file as the Help menu's contents command does.
    virtual void openHelp() = 0;
};

}  // namespace linovex::capi
