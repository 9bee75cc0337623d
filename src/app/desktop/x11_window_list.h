#pragma once
// X11WindowList: the top-level windows of the display and their titles, looked over on a
// thread with its own X connection, so that a display with many windows never holds up the
// window's thread. A question is answered at once from the last look, and asks for the next
// (made at most once a second, unless someone waits for it).
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "x11/x11_messages.h"

namespace linovex::desktop {

class X11WindowList {
public:
    // Connects to the display of $DISPLAY and looks over its windows once.
    X11WindowList();
    ~X11WindowList();
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    // available: the list has its own connection (else it never has windows).
    bool available() const { return connection_ != nullptr; }
    // windows: the windows as the last look found them; null before the first look ended (or
    // without a connection). Asks for a new look.
    std::shared_ptr<const std::vector<TopLevelWindow>> windows();

    using Windows = std::shared_ptr<const std::vector<TopLevelWindow>>;
    // afterNextLook: then gets the windows of a look that begins after this call, on the
    // list's own thread; at once with nothing without a connection.
    void afterNextLook(std::function<void(Windows)> then);

private:
    void run();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool lookWanted_ = true;
    bool ending_ = false;
    std::shared_ptr<const std::vector<TopLevelWindow>> last_;
    std::vector<std::function<void(Windows)>> waiting_;  // for the next look
    std::thread thread_;
};

}  // namespace linovex::desktop
