#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/runtime/conflict_watch.h"
#include "runtime_doubles.h"

namespace linovex::testing {
namespace {

using Kind = ConflictEvent::Kind;

// Holds a copy of the warning text, so that events are compared by kind and text and not by the
// program pointer.
struct Seen {
    Kind kind;
    std::string warning;
    bool operator==(const Seen&) const = default;
};

struct Step {
    const char* name;
    std::set<std::string> windows;
    std::vector<Seen> events;
    bool isdnWatchAbsent;
    bool phonerAbsent;
};

void run(const std::vector<Step>& steps) {
    FakeProgramWatcher watcher;
    ConflictWatch watch{watcher};
    EXPECT_TRUE(watch.IsdnWatchAbsent());
    EXPECT_TRUE(watch.PhonerAbsent());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        watcher.titles = s.windows;
        std::vector<Seen> seen;
        for (const ConflictEvent& e : watch.check()) seen.push_back({e.kind, conflictWarning(*e.program)});
        EXPECT_EQ(seen, s.events);
        EXPECT_EQ(watch.IsdnWatchAbsent(), s.isdnWatchAbsent);
        EXPECT_EQ(watch.PhonerAbsent(), s.phonerAbsent);
    }
}

const Seen kIsdnWatchAppeared{Kind::Appeared, "Problem: ISDNWatch!"};
const Seen kPhonerAppeared{Kind::Appeared, "Problem: Phoner!"};
const Seen kIsdnWatchEnded{Kind::Ended, "Problem: ISDNWatch!"};
const Seen kPhonerEnded{Kind::Ended, "Problem: Phoner!"};

TEST(ConflictWatchTest, WarnedOncePerAppearanceRestartedOnEnd) {
    run({
        {"none", {}, {}, true, true},
        {"ISDNWatch appears", {"FriTb"}, {kIsdnWatchAppeared}, false, true},
        {"still there: no second warning", {"FriTb"}, {}, false, true},
        {"Phoner joins", {"FriTb", "Phoner"}, {kPhonerAppeared}, false, false},
        {"both end, ISDNWatch first", {}, {kIsdnWatchEnded, kPhonerEnded}, true, true},
        {"gone: nothing more", {}, {}, true, true},
        {"back again: warned again", {"FriTb"}, {kIsdnWatchAppeared}, false, true},
    });
}

TEST(ConflictWatchTest, RunningAtStartIsWarnedAtTheFirstCheckByExactTitle) {
    run({
        {"both at start, in order", {"Phoner", "FriTb"}, {kIsdnWatchAppeared, kPhonerAppeared}, false, false},
        {"one ends while the other stays", {"FriTb", "fritb", "Phoner "}, {kPhonerEnded}, false, true},
        {"titles differing in case or blanks do not count", {"FRITB", "Phoner - Anruf"}, {kIsdnWatchEnded}, true,
         true},
    });
}

}  // namespace
}  // namespace linovex::testing
