#include "app/desktop/x11_messenger.h"

#include <QGuiApplication>

namespace linovex::desktop {

X11Messenger::X11Messenger(QObject* parent) : QObject(parent) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    // Under another platform plug-in the interface may exist without a connection.
    if (x11 == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    connection_ = x11->connection();
    if (connection_ == nullptr) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    root_ = screen.rem > 0 ? screen.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    atom_ = internAtom(connection_, kMessageAtomName);
    qApp->installNativeEventFilter(this);
    list_ = std::make_unique<X11WindowList>();
}

X11Messenger::~X11Messenger() {
    list_.reset();  // its thread ends before anything it reports to goes
    if (connection_ != nullptr && qApp != nullptr) qApp->removeNativeEventFilter(this);
}

std::optional<xcb_window_t> X11Messenger::found(const TitleRule& rule, bool search) const {
    if (connection_ == nullptr || root_ == XCB_WINDOW_NONE) return std::nullopt;
    const auto windows = list_ ? list_->windows() : nullptr;
    // Without a list of its own (its connection failed) the search runs here.
    if (!windows && (search || !list_ || !list_->available())) {
        const xcb_window_t window = desktop::findTopLevelWindow(connection_, root_, rule);
        if (window == XCB_WINDOW_NONE) return std::nullopt;
        return window;
    }
    if (!windows) return std::nullopt;
    for (const TopLevelWindow& window : *windows) {
        if (rule(window.title)) return window.window;
    }
    return std::nullopt;
}

std::uint32_t X11Messenger::findWindow(const std::string& title, bool prefix) const {
    const auto window = found(
        [&title, prefix](std::string_view candidate) {
            return prefix ? candidate.starts_with(title) : candidate == title;
        },
        true);
    return window.value_or(XCB_WINDOW_NONE);
}

void X11Messenger::findWindowLater(const std::string& title, bool prefix, std::function<void(std::uint32_t)> found) {
    if (!list_ || !list_->available()) {
        found(findWindow(title, prefix));
        return;
    }
    list_->afterNextLook([this, title, prefix, found = std::move(found)](X11WindowList::Windows windows) {
        std::uint32_t match = XCB_WINDOW_NONE;
        if (windows) {
            for (const TopLevelWindow& window : *windows) {
                if (prefix ? window.title.starts_with(title) : window.title == title) {
                    match = window.window;
                    break;
                }
            }
        }
        QMetaObject::invokeMethod(this, [found, match] { found(match); }, Qt::QueuedConnection);
    });
}

std::optional<WindowHandle> X11Messenger::findTopLevelWindow(const TitleRule& rule) {
    const auto window = found(rule, false);
    if (!window) return std::nullopt;
    return *window;
}

bool X11Messenger::postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) {
    // The parameters travel as 32-bit values, as the receivers read them.
    return post(static_cast<std::uint32_t>(window),
                WindowMessage{message, static_cast<std::int32_t>(first), static_cast<std::int32_t>(second)});
}

bool X11Messenger::hasWindowTitled(std::string_view title) {
    return findTopLevelWindow([title](std::string_view candidate) { return candidate == title; }).has_value();
}

bool X11Messenger::post(std::uint32_t window, const WindowMessage& message) const {
    if (connection_ == nullptr) return false;
    return desktop::postMessage(connection_, window, atom_, message);
}

bool X11Messenger::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto received = messageOf(static_cast<const xcb_generic_event_t*>(message), atom_);
    // False leaves the event to Qt; true below ends its handling, so only messages with our atom
    // are taken out.
    if (!received) return false;
    // The local variable hides the signal of the same name, hence this->.
    emit this->received(received->number, received->first, received->second);
    return true;
}

}  // namespace linovex::desktop
