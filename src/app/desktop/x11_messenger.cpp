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
}

X11Messenger::~X11Messenger() {
    if (connection_ != nullptr && qApp != nullptr) qApp->removeNativeEventFilter(this);
}

std::uint32_t X11Messenger::findWindow(const std::string& title, bool prefix) const {
    if (connection_ == nullptr || root_ == XCB_WINDOW_NONE) return 0;
    return findTopLevelWindow(connection_, root_, title, prefix);
}

bool X11Messenger::post(std::uint32_t window, const WindowMessage& message) const {
    if (connection_ == nullptr) return false;
    return postMessage(connection_, window, atom_, message);
}

bool X11Messenger::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto received = messageOf(static_cast<const xcb_generic_event_t*>(message), atom_);
    if (!received) return false;
    emit this->received(received->number, received->first, received->second);
    return true;
}

}  // namespace linovex::desktop
