/*
 * Checks when the monitor's window is shown, hidden or brought to the front. A table drives a
 * fresh WindowStateMachine from a given state through one event and compares both the requests it
 * returns and the state it ends in. Two further tests follow sequences: two tray clicks in a row,
 * and a call that runs from the call table through the row model's tray state into the window
 * machine and back after its release.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/runtime/channel_rows.h"
#include "app/runtime/window_state.h"
#include "runtime_calls.h"

namespace linovex::testing {
namespace {

using S = WindowState;

// A machine brought into a state the way the monitor gets there.
WindowStateMachine machineIn(S state) {
    // A new machine starts Hidden, so that state needs no event. PoppedUp is reached by an alarm
    // rather than a call, so the table's rows that start from PoppedUp all begin with an alarm
    // frame.
    WindowStateMachine m;
    if (state == S::PoppedUp) m.premiumAlarm();
    if (state == S::Opened) m.restoreCommand();
    EXPECT_EQ(m.state(), state);
    return m;
}

// Without a zelState the request says nothing about that value, which differs from asking for
// false; only the tray click rows expect one.
WindowRequests requests(bool show, bool hide, bool foreground, Topmost topmost,
                        std::optional<bool> zelState = std::nullopt) {
    return {show, hide, foreground, topmost, zelState};
}

const WindowRequests kNothing{};
// A popup also asks to be topmost; kShowInFront brings the frame forward but leaves that setting
// as it is.
const WindowRequests kPopUp = requests(true, false, true, Topmost::Set);
const WindowRequests kShowInFront = requests(true, false, true, Topmost::Unchanged);
// Expected when a popup ends. kHideOnly, for a frame the user minimised, leaves topmost unchanged
// instead.
const WindowRequests kHideNotTopmost = requests(false, true, false, Topmost::Clear);
const WindowRequests kHideOnly = requests(false, true, false, Topmost::Unchanged);

const TrayState kNoCalls{};
// One pair per row: the tray digit (0 free, 1 ringing or dialling, 2 connected) and whether the
// call is incoming.
const TrayState kRingingIn{{{{1, true}, {0, false}}}};
const TrayState kDiallingOutOnRow2{{{{0, false}, {1, false}}}};
const TrayState kConnectedInOnRow2{{{{0, false}, {2, true}}}};
const TrayState kBusyOut{{{{2, false}, {0, false}}}};

// The first flag is the popup for incoming calls, the second for outgoing ones.
const PopupOptions kNone{false, false};
const PopupOptions kIn{true, false};
const PopupOptions kOut{false, true};
const PopupOptions kBoth{true, true};

enum class Event { Tray, LeftClick, Restore, Sync, Alarm, Conflict };

// One event and its outcome. Tray events use tray and options, Sync uses minimised and visible,
// and the other events ignore all four, so their rows fill them with empty values.
struct Row {
    const char* name;
    S from;
    Event event;
    TrayState tray = kNoCalls;
    PopupOptions options = kNone;
    bool minimised = false;
    bool visible = false;
    S to = S::Hidden;
    WindowRequests expected = kNothing;
};

// The requests come back to the caller while m keeps the new state, so both can be checked after
// one call.
WindowRequests apply(WindowStateMachine& m, const Row& r) {
    switch (r.event) {
        case Event::Tray: return m.UpdateTrayState(r.tray, r.options);
        case Event::LeftClick: return m.trayLeftClick();
        case Event::Restore: return m.restoreCommand();
        case Event::Sync: return m.SyncWindowState(r.minimised, r.visible);
        case Event::Alarm: return m.premiumAlarm();
        case Event::Conflict: return m.conflictWarning();
    }
    // Not reached for the enumerators above; it gives the function a value on the path after the
    // switch.
    return {};
}

TEST(WindowStateTest, EveryTransition) {
    // Two rows differ only in the options: with no calls, a popped-up frame is hidden when Popup
    // (in) is set, but stays when both are off. An alarm from Opened ends in PoppedUp, so the
    // frame then follows the popup rules again.
    const Row rows[] = {
        // A call row becomes active and its direction's popup option is set.
        {"ringing in, Popup (in)", S::Hidden, Event::Tray, kRingingIn, kIn, false, false, S::PoppedUp, kPopUp},
        {"dialling out on row 2, Popup (out)", S::Hidden, Event::Tray, kDiallingOutOnRow2, kOut, false, false,
         S::PoppedUp, kPopUp},
        {"connected in, both options", S::Hidden, Event::Tray, kConnectedInOnRow2, kBoth, false, false, S::PoppedUp,
         kPopUp},
        {"incoming call with Popup (out) only", S::Hidden, Event::Tray, kRingingIn, kOut, false, false, S::Hidden,
         kNothing},
        {"call without any popup option", S::Hidden, Event::Tray, kRingingIn, kNone, false, false, S::Hidden, kNothing},
        {"already up: not shown again", S::PoppedUp, Event::Tray, kRingingIn, kIn, false, false, S::PoppedUp, kNothing},
        // No active call row wants the popup and a popup option is set.
        {"call ended", S::PoppedUp, Event::Tray, kNoCalls, kIn, false, false, S::Hidden, kHideNotTopmost},
        {"outgoing call with Popup (in) only", S::PoppedUp, Event::Tray, kBusyOut, kIn, false, false, S::Hidden,
         kHideNotTopmost},
        {"alarm frame stays with both options off", S::PoppedUp, Event::Tray, kNoCalls, kNone, false, false,
         S::PoppedUp, kNothing},
        {"user-opened frame stays after the call", S::Opened, Event::Tray, kNoCalls, kBoth, false, false, S::Opened,
         kNothing},
        {"user-opened frame not popped up", S::Opened, Event::Tray, kRingingIn, kIn, false, false, S::Opened, kNothing},
        // Left click on the tray icon.
        {"click shows a hidden frame", S::Hidden, Event::LeftClick, {}, {}, false, false, S::Opened,
         requests(true, false, true, Topmost::Unchanged, true)},
        {"click hides a popped-up frame", S::PoppedUp, Event::LeftClick, {}, {}, false, false, S::Hidden,
         requests(false, true, false, Topmost::Clear, false)},
        {"click hides an opened frame", S::Opened, Event::LeftClick, {}, {}, false, false, S::Hidden,
         requests(false, true, false, Topmost::Clear, false)},
        // Tray menu entry 1 (command 3141).
        {"restore from hidden", S::Hidden, Event::Restore, {}, {}, false, false, S::Opened, kShowInFront},
        {"restore from popped up", S::PoppedUp, Event::Restore, {}, {}, false, false, S::Opened, kShowInFront},
        {"restore when opened", S::Opened, Event::Restore, {}, {}, false, false, S::Opened, kShowInFront},
        // SyncWindowState: a minimised frame is visible too until it is hidden.
        {"popped-up frame minimised", S::PoppedUp, Event::Sync, {}, {}, true, true, S::Hidden, kHideOnly},
        {"opened frame minimised", S::Opened, Event::Sync, {}, {}, true, true, S::Hidden, kHideOnly},
        {"hidden frame found visible", S::Hidden, Event::Sync, {}, {}, false, true, S::PoppedUp, kNothing},
        {"hidden and invisible", S::Hidden, Event::Sync, {}, {}, false, false, S::Hidden, kNothing},
        {"opened and shown", S::Opened, Event::Sync, {}, {}, false, true, S::Opened, kNothing},
        // Premium-rate alarm and conflict warning.
        {"alarm from hidden", S::Hidden, Event::Alarm, {}, {}, false, false, S::PoppedUp, kPopUp},
        {"alarm repeated", S::PoppedUp, Event::Alarm, {}, {}, false, false, S::PoppedUp, kPopUp},
        {"alarm when opened", S::Opened, Event::Alarm, {}, {}, false, false, S::PoppedUp, kPopUp},
        {"conflict from hidden", S::Hidden, Event::Conflict, {}, {}, false, false, S::PoppedUp, kShowInFront},
        {"conflict when opened", S::Opened, Event::Conflict, {}, {}, false, false, S::PoppedUp, kShowInFront},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new machine per row keeps one row's outcome out of the next, so rows can be added or
        // reordered freely.
        WindowStateMachine m = machineIn(r.from);
        EXPECT_EQ(apply(m, r), r.expected);
        EXPECT_EQ(m.state(), r.to);
    }
}

TEST(WindowStateTest, TwoClicksWriteZeroThenOne) {
    // Starting from Opened, the first click hides the frame and asks for false, the second opens
    // it again and asks for true.
    WindowStateMachine m = machineIn(S::Opened);
    EXPECT_EQ(m.trayLeftClick().zelState, std::optional<bool>(false));
    EXPECT_EQ(m.trayLeftClick().zelState, std::optional<bool>(true));
    EXPECT_EQ(m.state(), S::Opened);
}

// A ringing call on B-channel 1 of controller 1 with Popup (in), from the row model to the
// popup and back after its release.
TEST(WindowStateTest, CallPopsTheFrameUpAndItsReleaseHidesIt) {
    // The five texts are the status words in order; the test expects the second for a ringing call
    // and the first for a free row.
    ChannelRowModel rows{{"frei", "klingelt", "ruft", "belegt", "wartet"}, false, nullptr};
    WindowStateMachine window;
    CallTable table;
    putCall(table, 0, ringingIn(kChannelB1));

    ControllerRefresh r = rows.RefreshController(table, 1, false, 5000);
    EXPECT_EQ(r.rows[0].view.status, "klingelt");
    EXPECT_EQ(r.rows[0].view.colour, kColourDarkGreen);
    // The steps below read the tray state, so the test stops here if the refresh did not update
    // it.
    ASSERT_TRUE(r.trayUpdated);
    // The picture name ends in the two row digits: row 1 ringing and row 2 free give 10.
    EXPECT_EQ(rows.TrayPicture(), "ICON10");
    EXPECT_EQ(window.UpdateTrayState(rows.trayState(), kIn), kPopUp);

    // Freeing the record changes the table alone; the row model, and through it the window,
    // follows only after the next refresh.
    table.FreeCall(0);
    r = rows.RefreshController(table, 1, false, 6000);
    EXPECT_EQ(r.rows[0].view.status, "frei");
    EXPECT_EQ(r.rows[0].view.colour, kColourNormal);
    EXPECT_EQ(rows.TrayPicture(), "ICON00");
    // The frame is hidden because Popup (in) is still set; with both options off a popped-up frame
    // would stay.
    EXPECT_EQ(window.UpdateTrayState(rows.trayState(), kIn), kHideNotTopmost);
    EXPECT_EQ(window.state(), S::Hidden);
}

}  // namespace
}  // namespace linovex::testing
