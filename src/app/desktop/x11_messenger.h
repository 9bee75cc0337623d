#pragma once
// X11Messenger: the desktop's window messages with other programs on Qt's own xcb
// connection: received ones arrive as a signal, found windows are posted to. Windows are
// found in the list another thread keeps of them (X11WindowList), never by a search on the
// window's thread once that list stands. Without an X display (another platform plug-in) it
// finds nothing and sends nothing.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/x11_window_list.h"
#include "app/runtime/ports.h"
#include "x11/x11_messages.h"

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
    // Before the list's first look (at the start) it searches itself.
    std::uint32_t findWindow(const std::string& title, bool prefix) const;
    // findWindowLater: the same, from a look at the windows made after this call on the list's
    // thread; found gets the window (0 for none) later on this thread (at once without a list).
    void findWindowLater(const std::string& title, bool prefix, std::function<void(std::uint32_t)> found);
    // post: sends the message to window; false when it does not exist (any more).
    bool post(std::uint32_t window, const WindowMessage& message) const;

    // WindowMessenger and ProgramWatcher (the periodic checks' view of other programs): from
    // the list's last look, as it stood at most a check pass ago; nothing before its first.
    std::optional<WindowHandle> findTopLevelWindow(const TitleRule& rule) override;
    bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) override;
    bool hasWindowTitled(std::string_view title) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // received: a message of another program arrived on one of this program's windows.
    void received(quint32 number, qint32 first, qint32 second);

private:
    // found: the first window of the last look whose title the rule accepts; nothing without
    // a look (searched on Qt's connection when search is set).
    std::optional<xcb_window_t> found(const TitleRule& rule, bool search) const;

    std::unique_ptr<X11WindowList> list_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
};

}  // namespace linovex::desktop
