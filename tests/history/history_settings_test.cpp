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

// HistoryUrl: a second store with the same monitor and days; what names no server is said
// and not used. HistoryMonitor names the rows; without it the host and the call log's folder do.
TEST(HistorySettings, TheSitesServerAndTheMonitorsName) {
    struct Case {
        const char* name;
        std::string profile;
        std::string url;  // empty: no server
        bool warned;
    };
    const std::vector<Case> cases = {
        {"no server", "[Linovex]\nHistoryDays=30\n", "", false},
        {"a server", "[Linovex]\nHistoryDays=30\nHistoryUrl=postgresql://anna@db/calls\n", "postgresql://anna@db/calls", false},
        {"the short scheme", "[Linovex]\nHistoryDays=30\nHistoryUrl=postgres://db/calls\n", "postgres://db/calls", false},
        {"no server's URL", "[Linovex]\nHistoryDays=30\nHistoryUrl=host=db password=pw\n", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempProfile profile;
        profile.write(c.profile + "HistoryMonitor=house-a\n");
        std::string warning;
        const auto file = readHistorySettings("/data/", warning);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->monitor, "house-a");
        const auto server = serverSettings(*file, warning);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        EXPECT_EQ(warning.find("pw"), std::string::npos) << warning;
        ASSERT_EQ(server.has_value(), !c.url.empty());
        if (!server) continue;
        EXPECT_EQ(server->path, c.url);
        EXPECT_EQ(server->monitor, "house-a");
        EXPECT_EQ(server->keepDays, 30);
    }
    testing::TempProfile none;
    const std::string name = monitorName("/data/calls/../line1/");
    EXPECT_TRUE(name.ends_with(":/data/line1")) << name;
    EXPECT_GT(name.size(), std::string(":/data/line1").size()) << name;  // the host's name first
}

}  // namespace
}  // namespace linovex::history
