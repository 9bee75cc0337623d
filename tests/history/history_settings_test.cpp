// The history's profile keys: on by default beside the call log, switched off, another file,
// and the days it keeps (a value that is no number of days keeps every call and says so).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_settings.h"
#include "temp_profile.h"

namespace linovex::history {
namespace {

TEST(HistorySettings, ProfileKeys) {
    struct Case {
        const char* name;
        std::string profile;
        bool on;
        std::string path;
        int days;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"no profile", "", true, "/data/LINOVEX.sqlite", 0, false},
        {"switched off", "[Linovex]\nHistory=0\n", false, "", 0, false},
        {"another file", "[Linovex]\nHistoryFile=/var/calls.db\n", true, "/var/calls.db", 0, false},
        {"kept days", "[Linovex]\nHistoryDays=90\n", true, "/data/LINOVEX.sqlite", 90, false},
        {"days not a number", "[Linovex]\nHistoryDays=ninety\n", true, "/data/LINOVEX.sqlite", 0, true},
        {"negative days", "[Linovex]\nHistoryDays=-1\n", true, "/data/LINOVEX.sqlite", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempProfile profile;
        profile.write(c.profile);
        std::string warning;
        const auto settings = readHistorySettings("/data/", warning);
        ASSERT_EQ(settings.has_value(), c.on);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        if (!settings) continue;
        EXPECT_EQ(settings->path, c.path);
        EXPECT_EQ(settings->keepDays, c.days);
    }
}

}  // namespace
}  // namespace linovex::history
