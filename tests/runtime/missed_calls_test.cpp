// The missed calls not yet seen: the bookkeeping of the window's thread against a real history
// file, answered in the order a store's thread would answer.
#include "app/runtime/missed_calls.h"

#include <gtest/gtest.h>

#include "history/history_store.h"
#include "temp_dir.h"

namespace linovex {
namespace {

using history::HistoryCall;
using history::HistoryStore;

class MissedCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(writer_.open(path_, HistoryStore::Access::Write)) << writer_.error(); }

    // add: one call as the writer stores it; its row number.
    std::int64_t add(bool missedCall) {
        HistoryCall c;
        c.start = "2027-01-04T10:00:" + std::to_string(10 + added_++);
        c.incoming = true;
        c.remote = "0301234567";
        c.own = "4711";
        if (!missedCall) {
            c.connect = c.start;
            c.seconds = 30;
        }
        EXPECT_EQ(writer_.insert(c), history::InsertResult::Added) << writer_.error();
        return *writer_.newestId();
    }

    // run: the store's thread doing a job: the count it answers with.
    MissedCount run(const MissedCallsJob& job) {
        if (job.mark) {
            EXPECT_TRUE(store_.markSeen(job.markUpTo)) << store_.error();
        }
        const auto count = store_.count();
        EXPECT_TRUE(count) << store_.error();
        return count.value_or(MissedCount{});
    }

    testing::TempDir dir_;
    const std::string path_ = dir_.file("LINOVEX.sqlite");
    HistoryStore writer_;
    MissedCallStore store_{path_};
    int added_ = 0;
};

TEST_F(MissedCallsTest, CountedAtTheStartAndAfterEachStoredCallUntilTheListIsSeen) {
    add(true);
    add(false);
    MissedCalls missed;
    const MissedCallsJob start = missed.start();
    EXPECT_TRUE(missed.counted(start.serial, run(start)));
    EXPECT_EQ(missed.count(), 1);
    // An answered call counts nothing; a missed one counts.
    const std::int64_t answered = add(false);
    MissedCallsJob job = missed.stored(answered);
    EXPECT_FALSE(missed.counted(job.serial, run(job)));
    const std::int64_t shown = add(true);
    job = missed.stored(shown);
    EXPECT_TRUE(missed.counted(job.serial, run(job)));
    EXPECT_EQ(missed.count(), 2);

    // The list was shown: none at once; the store keeps the mark, also for a new monitor.
    const MissedCallsJob seen = missed.seen();
    EXPECT_EQ(missed.count(), 0);
    EXPECT_TRUE(seen.mark);
    EXPECT_EQ(seen.markUpTo, shown);
    EXPECT_FALSE(missed.counted(seen.serial, run(seen)));
    MissedCalls restarted;
    const MissedCallsJob again = restarted.start();
    EXPECT_FALSE(restarted.counted(again.serial, run(again)));
    EXPECT_EQ(restarted.count(), 0);
    EXPECT_EQ(*store_.count(), (MissedCount{0, shown}));
}

// The store's thread answers in order, but the window's thread may have moved on meanwhile.
TEST_F(MissedCallsTest, AnswersFromBeforeTheListWasSeenAreDropped) {
    add(true);
    MissedCalls missed;
    const MissedCallsJob start = missed.start();
    const std::int64_t known = add(true);
    const MissedCallsJob stored = missed.stored(known);
    const MissedCallsJob seen = missed.seen();
    // A call the store has but this thread (and the list) has not heard of yet stays unseen.
    add(true);
    EXPECT_FALSE(missed.counted(start.serial, run(start)));
    EXPECT_FALSE(missed.counted(stored.serial, run(stored)));
    EXPECT_EQ(missed.count(), 0) << "no count from before the mark comes back";
    EXPECT_EQ(seen.markUpTo, known);
    EXPECT_TRUE(missed.counted(seen.serial, run(seen)));
    EXPECT_EQ(missed.count(), 1);
}

TEST_F(MissedCallsTest, TheListSeenBeforeAnyCountMarksUpToTheFilesNewestCall) {
    add(true);
    const std::int64_t last = add(true);
    MissedCalls missed;
    missed.start();  // its answer has not come yet
    const MissedCallsJob seen = missed.seen();
    EXPECT_FALSE(seen.markUpTo);
    run(seen);
    EXPECT_EQ(*store_.count(), (MissedCount{0, last}));
}

TEST(MissedCallStore, AFileNotYetMadeHasNoneAndADamagedOneFails) {
    testing::TempDir dir;
    MissedCallStore absent(dir.file("LINOVEX.sqlite"));
    EXPECT_EQ(absent.count(), MissedCount{});
    MissedCallStore damaged(dir.write("broken.sqlite", std::string(4096, 'x')));
    EXPECT_FALSE(damaged.count());
    EXPECT_FALSE(damaged.error().empty());
    EXPECT_FALSE(damaged.markSeen(1));
}

}  // namespace
}  // namespace linovex
