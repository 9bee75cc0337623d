#pragma once
// X11Messenger: the desktop's window messages with other programs on Qt's own xcb
// connection: received ones arrive as a signal, found windows are posted to. Without an X
// display (another platform plug-in) it finds nothing and sends nothing.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <chrono>
#include <string>
#include <vector>

#include "x11/x11_messages.h"
#include "app/runtime/ports.h"

namespace linovex::desktop {

class X11Messenger final : public QObject,
                           public QAbstractNativeEventFilter,
                           public WindowMessenger,
                           public ProgramWatcher {
    Q_OBJECT
public:
    explicit X11Messenger(QObject* parent = nullptr);
    ~X11Messenger() override;

    bool available() const { return connection_ != nullptr; }
    // findWindow: a top-level window whose title equals title (or begins with it); 0 for none.
    std::uint32_t findWindow(const std::string& title, bool prefix) const;
    // post: sends the message to window; false when it does not exist (any more).
    bool post(std::uint32_t window, const WindowMessage& message) const;

    // WindowMessenger and ProgramWatcher (the periodic checks' view of other programs)
    std::optional<WindowHandle> findTopLevelWindow(const TitleRule& rule) override;
    bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) override;
    bool hasWindowTitled(std::string_view title) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // received: a message of another program arrived on one of this program's windows.
    void received(quint32 number, qint32 first, qint32 second);

private:
    // windows: the top-level windows as one look found them; a look serves every search of the
    // same check pass (the searches of one tick come within a few milliseconds).
    const std::vector<TopLevelWindow>& windows();

    xcb_connection_t* connection_ = nullptr;
    std::vector<TopLevelWindow> windows_;
    std::chrono::steady_clock::time_point lookedAt_{};
    bool looked_ = false;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
};

}  // namespace linovex::desktop
