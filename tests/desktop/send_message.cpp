// linovex-send-message: plays another program that sends the monitor a window message over
// X11: finds the top-level window whose title equals TITLE and posts NUMBER with the two
// parameters. Exit 0 when sent, 1 when no such window, 2 without a display or on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop/x11_messages.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: linovex-send-message TITLE NUMBER [FIRST SECOND]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "linovex-send-message: no X display\n");
        xcb_disconnect(connection);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    using namespace linovex::desktop;
    const xcb_window_t target = findTopLevelWindow(connection, screens.data->root, argv[1], false);
    WindowMessage message;
    message.number = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc == 5) {
        message.first = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10));
        message.second = static_cast<std::int32_t>(std::strtol(argv[4], nullptr, 10));
    }
    const bool sent = postMessage(connection, target, internAtom(connection, kMessageAtomName), message);
    xcb_disconnect(connection);
    return sent ? 0 : 1;
}
