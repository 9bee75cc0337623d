// linovex-send-message: plays another program that exchanges window messages with the monitor
// over X11.
//   linovex-send-message TITLE NUMBER [FIRST SECOND]: finds the top-level window whose title
//     equals TITLE and posts NUMBER with the two parameters. Exit 0 when sent, 1 when no such
//     window, 2 without a display or on bad arguments.
//   linovex-send-message --listen TITLE SECONDS: shows a window titled TITLE and prints the first
//     message it receives as "NUMBER FIRST SECOND"; exit 0, or 1 when none came in time.
//   linovex-send-message --record TITLE SECONDS: the same window, printing every message it
//     receives (one line each, at once) for SECONDS; exit 0.
//   linovex-send-message --crowd COUNT SECONDS: COUNT top-level windows (unmapped, titled
//     "crowd 1" and on) for SECONDS, a display with many windows; prints "crowded" once they
//     exist; exit 0.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "x11/x11_messages.h"

namespace {

// listen: keeps a window titled title for seconds; with all, every message is printed, else
// the first one ends the wait.
int listen(xcb_connection_t* connection, xcb_screen_t* screen, const std::string& title, int seconds, bool all) {
    using namespace linovex::desktop;
    const xcb_atom_t atom = internAtom(connection, kMessageAtomName);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 120, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(connection, window);
    xcb_flush(connection);
    std::printf("listening\n");
    std::fflush(stdout);
    const int fd = xcb_get_file_descriptor(connection);
    for (int waited = 0; waited < seconds * 100; ++waited) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto message = messageOf(event, atom);
            std::free(event);
            if (message) {
                std::printf("%u %d %d\n", message->number, message->first, message->second);
                std::fflush(stdout);
                if (!all) return 0;
            }
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return all ? 0 : 1;
}

// crowd: count windows with titles for seconds.
int crowd(xcb_connection_t* connection, xcb_screen_t* screen, int count, int seconds) {
    for (int i = 1; i <= count; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const std::string title = "crowd " + std::to_string(i);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
    }
    // A round trip: every window exists before the word.
    linovex::desktop::internAtom(connection, "WM_NAME");
    std::printf("crowded\n");
    std::fflush(stdout);
    const int fd = xcb_get_file_descriptor(connection);
    for (int waited = 0; waited < seconds * 10; ++waited) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        if (xcb_connection_has_error(connection) != 0) break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool crowding = argc == 4 && std::string(argv[1]) == "--crowd";
    const bool recording = argc == 4 && std::string(argv[1]) == "--record";
    const bool listening = (argc == 4 && std::string(argv[1]) == "--listen") || recording;
    if (argc != 3 && argc != 5 && !listening && !crowding) {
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
    if (crowding) {
        const int result = crowd(connection, screens.data, std::atoi(argv[2]), std::atoi(argv[3]));
        xcb_disconnect(connection);
        return result;
    }
    if (listening) {
        const int result = listen(connection, screens.data, argv[2], std::atoi(argv[3]), recording);
        xcb_disconnect(connection);
        return result;
    }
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
