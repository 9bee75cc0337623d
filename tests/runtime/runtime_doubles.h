#pragma once
// Test doubles of the run time's ports: each does what the test set up and remembers what
// it was asked.
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/ports.h"

namespace linovex::testing {

// FakeWindowMessenger: a list of top-level windows in the window system's order, and the
// messages posted to them.
class FakeWindowMessenger final : public WindowMessenger {
public:
    struct Window {
        WindowHandle handle;
        std::string title;
    };
    struct Post {
        WindowHandle window;
        std::uint32_t message;
        std::int64_t first;
        std::int64_t second;
        bool operator==(const Post&) const = default;
        friend void PrintTo(const Post& p, std::ostream* os) {
            *os << "{window " << p.window << ", message " << p.message << ", " << p.first << ", " << p.second << "}";
        }
    };

    std::optional<WindowHandle> findTopLevelWindow(const TitleRule& rule) override {
        for (const Window& w : windows) {
            if (rule(w.title)) return w.handle;
        }
        return std::nullopt;
    }
    bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) override {
        posts.push_back({window, message, first, second});
        return true;
    }

    std::vector<Window> windows;
    std::vector<Post> posts;
};

// FakeDialUpSource: answers every listing with the connections set last (nullopt: the
// listing fails).
class FakeDialUpSource final : public DialUpSource {
public:
    std::optional<std::vector<DialUpConnection>> connections() override { return current; }

    std::optional<std::vector<DialUpConnection>> current = std::vector<DialUpConnection>{};
};

// FakeProgramWatcher: the titles of the top-level windows that exist now.
class FakeProgramWatcher final : public ProgramWatcher {
public:
    bool hasWindowTitled(std::string_view title) override { return titles.contains(std::string(title)); }

    std::set<std::string> titles;
};

}  // namespace linovex::testing
