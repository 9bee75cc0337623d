#pragma once
// WindowState and its transitions: the call popup, the tray icon's left click and restore
// command, the premium-rate alarm and the conflict warning. Pure: every transition answers
// with what the front end must do to its frame, as plain values.
#include <array>
#include <cstdint>
#include <optional>

namespace linovex {

enum class WindowState : std::uint8_t {
    Hidden = 0,    // only the tray icon shows the monitor
    PoppedUp = 1,  // the monitor showed its frame by itself (call, alarm, warning, found visible)
    Opened = 2,    // the user showed the frame from the tray icon or its menu
};

enum class Topmost : std::uint8_t { Unchanged, Set, Clear };

// WindowRequests: what a transition asks of the frame, in this order: show it normally,
// hide it, make the main window the foreground window, change its topmost flag (without
// moving or sizing it), write profile key zel_State ("1" or "0").
struct WindowRequests {
    bool show = false;
    bool hide = false;
    bool foreground = false;
    Topmost topmost = Topmost::Unchanged;
    std::optional<bool> zelState;

    bool operator==(const WindowRequests&) const = default;
};

// Tray digits: 0 free, 1 ringing or dialling, 2 connected (busy or waiting).
inline constexpr int kDigitFree = 0;
inline constexpr int kDigitRinging = 1;
inline constexpr int kDigitConnected = 2;

// TrayCall: the state digit of one B-channel row of controller 1 and its call's direction.
struct TrayCall {
    int digit = kDigitFree;
    bool incoming = false;

    bool operator==(const TrayCall&) const = default;
};

// TrayState: both B-channel rows of controller 1, as the tray picture and the popup see them.
struct TrayState {
    std::array<TrayCall, 2> rows{};

    bool operator==(const TrayState&) const = default;
};

// PopupOptions: PopupInOption and PopupOutOption.
struct PopupOptions {
    bool popupIn = false;
    bool popupOut = false;

    bool any() const { return popupIn || popupOut; }
};

// PopupWanted: true when a row with a call (digit not 0) is incoming with Popup (in) set, or
// outgoing with Popup (out) set.
bool PopupWanted(const TrayState& tray, const PopupOptions& options);

class WindowStateMachine {
public:
    WindowState state() const { return state_; }

    // UpdateTrayState: the call popup after the tray state was recomputed. A wanted popup
    // shows a hidden frame in front and topmost; when no popup is wanted any more, a frame
    // the monitor popped up hides again. Only with a popup option set: a frame the user
    // opened, or one popped up by an alarm while both options are off, stays.
    WindowRequests UpdateTrayState(const TrayState& tray, const PopupOptions& options);
    // SyncWindowState: a minimised frame goes to the tray (Hidden); a hidden one found visible
    // (shown by other means) counts as PoppedUp. minimised and visible describe the frame now.
    WindowRequests SyncWindowState(bool minimised, bool visible);
    // trayLeftClick: shows a hidden frame (Opened), hides a shown one (not topmost); writes zel_State.
    WindowRequests trayLeftClick();
    // restoreCommand: command 3141 of the tray menu: Opened, frame shown in front.
    WindowRequests restoreCommand();
    // premiumAlarm: each presentation of the premium-rate alarm: PoppedUp, in front, topmost.
    WindowRequests premiumAlarm();
    // conflictWarning: a conflicting program appeared: PoppedUp, in front (not topmost).
    WindowRequests conflictWarning();

private:
    WindowState state_ = WindowState::Hidden;
};

}  // namespace linovex
