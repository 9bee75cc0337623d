/*
 * Finds windows by title on an X display and passes small messages of three numbers between them.
 * listTopLevelWindows takes the root's children, lets clientsOf step from each frame to the client
 * inside it, and reads the titles with titlesOf; findTopLevelWindow picks the first match from
 * that list. postMessage packs a WindowMessage into a client message event and messageOf unpacks
 * it on the other side, so the two must agree on the slots. Failed requests show as nothing,
 * XCB_ATOM_NONE or false.
 */
#include "x11/x11_messages.h"

#include <algorithm>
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

// xcb allocates replies and errors with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// textOf: the 8-bit text a property request answered, nothing for none.
std::optional<std::string> textOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length < 0) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

std::optional<std::string> stringProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    // Without an atom there is nothing to ask for, and the round trip is saved.
    if (property == XCB_ATOM_NONE) return std::nullopt;
    return textOf(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs));
}

}  // namespace

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create the atom if it does not exist yet, so XCB_ATOM_NONE comes back
    // only on failure. Each call costs a round trip; keep the result where it is needed often.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> windowTitle(xcb_connection_t* connection, xcb_window_t window) {
    // A _NET_WM_NAME that is set but empty still counts as the title; the older WM_NAME is asked
    // for only when the first is missing.
    if (auto title = stringProperty(connection, window, internAtom(connection, "_NET_WM_NAME"))) return title;
    return stringProperty(connection, window, XCB_ATOM_WM_NAME);
}

namespace {

// The pipelined look: every request of a level is sent before the first reply is read, so a
// look costs a few round trips however many windows the display holds (window by window it
// cost several per window, at every check pass).
std::vector<std::optional<std::string>> titlesOf(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                                                 xcb_atom_t netWmName) {
    // Both lists run parallel to windows: entry i holds the request for window i.
    std::vector<xcb_get_property_cookie_t> net;
    std::vector<xcb_get_property_cookie_t> plain;
    for (const xcb_window_t w : windows) {
        // If netWmName is XCB_ATOM_NONE the server answers with an error, textOf gives nothing,
        // and WM_NAME is used.
        net.push_back(xcb_get_property(c, 0, w, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs));
        plain.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs));
    }
    std::vector<std::optional<std::string>> titles;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto title = textOf(c, net[i]);
        auto fallback = textOf(c, plain[i]);  // read in any case: every reply is collected
        titles.push_back(title ? std::move(title) : std::move(fallback));
    }
    return titles;
}

// clientsOf: for each top-level window the client at or below it (the first, level by level,
// carrying WM_STATE); the top-level window itself when none does.
std::vector<xcb_window_t> clientsOf(xcb_connection_t* c, const std::vector<xcb_window_t>& tops, xcb_atom_t wmState) {
    // XCB_WINDOW_NONE means "not found yet"; whatever still holds it at the end gets its top-level
    // window.
    std::vector<xcb_window_t> clients(tops.size(), XCB_WINDOW_NONE);
    struct Candidate {
        // The index into tops that this window descends from, so a find deep down is credited to
        // the right entry.
        std::size_t top;
        xcb_window_t window;
    };
    std::vector<Candidate> level;
    for (std::size_t i = 0; i < tops.size(); ++i) level.push_back({i, tops[i]});
    // Depth 0 looks at the top-level windows themselves, depths 1 to 3 at their descendants. For a
    // frame without WM_STATE whose child has it, depth 0 finds nothing and depth 1 records the
    // child.
    for (int depth = 0; depth <= kClientSearchDepth && !level.empty() && wmState != XCB_ATOM_NONE; ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        for (const Candidate& k : level) {
            // Length 0 fetches no data: the reply's type alone tells whether the property exists.
            states.push_back(xcb_get_property(c, 0, k.window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        }
        std::vector<Candidate> rest;
        for (std::size_t i = 0; i < level.size(); ++i) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, states[i], nullptr));
            const bool hasState = reply && reply->type != XCB_ATOM_NONE;
            // The first find stays: a later window of the same level does not replace it.
            if (hasState && clients[level[i].top] == XCB_WINDOW_NONE) clients[level[i].top] = level[i].window;
            // A window may land here before a later sibling turns out to be the client; the test
            // after the tree replies drops it then.
            if (!hasState && clients[level[i].top] == XCB_WINDOW_NONE) rest.push_back(level[i]);
        }
        // At the last depth children would not be looked at any more, so their trees are not
        // requested.
        if (depth == kClientSearchDepth) break;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const Candidate& k : rest) trees.push_back(xcb_query_tree(c, k.window));
        std::vector<Candidate> next;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // The reply is fetched before the test that may skip it, so that no requested tree is
            // left uncollected.
            Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, trees[i], nullptr));
            if (!reply || clients[rest[i].top] != XCB_WINDOW_NONE) continue;
            // Points into the reply and is valid only as long as that lives, which is why the ids
            // are copied into next.
            const xcb_window_t* children = xcb_query_tree_children(reply.get());
            for (int j = 0; j < xcb_query_tree_children_length(reply.get()); ++j) next.push_back({rest[i].top, children[j]});
        }
        level = std::move(next);
    }
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (clients[i] == XCB_WINDOW_NONE) clients[i] = tops[i];  // no window manager: the window itself
    }
    return clients;
}

}  // namespace

