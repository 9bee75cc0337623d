// Setting the clock from the line only where no network time keeps it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/runtime/line_clock_setter.h"
#include "temp_dir.h"

namespace linovex {
namespace {

// Counts the calls that get through and always reports success, so a false from LineClockSetter
// must be its own refusal and not the target's.
class RecordingSetter : public ClockSetter {
public:
    bool setLocalTime(const LocalTime&) override {
        ++sets;
        return true;
    }
    int sets = 0;
};

TEST(LineClockSetter, SetsOnlyWithoutNetworkTime) {
    RecordingSetter target;
    bool networkTime = true;
    // The lambda reads networkTime by reference, so the second call below succeeds only if the
    // setter asks again instead of keeping its first answer.
    LineClockSetter setter(target, [&] { return networkTime; });
    EXPECT_FALSE(setter.setLocalTime(LocalTime{}));
    EXPECT_EQ(target.sets, 0) << "a clock kept by NTP is never stepped by the line";
    networkTime = false;
    EXPECT_TRUE(setter.setLocalTime(LocalTime{}));
    EXPECT_EQ(target.sets, 1);
}

// Lays out a small folder tree shaped like /proc, one numbered folder per process with its name in
// comm; the newline at the end belongs to the file format and must not spoil the comparison.
TEST(LineClockSetter, FindsTimeServicesAmongTheProcesses) {
    struct Case {
        const char* name;
        const char* comm;
        bool found;
    };
    const Case cases[] = {
        {"systemd-timesyncd (cut to 15 characters)", "systemd-timesyn\n", true},
        {"chrony", "chronyd\n", true},
        {"ntpd", "ntpd\n", true},
        {"another program", "bash\n", false},
        {"a name that only begins like one", "ntpdate-helper\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir proc;
        std::filesystem::create_directories(proc.file("1"));
        proc.write("1/comm", "init\n");
        std::filesystem::create_directories(proc.file("4242"));
        proc.write("4242/comm", c.comm);
        // Were self read too, its ntpd would turn the two cases that expect false into true.
        std::filesystem::create_directories(proc.file("self"));
        proc.write("self/comm", "ntpd\n");  // not a process number: passed over
        EXPECT_EQ(timeServiceRunning(proc.path()), c.found);
    }
    EXPECT_FALSE(timeServiceRunning("/nonexistent-proc"));
}

}  // namespace
}  // namespace linovex
