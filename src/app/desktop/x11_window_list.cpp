#include "app/desktop/x11_window_list.h"

namespace linovex::desktop {

namespace {

// A display may hold any number of windows; a look keeps at most this many.
constexpr std::size_t kMostWindows = 4096;
// The check pass asks five times a second; the windows of other programs come and go far
// more seldom, and an idle monitor should not wake the X server each time. A look someone
// waits for (afterNextLook) is made at once.
constexpr auto kLookEvery = std::chrono::milliseconds(1000);

}  // namespace

X11WindowList::X11WindowList() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i) xcb_screen_next(&screen);
    root_ = screen.rem > 0 ? screen.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    thread_ = std::thread([this] { run(); });
}

X11WindowList::~X11WindowList() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::shared_ptr<const std::vector<TopLevelWindow>> X11WindowList::windows() {
    if (connection_ == nullptr) return nullptr;
    std::shared_ptr<const std::vector<TopLevelWindow>> last;
    {
        const std::lock_guard lock(mutex_);
        lookWanted_ = true;
        last = last_;
    }
    wanted_.notify_one();
    return last;
}

void X11WindowList::afterNextLook(std::function<void(Windows)> then) {
    if (connection_ == nullptr) {
        then(nullptr);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        lookWanted_ = true;
        waiting_.push_back(std::move(then));
    }
    wanted_.notify_one();
}

void X11WindowList::run() {
    const auto stopped = [this] {
        const std::lock_guard lock(mutex_);
        return ending_;
    };
    for (;;) {
        std::vector<std::function<void(Windows)>> waiting;
        {
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return lookWanted_ || ending_; });
            if (ending_) return;
            lookWanted_ = false;
            waiting.swap(waiting_);
        }
        auto windows = std::make_shared<const std::vector<TopLevelWindow>>(
            listTopLevelWindows(connection_, root_, kMostWindows, stopped));
        // A broken connection (the display went away) looks no more.
        const bool broken = xcb_connection_has_error(connection_) != 0;
        {
            const std::lock_guard lock(mutex_);
            if (!broken) last_ = windows;
        }
        for (auto& then : waiting) then(windows);
        if (broken) return;
        std::unique_lock lock(mutex_);
        wanted_.wait_for(lock, kLookEvery, [this] { return ending_ || !waiting_.empty(); });
    }
}

}  // namespace linovex::desktop