std::vector<TopLevelWindow> listTopLevelWindows(xcb_connection_t* connection, xcb_window_t root, std::size_t limit,
                                                const std::function<bool()>& stopped) {
    // An empty function means the look is not to be stopped. The question is put between the
    // stages, not within one, and a stopped look returns an empty list just like a display without
    // windows.
    const auto stop = [&stopped] { return stopped && stopped(); };
    // The two atoms and the root's children in one round trip.
    const auto stateCookie = xcb_intern_atom(connection, 0, 8, "WM_STATE");
    const auto nameCookie = xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME");
    const auto treeCookie = xcb_query_tree(connection, root);
    Reply<xcb_intern_atom_reply_t> state(xcb_intern_atom_reply(connection, stateCookie, nullptr));
    Reply<xcb_intern_atom_reply_t> name(xcb_intern_atom_reply(connection, nameCookie, nullptr));
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Beyond limit the rest is dropped. The server lists children from the bottom of the stack to
    // the top, so the lowest ones are kept.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())), limit);
    const std::vector<xcb_window_t> tops(children, children + count);
    if (stop()) return {};
    const std::vector<xcb_window_t> clients =
        clientsOf(connection, tops, state ? state->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    if (stop()) return {};
    const std::vector<std::optional<std::string>> titles =
        titlesOf(connection, clients, name ? name->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    std::vector<TopLevelWindow> windows;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // A window without either title property is left out; an empty title is kept. The id
        // reported is the client's, not the frame's, so messages reach the program itself.
        if (titles[i]) windows.push_back({clients[i], *titles[i]});
    }
    return windows;
}

xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root,
                                const std::function<bool(std::string_view)>& accepts) {
    // When several titles fit, the first in the list's order wins.
    for (const TopLevelWindow& window : listTopLevelWindows(connection, root)) {
        if (accepts(window.title)) return window.window;
    }
    return XCB_WINDOW_NONE;
}

xcb_window_t findTopLevelWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title,
                                bool prefix) {
    return findTopLevelWindow(connection, root, [&title, prefix](std::string_view candidate) {
        // With prefix, "Editor" also finds "Editor - notes"; an empty title would then match the
        // first window listed.
        return prefix ? candidate.starts_with(title) : candidate == title;
    });
}

bool postMessage(xcb_connection_t* connection, xcb_window_t target, xcb_atom_t messageAtom,
                 const WindowMessage& message) {
    // Refused here, so a failed search or atom can be passed straight on without a check by the
    // caller.
    if (target == XCB_WINDOW_NONE || messageAtom == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = messageAtom;
    event.data.data32[0] = message.number;
    // The slots are unsigned; the cast keeps the bits, so -1 travels as 0xFFFFFFFF and messageOf
    // turns it back into -1. The two unused slots stay zero.
    event.data.data32[1] = static_cast<std::uint32_t>(message.first);
    event.data.data32[2] = static_cast<std::uint32_t>(message.second);
    // With an empty event mask the server delivers to the client that created the target window.
    const auto cookie = xcb_send_event_checked(connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event));
    // Waits for the server's verdict, which catches a target that has closed meanwhile. True means
    // the server took the event, not that the receiver has acted on it.
    Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

std::optional<WindowMessage> messageOf(const xcb_generic_event_t* event, xcb_atom_t messageAtom) {
    // The server sets the top bit on events that came through a send request: 33 arrives as 161,
    // and the mask 0x7F gives 33 again. Without it, nothing from postMessage would be recognised.
    if (event == nullptr || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return std::nullopt;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // The format is checked before the slots are read as 32-bit numbers. The test for
    // XCB_ATOM_NONE keeps an atom that could not be had from matching an event of type 0.
    if (client->format != 32 || client->type != messageAtom || messageAtom == XCB_ATOM_NONE) return std::nullopt;
    return WindowMessage{client->data.data32[0], static_cast<std::int32_t>(client->data.data32[1]),
                         static_cast<std::int32_t>(client->data.data32[2])};
}

}  // namespace linovex::desktop
