#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/periodic_checks.h"
#include "dchannel/call_table.h"
#include "util/clock.h"

namespace {

using linovex::PeriodicChecks;

class FakeShell : public linovex::MonitorShell {
public:
    void firstTick() override { ++firstTicks; }
    void refreshController(int controller, bool textOnly) override {
        (textOnly ? textRefreshes : fullRefreshes).push_back(controller);
        if (reenter != nullptr) reenter->tick();  // a nested message loop delivering a tick
    }
    void showStatus(const std::string& text) override { statusLines.push_back(text); }
    std::string capiStatusText() override { return "CAPI 2.0: Test"; }
    bool restartCapi() override {
        ++restarts;
        return restartSucceeds;
    }

    int firstTicks = 0;
    int restarts = 0;
    bool restartSucceeds = true;
    PeriodicChecks* reenter = nullptr;
    std::vector<int> textRefreshes, fullRefreshes;
    std::vector<std::string> statusLines;
};

class PeriodicChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        linovex::setCurrentClock(&clock);
        linovex::callTable().reset();
        linovex::LastFrameTime = clock.secondsSince1970();
        linovex::LastRRTime = clock.secondsSince1970();
    }
    void TearDown() override { linovex::setCurrentClock(nullptr); }

    // ticks: n timer ticks, 200 ms apart, with frames arriving meanwhile.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(200);
            linovex::LastFrameTime = clock.secondsSince1970();
            ASSERT_TRUE(checks.tick());
        }
    }

    linovex::ManualClock clock{{2004, 4, 3, 9, 5, 0, 0, 6}, 1000};
    FakeShell shell;
    PeriodicChecks checks{shell};
};

TEST_F(PeriodicChecksTest, FirstTickOnceAndACheckPassEverySeventhTick) {
    ticks(6);
    EXPECT_EQ(shell.firstTicks, 1);
    EXPECT_TRUE(shell.textRefreshes.empty());
    ticks(1);
    EXPECT_EQ(shell.textRefreshes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ticks(6);
    EXPECT_EQ(shell.textRefreshes.size(), 8u);
    ticks(1);
    EXPECT_EQ(shell.textRefreshes.size(), 16u);
    EXPECT_EQ(shell.restarts, 0);
    EXPECT_TRUE(shell.statusLines.empty());
}

TEST_F(PeriodicChecksTest, TickDuringATickIsDropped) {
    shell.reenter = &checks;
    ticks(7);  // the check pass refreshes 8 controllers, each delivering a nested tick
    EXPECT_EQ(shell.textRefreshes.size(), 8u);
    shell.reenter = nullptr;
    ticks(6);
    EXPECT_EQ(shell.textRefreshes.size(), 8u);  // the dropped ticks did not count
    ticks(1);
    EXPECT_EQ(shell.textRefreshes.size(), 16u);
}

TEST_F(PeriodicChecksTest, SilentDChannelRestartsTheRegistration) {
    ticks(7);
    for (int i = 0; i < 7 * 44; ++i) {  // about 61 seconds without a frame
        clock.advance(200);
        ASSERT_TRUE(checks.tick());
    }
    EXPECT_EQ(shell.restarts, 1);
    ASSERT_FALSE(shell.statusLines.empty());
    EXPECT_EQ(shell.statusLines.back(), "CAPI 2.0: Test");
    EXPECT_EQ(linovex::LastFrameTime, clock.secondsSince1970());

    shell.restartSucceeds = false;
    bool ended = false;
    for (int i = 0; i < 7 * 44 && !ended; ++i) {
        clock.advance(200);
        ended = !checks.tick();
    }
    EXPECT_TRUE(ended);  // a failed restart ends the monitor
    EXPECT_EQ(shell.restarts, 2);
}

TEST_F(PeriodicChecksTest, ClockJumpFreesEveryCall) {
    ticks(7);
    auto& record = linovex::callTable().record(linovex::firstCallIndex(2));
    record.state = linovex::kStateConnected;
    record.bActive = 1;
    for (int i = 0; i < 8; ++i) clock.advance(1000);  // with the 1.4 s of the pass: no jump yet
    ticks(7);
    EXPECT_EQ(record.state, linovex::kStateConnected);
    for (int i = 0; i < 12; ++i) clock.advance(1000);
    linovex::LastFrameTime = clock.secondsSince1970();
    ticks(7);
    EXPECT_EQ(record.state, linovex::kStateFree);
    EXPECT_EQ(shell.fullRefreshes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(shell.statusLines.back(), "CAPI 2.0: Test");
    EXPECT_EQ(shell.restarts, 0);
}

}  // namespace
