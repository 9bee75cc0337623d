/*
 * Decides when the frame shows or hides, and returns each decision as a WindowRequests value
 * without touching a window. The methods share state_, which changes before the caller has acted,
 * so each answer must be carried out. Tray updates react only to Hidden and PoppedUp, which is why
 * a frame in Opened outlasts the call.
 */
#include "app/runtime/window_state.h"

namespace linovex {

namespace {

WindowRequests showInFront() {
    WindowRequests r;
    r.show = true;
    r.foreground = true;
    return r;
}

WindowRequests hideNotTopmost() {
    WindowRequests r;
    r.hide = true;
    r.topmost = Topmost::Clear;
    return r;
}

}  // namespace

bool PopupWanted(const TrayState& tray, const PopupOptions& options) {
    for (const TrayCall& row : tray.rows) {
        if (row.digit == kDigitFree) continue;
        // The call's direction picks the option; a row that fails its option does not end the
        // search, so the second row can still ask for the popup.
        if (row.incoming ? options.popupIn : options.popupOut) return true;
    }
    return false;
}

WindowRequests WindowStateMachine::UpdateTrayState(const TrayState& tray, const PopupOptions& options) {
    if (!options.any()) return {};
    const bool wanted = PopupWanted(tray, options);
    // Repeated updates during one call find PoppedUp here and return nothing, so the frame is
    // raised once, not on each update.
    if (wanted && state_ == WindowState::Hidden) {
        state_ = WindowState::PoppedUp;
        WindowRequests r = showInFront();
        r.topmost = Topmost::Set;
        return r;
    }
    if (!wanted && state_ == WindowState::PoppedUp) {
        state_ = WindowState::Hidden;
        return hideNotTopmost();
    }
    return {};
}

WindowRequests WindowStateMachine::SyncWindowState(bool minimised, bool visible) {
    WindowRequests r;
    if (state_ != WindowState::Hidden && minimised) {
        state_ = WindowState::Hidden;
        r.hide = true;
        // The caller's value predates the hide; left true, it would turn Hidden straight back into
        // PoppedUp below.
        visible = false;  // hidden just now
    }
    if (state_ == WindowState::Hidden && visible) state_ = WindowState::PoppedUp;
    return r;
}

WindowRequests WindowStateMachine::trayLeftClick() {
    WindowRequests r;
    if (state_ == WindowState::Hidden) {
        r = showInFront();
        state_ = WindowState::Opened;
    } else {
        r = hideNotTopmost();
        state_ = WindowState::Hidden;
    }
    // Read after the change, so a click on a hidden frame yields true.
    r.zelState = state_ != WindowState::Hidden;
    return r;
}

WindowRequests WindowStateMachine::restoreCommand() {
    // Also turns PoppedUp into Opened, so the end of the call no longer hides the frame.
    state_ = WindowState::Opened;
    return showInFront();
}

WindowRequests WindowStateMachine::premiumAlarm() {
    state_ = WindowState::PoppedUp;
    WindowRequests r = showInFront();
    r.topmost = Topmost::Set;
    return r;
}

WindowRequests WindowStateMachine::conflictWarning() {
    state_ = WindowState::PoppedUp;
    return showInFront();
}

}  // namespace linovex
