#include "x11/x11_messages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace linovex::desktop {

namespace {

// A window manager nests the client at most this deep below a top-level frame.
constexpr int kClientSearchDepth = 3;
// Longest title read (in 32-bit units).
constexpr std::uint32_t kTitleLongs = 256;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

std::optional<std::string> stringProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length < 0) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

bool hasProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return false;
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

// The client window at or below a top-level window: the one carrying WM_STATE.
xcb_window_t clientOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmState, int depth) {
    if (hasProperty(c, window, wmState)) return window;
    if (depth == 0) return XCB_WINDOW_NONE;
    for (const xcb_window_t child : childrenOf(c, window)) {
        const xcb_window_t client = clientOf(c, child, wmState, depth - 1);
        if (client != XCB_WINDOW_NONE) return client;
    }
    return XCB_WINDOW_NONE;
}

}  // namespace

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> windowTitle(xcb_connection_t* connection, xcb_window_t window) {
    if (auto title = stringProperty(connection, window, internAtom(connection, "_NET_WM_NAME"))) return title;
    return stringProperty(connection, window, XCB_ATOM_WM_NAME);
}

std::vector<TopLevelWindow> listTopLevelWindows(xcb_connection_t* connection, xcb_window_t root, std::size_t limit,
                                                const std::function<bool()>& stopped) {
    std::vector<TopLevelWindow> windows;
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    for (const xcb_window_t top : childrenOf(connection, root)) {
        if (windows.size() >= limit || stopped()) break;
        xcb_window_t client = clientOf(connection, top, wmState, kClientSearchDepth);
        if (client == XCB_WINDOW_NONE) client = top;
        if (auto title = windowTitle(connection, client)) windows.push_back({client, std::move(*title)});
    }
    return windows;
}

xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root,
                                const std::function<bool(std::string_view)>& accepts) {
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    for (const xcb_window_t top : childrenOf(connection, root)) {
        // Without a window manager the top-level window itself is the client.
        xcb_window_t client = clientOf(connection, top, wmState, kClientSearchDepth);
        if (client == XCB_WINDOW_NONE) client = top;
        const auto title = windowTitle(connection, client);
        if (title && accepts(*title)) return client;
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title,
                                bool prefix) {
    return findTopLevelWindow(connection, root, [&title, prefix](std::string_view candidate) {
        return prefix ? candidate.starts_with(title) : candidate == title;
    });
}

bool postMessage(xcb_connection_t* connection, xcb_window_t target, xcb_atom_t messageAtom,
                 const WindowMessage& message) {
    if (target == XCB_WINDOW_NONE || messageAtom == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = messageAtom;
    event.data.data32[0] = message.number;
    event.data.data32[1] = static_cast<std::uint32_t>(message.first);
    event.data.data32[2] = static_cast<std::uint32_t>(message.second);
    const auto cookie = xcb_send_event_checked(connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event));
    Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

std::optional<WindowMessage> messageOf(const xcb_generic_event_t* event, xcb_atom_t messageAtom) {
    if (event == nullptr || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return std::nullopt;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != messageAtom || messageAtom == XCB_ATOM_NONE) return std::nullopt;
    return WindowMessage{client->data.data32[0], static_cast<std::int32_t>(client->data.data32[1]),
                         static_cast<std::int32_t>(client->data.data32[2])};
}

}  // namespace linovex::desktop
