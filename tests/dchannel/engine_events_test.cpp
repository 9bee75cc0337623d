#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dchannel/engine_events.h"

namespace linovex::testing {
namespace {

using Heard = std::vector<std::string>;

// A listener that notes each rowsChanged as its name and the controller, and runs its
// action once, on the first event it hears.
class Scripted final : public EngineListener {
public:
    Scripted(std::string name, Heard& heard, unsigned interests = kAllEvents)
        : name_(std::move(name)), heard_(heard), interests_(interests) {}
    unsigned interests() const override { return interests_; }
    void rowsChanged(std::uint32_t controller) override {
        heard_.push_back(name_ + std::to_string(controller));
        if (action) std::exchange(action, nullptr)();
    }
    void frameSeen(const FrameEvent& /*frame*/) override { heard_.push_back(name_ + " frame"); }

    std::function<void()> action;

private:
    std::string name_;
    Heard& heard_;
    unsigned interests_;
};

struct ThreeListeners {
    ThreeListeners() {
        for (Scripted* l : {&a, &b, &c}) fanOut.subscribe(*l);
    }
    Scripted& byName(char name) { return name == 'a' ? a : name == 'b' ? b : c; }

    Heard heard;
    EventFanOut fanOut;
    Scripted a{"a", heard};
    Scripted b{"b", heard};
    Scripted c{"c", heard};
};

// A vector erase under a range loop skips the listener after the erased one or reads past
// the end; a removed listener that is still called may be gone already.
TEST(EventFanOut, UnsubscribeInsideACallback) {
    struct Case {
        const char* name;
        char actor;
        std::string leaving;  // whom the actor unsubscribes on its first event
        Heard expected;       // two events: controllers 1 and 2
    };
    const Case cases[] = {
        {"first leaves itself", 'a', "a", {"a1", "b1", "c1", "b2", "c2"}},
        {"first removes the next before its turn", 'a', "b", {"a1", "c1", "a2", "c2"}},
        {"second removes the first, already called", 'b', "a", {"a1", "b1", "c1", "b2", "c2"}},
        {"last leaves itself", 'c', "c", {"a1", "b1", "c1", "a2", "b2"}},
        {"second removes itself and the last", 'b', "bc", {"a1", "b1", "a2"}},
        {"first removes everyone", 'a', "abc", {"a1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeListeners t;
        t.byName(c.actor).action = [&t, &c] {
            for (const char leaving : c.leaving) t.fanOut.unsubscribe(t.byName(leaving));
        };
        t.fanOut.rowsChanged(1);
        t.fanOut.rowsChanged(2);
        EXPECT_EQ(t.heard, c.expected);
    }
}

TEST(EventFanOut, AListenerRemovedAndDestroyedInACallbackIsNeverCalled) {
    Heard heard;
    EventFanOut fanOut;
    Scripted first{"a", heard};
    auto second = std::make_unique<Scripted>("b", heard);
    fanOut.subscribe(first);
    fanOut.subscribe(*second);
    first.action = [&] {
        fanOut.unsubscribe(*second);
        second.reset();
    };
    fanOut.rowsChanged(1);
    fanOut.rowsChanged(2);
    EXPECT_EQ(heard, (Heard{"a1", "a2"}));
}

TEST(EventFanOut, SubscribedInsideACallbackHearsFromTheNextEventOn) {
    Heard heard;
    EventFanOut fanOut;
    Scripted first{"a", heard};
    Scripted second{"b", heard};
    // Enough newcomers that the list's storage moves while the dispatch runs.
    std::vector<std::unique_ptr<Scripted>> newcomers;
    for (int i = 0; i < 40; ++i) newcomers.push_back(std::make_unique<Scripted>("n", heard));
    fanOut.subscribe(first);
    fanOut.subscribe(second);
    first.action = [&] {
        for (auto& n : newcomers) fanOut.subscribe(*n);
        fanOut.subscribe(second);  // already there: still once
    };
    fanOut.rowsChanged(1);
    EXPECT_EQ(heard, (Heard{"a1", "b1"}));
    heard.clear();
    fanOut.rowsChanged(2);
    Heard expected{"a2", "b2"};
    expected.insert(expected.end(), newcomers.size(), "n2");
    EXPECT_EQ(heard, expected);
}

TEST(EventFanOut, ARemovalDuringANestedEventHoldsForTheOuterOne) {
    ThreeListeners t;
    t.a.action = [&t] { t.fanOut.rowsChanged(9); };
    t.b.action = [&t] { t.fanOut.unsubscribe(t.c); };
    t.fanOut.rowsChanged(1);
    EXPECT_EQ(t.heard, (Heard{"a1", "a9", "b9", "b1"}));
    t.heard.clear();
    t.fanOut.rowsChanged(2);
    EXPECT_EQ(t.heard, (Heard{"a2", "b2"}));
}

TEST(EventFanOut, InterestsFollowTheListenersLeftAfterARemovalInACallback) {
    Heard heard;
    EventFanOut fanOut;
    Scripted rows{"r", heard, kOtherEvents};
    Scripted frames{"f", heard, kFrameEvents};
    fanOut.subscribe(rows);
    fanOut.subscribe(frames);
    EXPECT_TRUE(fanOut.wants(kFrameEvents));
    rows.action = [&] { fanOut.unsubscribe(frames); };
    fanOut.rowsChanged(1);
    EXPECT_FALSE(fanOut.wants(kFrameEvents));
    fanOut.frameSeen(FrameEvent{});
    EXPECT_EQ(heard, (Heard{"r1"}));
    // Out of any dispatch, a listener comes back as usual.
    fanOut.subscribe(frames);
    fanOut.frameSeen(FrameEvent{});
    EXPECT_EQ(heard, (Heard{"r1", "f frame"}));
}

}  // namespace
}  // namespace linovex::testing
