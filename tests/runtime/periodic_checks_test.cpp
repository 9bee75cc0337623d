#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runtime/periodic_checks.h"
#include "dchannel/engine.h"
#include "util/clock.h"

namespace {

using linovex::PeriodicChecks;

class FakeShell : public linovex::MonitorShell {
public:
    void firstTick() override {
        ++firstTicks;
        journal.push_back("first");
    }
    void sendPendingNotice() override { journal.push_back("notice"); }
    void checkDialUp() override { journal.push_back("dialup"); }
    void syncWindowState() override { journal.push_back("sync"); }
    void sendDialUpNotice() override { journal.push_back("dialup-notice"); }
    void sendChannelNotice() override { journal.push_back("channel-notice"); }
    bool checkConflictingPrograms() override {
        journal.push_back("conflicts");
        return conflictsSucceed;
    }
    void refreshDurations() override {
        journal.push_back("durations");
        ++durationRefreshes;
        if (reenter != nullptr) {
            for (int i = 0; i < 8; ++i) reenter->tick();  // a nested message loop delivering ticks
        }
    }
    void showStatus(const std::string& text) override { statusLines.push_back(text); }
    std::string capiStatusText() const override { return "CAPI 2.0: Test"; }
    // restartCapi: the restart the check pass is given.
    bool restartCapi() {
        ++restarts;
        return restartSucceeds;
    }

    int firstTicks = 0;
    int restarts = 0;
    bool conflictsSucceed = true;
    std::vector<std::string> journal;
    bool restartSucceeds = true;
    PeriodicChecks* reenter = nullptr;
    int durationRefreshes = 0;
    std::vector<std::string> statusLines;
};

class RowListener : public linovex::EngineListener {
public:
    void rowsChanged(std::uint32_t controller) override { rows.push_back(static_cast<int>(controller)); }
    std::vector<int> rows;
};

class PeriodicChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.LastFrameTime = clock.secondsSince1970();
        engine.LastRRTime = clock.secondsSince1970();
        engine.events().subscribe(rowListener);
    }

    // ticks: n timer ticks, 200 ms apart, with frames arriving meanwhile.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(200);
            engine.LastFrameTime = clock.secondsSince1970();
            ASSERT_TRUE(checks.tick());
        }
    }

    linovex::ManualClock clock{{2004, 4, 3, 9, 5, 0, 0, 6}, 1000};
    linovex::DChannelEngine engine{clock};
    RowListener rowListener;
    FakeShell shell;
    PeriodicChecks checks{engine, shell, [this] { return shell.restartCapi(); }};
};

TEST_F(PeriodicChecksTest, FirstTickOnceAndACheckPassEverySeventhTick) {
    ticks(6);
    EXPECT_EQ(shell.firstTicks, 1);
    EXPECT_EQ(shell.durationRefreshes, 0);
    ticks(1);
    EXPECT_EQ(shell.durationRefreshes, 1);
    ticks(6);
    EXPECT_EQ(shell.durationRefreshes, 1);
    ticks(1);
    EXPECT_EQ(shell.durationRefreshes, 2);
    EXPECT_EQ(shell.restarts, 0);
    EXPECT_TRUE(shell.statusLines.empty());
}

TEST_F(PeriodicChecksTest, CheckPassStepsInOrder) {
    ticks(7);
    // A notice may go out on every tick; the pass's own steps follow the seventh one.
    const std::vector<std::string> expected{"first",  "notice", "notice", "notice", "notice",        "notice",
                                            "notice", "notice", "durations", "dialup", "sync",
                                            "dialup-notice", "conflicts"};
    EXPECT_EQ(shell.journal, expected);
}

TEST_F(PeriodicChecksTest, DialUpNoticeEveryFiftyPassesChannelNoticeInTheLongPass) {
    std::vector<int> dialUpNotices;
    std::vector<int> channelNotices;
    for (int pass = 1; pass <= 125; ++pass) {
        shell.journal.clear();
        ticks(7);
        for (const auto& step : shell.journal) {
            if (step == "dialup-notice") dialUpNotices.push_back(pass);
            if (step == "channel-notice") channelNotices.push_back(pass);
        }
    }
    // Passes are counted from 0; the 62nd pass is the long one and starts the count again.
    EXPECT_EQ(dialUpNotices, (std::vector<int>{1, 51, 63, 113, 125}));
    EXPECT_EQ(channelNotices, (std::vector<int>{62, 124}));
}

TEST_F(PeriodicChecksTest, FailedRestartAfterAConflictEndsTheMonitor) {
    shell.conflictsSucceed = false;
    for (int i = 0; i < 6; ++i) {
        clock.advance(200);
        engine.LastFrameTime = clock.secondsSince1970();
        ASSERT_TRUE(checks.tick());
    }
    clock.advance(200);
    EXPECT_FALSE(checks.tick());
}

TEST_F(PeriodicChecksTest, TickDuringATickIsDropped) {
    shell.reenter = &checks;
    ticks(7);  // the check pass's redraw delivers 8 nested ticks
    EXPECT_EQ(shell.durationRefreshes, 1);
    shell.reenter = nullptr;
    ticks(6);
    EXPECT_EQ(shell.durationRefreshes, 1);  // the dropped ticks did not count
    ticks(1);
    EXPECT_EQ(shell.durationRefreshes, 2);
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
    EXPECT_EQ(engine.LastFrameTime, clock.secondsSince1970());

    shell.restartSucceeds = false;
    bool ended = false;
    for (int i = 0; i < 7 * 44 && !ended; ++i) {
        clock.advance(200);
        ended = !checks.tick();
    }
    EXPECT_TRUE(ended);  // a failed restart ends the monitor
    EXPECT_EQ(shell.restarts, 2);
}

TEST_F(PeriodicChecksTest, WallClockJumpFreesEveryCall) {
    ticks(7);
    auto& record = engine.calls.record(linovex::firstCallIndex(2));
    record.state = linovex::CallState::Connected;
    record.bActive = 1;
    rowListener.rows.clear();
    // The wall clock moves 12 s ahead of the tick count (a suspend, or the clock set forward).
    linovex::LocalTime later = clock.localTime();
    later.second += 12;
    clock.setLocalTime(later);
    engine.LastFrameTime = clock.secondsSince1970();
    ticks(7);
    EXPECT_EQ(record.state, linovex::CallState::Free);
    EXPECT_EQ(rowListener.rows, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(shell.statusLines.back(), "CAPI 2.0: Test");
    EXPECT_EQ(shell.restarts, 0);
}

TEST_F(PeriodicChecksTest, LatePassIsNoClockJump) {
    ticks(7);
    auto& record = engine.calls.record(linovex::firstCallIndex(2));
    record.state = linovex::CallState::Connected;
    record.bActive = 1;
    // The loop stalled for 15 s: wall clock and tick count moved alike.
    clock.advance(15000);
    engine.LastFrameTime = clock.secondsSince1970();
    ticks(7);
    EXPECT_EQ(record.state, linovex::CallState::Connected);
    // A wall clock only a little ahead of the ticks is no jump either.
    linovex::LocalTime later = clock.localTime();
    later.second += 5;
    clock.setLocalTime(later);
    engine.LastFrameTime = clock.secondsSince1970();
    ticks(7);
    EXPECT_EQ(record.state, linovex::CallState::Connected);
    EXPECT_TRUE(shell.statusLines.empty());
}

}  // namespace
