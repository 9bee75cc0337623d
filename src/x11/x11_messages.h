#pragma once
// Window messages between programs over X11 (plain xcb, no toolkit): a message is a
// ClientMessage of format 32 whose type is the atom LINOVEX_MESSAGE, with data32[0] the
// message number and data32[1], data32[2] the two parameters. Top-level windows are found
// by their title (_NET_WM_NAME, else WM_NAME), unmapped ones included; under a reparenting
// window manager the title sits on the client window below the frame, which carries WM_STATE.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linovex::desktop {

inline constexpr const char* kMessageAtomName = "LINOVEX_MESSAGE";

// Message numbers exchanged with other programs.
inline constexpr std::uint32_t kMessageAppZel = 1028;       // to the window titled "AppZel"
inline constexpr std::uint32_t kMessageReleaseCapi = 1124;  // received: release the registration
// A second start asks the running monitor into view (its frame shown) before it ends.
inline constexpr std::uint32_t kMessageShowMonitor = 1126;
// A second start with --history asks the running monitor to show its call list (first: the
// asking window), which answers that window with kMessageCallListShown once it is shown.
inline constexpr std::uint32_t kMessageShowCallList = 1127;
inline constexpr std::uint32_t kMessageCallListShown = 1128;

struct WindowMessage {
    std::uint32_t number = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// internAtom: the atom of name, XCB_ATOM_NONE when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// windowTitle: the title of window (_NET_WM_NAME, else WM_NAME; bytes as stored), nothing when
// it has none.
std::optional<std::string> windowTitle(xcb_connection_t* connection, xcb_window_t window);

// findTopLevelWindow: the first top-level client window of the screen, in stacking order from
// the bottom, whose title the rule accepts; XCB_WINDOW_NONE when none.
xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root,
                                const std::function<bool(std::string_view)>& accepts);
// findTopLevelWindow: the same for a title that equals title (prefix: begins with it, case counting).
xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title,
                                bool prefix);

// TopLevelWindow: a top-level client window and its title.
struct TopLevelWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::string title;
};

// listTopLevelWindows: every top-level client window of the screen that has a title, in
// stacking order from the bottom, of the first limit top-level windows (requests pipelined: a
// few round trips in all); stops early (with nothing) once stopped returns true, which it
// asks between the round trips.
std::vector<TopLevelWindow> listTopLevelWindows(xcb_connection_t* connection, xcb_window_t root,
                                                std::size_t limit = SIZE_MAX,
                                                const std::function<bool()>& stopped = {});

// postMessage: sends the message to target (delivered to the client that created it).
// False when the server refused it (no such window).
bool postMessage(xcb_connection_t* connection, xcb_window_t target, xcb_atom_t messageAtom,
                 const WindowMessage& message);

// messageOf: the message carried by an X event, nothing when it is not one of ours.
std::optional<WindowMessage> messageOf(const xcb_generic_event_t* event, xcb_atom_t messageAtom);

}  // namespace linovex::desktop
