/*
 * Feeds a DialUpWatch scripted connection lists and checks the text, state number, change flag and
 * online time it shows after each pass. A test hands run a table of steps; for each one run
 * advances the clock, puts the listing into the fake source, clears the change flag and calls
 * CheckDialUp. One watch lives through the whole table, so a step's expectations rest on the steps
 * before it, and inserting a step shifts the at(n) values that follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime/dial_up_watch.h"
#include "runtime_doubles.h"
#include "util/clock.h"

namespace linovex::testing {
namespace {

using Conn = DialUpConnection;
using State = DialUpConnection::State;
using Listing = std::optional<std::vector<Conn>>;

const Listing kNoConnections = std::vector<Conn>{};
const Listing kListingFails = std::nullopt;

// One check pass: what the system lists, then what the watch shows.
struct Step {
    const char* name;
    Listing listing;
    std::string gadget;
    int state;
    bool changed;  // DialUpChanged after this pass (cleared before it)
    // 0 until the first online pass; afterwards it stays through hang-up and redial and moves when
    // the state becomes 2 again.
    std::int64_t onlineSince;
};

class DialUpWatchTest : public ::testing::Test {
protected:
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            // Advancing before the check puts pass n at n * 1400 ms after start, which at(n)
            // relies on.
            clock.advance(1400);
            source.current = s.listing;
            watch.clearDialUpChanged();
            watch.CheckDialUp();
            EXPECT_EQ(watch.DialUpGadget(), s.gadget);
            EXPECT_EQ(watch.DialUpState(), s.state);
            EXPECT_EQ(watch.DialUpChanged(), s.changed);
            EXPECT_EQ(watch.OnlineSince(), s.onlineSince);
        }
    }
    // Integer division cuts to whole seconds: pass 4 is 5600 ms in, so at(4) is start + 5; at(5)
    // is start + 7.
    std::int64_t at(int passes) const { return start + (passes * 1400) / 1000; }

    // Members are initialised in this order: start reads clock, and watch is built from source and
    // clock.
    ManualClock clock{{2004, 4, 3, 9, 5, 0, 0, 6}, 1000};
    const std::int64_t start = clock.secondsSince1970();
    FakeDialUpSource source;
    DialUpWatch watch{source, clock};
};

TEST_F(DialUpWatchTest, ConnectionDialsGoesOnlineAndEnds) {
    run({
        {"nothing yet: field empty", kNoConnections, "", 0, false, 0},
        {"dialling", std::vector<Conn>{{"Provider", State::Activating}}, "w\xE4hlt: Provider", 1, true, 0},
        {"still dialling", std::vector<Conn>{{"Provider", State::Activating}}, "w\xE4hlt: Provider", 1, false, 0},
        {"online", std::vector<Conn>{{"Provider", State::Activated}}, "online: Provider", 2, true, at(4)},
        {"still online", std::vector<Conn>{{"Provider", State::Activated}}, "online: Provider", 2, false, at(4)},
        {"hung up", kNoConnections, "RAS offline", 0, true, at(4)},
        {"still offline", kNoConnections, "RAS offline", 0, false, at(4)},
    });
}

TEST_F(DialUpWatchTest, SeveralConnectionsTheLastKnownOneDecides) {
    run({
        {"online then dialling", std::vector<Conn>{{"A", State::Activated}, {"B", State::Activating}}, "w\xE4hlt: B", 1,
         true, 0},
        {"unknown state skipped", std::vector<Conn>{{"A", State::Activated}, {"B", State::Unknown}}, "online: A", 2,
         true, at(2)},
        {"other name, same state: text follows, no change", std::vector<Conn>{{"C", State::Activated}}, "online: C", 2,
         false, at(2)},
        {"redial keeps the online time", std::vector<Conn>{{"C", State::Activating}}, "w\xE4hlt: C", 1, true, at(2)},
        {"online again", std::vector<Conn>{{"C", State::Activated}}, "online: C", 2, true, at(5)},
        {"failed listing counts as none", kListingFails, "RAS offline", 0, true, at(5)},
        {"only unknown states count as none", std::vector<Conn>{{"D", State::Unknown}}, "RAS offline", 0, false,
         at(5)},
    });
}

}  // namespace
}  // namespace linovex::testing
