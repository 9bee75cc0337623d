// The writer's thread against real files and a real server: a store that cannot be written is
// said once and tried again until it can; a server that goes away gets the calls kept
// meanwhile when it is back; the hand-over never waits while the store is locked; a full queue
// is said once; old calls go as the kept days say.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "history/history_writer.h"
#include "pg_server.h"
#include "temp_dir.h"

namespace linovex::history {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Said: what the writer says, from its thread.
class Said {
public:
    // The returned function holds a pointer to this object, so a Said must outlive the writer it
    // is given to. The tests declare it before the writer, which is therefore destroyed first.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& text) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(text);
        };
    }
    // Returns a copy made under the lock, so a caller can walk through it while the writer's
    // thread adds more.
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    // Counts the lines that hold part, once per line. It locks only through lines(): holding
    // mutex_ here as well would deadlock, as std::mutex is not recursive.
    std::size_t countHolding(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& line : lines()) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls every 10 ms on the caller's thread. The condition is looked at before the deadline, so one
// that comes true during the last sleep still counts.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Calls made here differ only in remote, which is n as text; start is the same for all of them, so
// the tests recognise a call by its remote.
HistoryCall callNumber(int n) {
    HistoryCall c;
    c.start = "2026-05-01T12:00:00";
    c.incoming = true;
    c.remote = std::to_string(n);
    return c;
}

// Counts through a connection of its own, so it sees what is in the store and not what the writer
// reports. A store that cannot be opened gives -1, which matches no expected count, not even zero.
std::int64_t countCalls(const std::string& path) {
    HistoryStore store;
    if (!store.open(path, HistoryStore::Access::Read)) return -1;
    std::int64_t n = 0;
    store.select({}, [&](const HistoryCall&) { ++n; });
    return n;
}

// The writer tells each call it added with the row number the store gave it, and none it
// found there already.
TEST(HistoryWriter, EachAddedCallIsToldWithItsRowNumber) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::string>> told;
    WriterSettings settings;
    settings.path = path;
    settings.stored = [&](const HistoryCall& c) {
        const std::lock_guard lock(mutex);
        told.emplace_back(c.id, c.remote);
    };
    auto toldCount = [&] {
        const std::lock_guard lock(mutex);
        return told.size();
    };
    {
        HistoryWriter writer(settings, {});
        HistoryCall logged = callNumber(2);
        logged.logLine = "line";
        // The same logged call is handed over twice. add() takes it both times, since whether the
        // store has it already is found out later; of four calls taken, three become rows.
        for (HistoryCall c : {callNumber(1), logged, logged, callNumber(3)}) ASSERT_TRUE(writer.add(c));
        // The count is compared with >= so that a duplicate wrongly told as a fourth call shows up
        // in the comparison below and not as a timeout here.
        ASSERT_TRUE(waitFor([&] { return writer.waiting() == 0 && toldCount() >= 3; }));
    }
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Read));
    std::vector<std::pair<std::int64_t, std::string>> stored;
    store.select({}, [&](const HistoryCall& c) { stored.emplace_back(c.id, c.remote); });
    // The writer is gone by now, so told is read without its mutex. Row numbers, remotes and order
    // must all agree with what the store holds.
    EXPECT_EQ(told, stored);
    EXPECT_EQ(stored.size(), 3U);
}

TEST(HistoryWriter, AStoreThatCannotBeWrittenIsSaidOnceAndTriedAgain) {
    TempDir dir;
    // A plain file stands where the store's folder should be, so nothing can be created below it.
    // Unlike missing permissions, this also stops a test run as root.
    const std::string folder = dir.write("history", "a file where the folder should be");
    const std::string path = folder + "/LINOVEX.sqlite";
    Said said;
    {
        WriterSettings settings;
        settings.path = path;
        settings.retryAfter = 20ms;
        HistoryWriter writer(settings, said.sink());
        for (int i = 0; i < 3; ++i) writer.add(callNumber(i));
        ASSERT_TRUE(waitFor([&] { return !said.lines().empty(); }));
        // Retries go on meanwhile; none of them says it again.
        writer.add(callNumber(3));
        // That a message does not come again cannot be waited for, so the test gives the retries a
        // fixed time, ten times the first wait of 20 ms.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(said.countHolding("cannot be written"), 1U);
        EXPECT_EQ(said.countHolding("linovex-report --rebuild"), 1U);
        EXPECT_EQ(writer.written(), 0U);

        // Once the file has made way for a real folder, the store can be created. No further call
        // is added: the writer has to notice by its own retry.
        std::filesystem::remove(folder);
        std::filesystem::create_directory(folder);
        // Three calls from before the message and one from after it make four; none was lost while
        // the store was out of reach.
        ASSERT_TRUE(waitFor([&] { return writer.written() == 4; }));
        EXPECT_EQ(said.countHolding("takes calls again"), 1U);
    }
    EXPECT_EQ(countCalls(path), 4);
    EXPECT_EQ(said.countHolding("cannot be written"), 1U);
}

TEST(HistoryWriter, AServerThatGoesAwayGetsTheCallsKeptMeanwhileWhenBack) {
    testing::PgServer server;
    // A machine without the server's programs skips the test, but a server that is installed and
    // does not come up fails it.
    if (!server.installed()) GTEST_SKIP() << server.why();
    ASSERT_TRUE(server.ready()) << server.why();
    Said said;
    {
        WriterSettings settings;
        // The password is in the address so that the check of the messages below has something to
        // look for.
        settings.path = server.url("s3cret");
        settings.monitor = "house-a";
        settings.retryAfter = 20ms;
        settings.retryMost = 200ms;
        HistoryWriter writer(settings, said.sink());
        // One call is written while the server is up, so the stop below breaks a connection that
        // already worked and not a first attempt to connect.
        writer.add(callNumber(0));
        ASSERT_TRUE(waitFor([&] { return writer.written() == 1; })) << said.lines().size();

        ASSERT_TRUE(server.stop());
        // Starts as nanoseconds because std::max needs both arguments of one type, and the
        // difference of two steady_clock times is in nanoseconds here.
        auto slowest = 0ns;
        for (int i = 1; i <= 3; ++i) {
            const auto before = std::chrono::steady_clock::now();
            ASSERT_TRUE(writer.add(callNumber(i)));
            slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        }
        EXPECT_LT(slowest, 200ms);  // the hand-over never waits for the server
        ASSERT_TRUE(waitFor([&] { return said.countHolding("cannot be written") == 1; }));
        EXPECT_EQ(writer.written(), 1U);

        ASSERT_TRUE(server.start()) << server.why();
        ASSERT_TRUE(waitFor([&] { return writer.written() == 4; }));
        EXPECT_EQ(said.countHolding("takes calls again"), 1U);
    }
    EXPECT_EQ(said.countHolding("cannot be written"), 1U);
    // Goes through every line said, those about the failure and the return included.
    for (const auto& line : said.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    HistoryStore store;
    ASSERT_TRUE(store.open(server.url(), HistoryStore::Access::Read)) << store.error();
    std::vector<std::string> remotes;
    ASSERT_TRUE(store.select({}, [&](const HistoryCall& c) {
        EXPECT_EQ(c.monitor, "house-a");
        remotes.push_back(c.remote);
    }));
    // Sorted because the four calls share one start time, and the test is about none being lost or
    // doubled, not about their order.
    std::sort(remotes.begin(), remotes.end());
    EXPECT_EQ(remotes, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(HistoryWriter, HandingOverNeverWaitsWhileTheStoreIsLocked) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    {
        // Creates the store and closes it again before the lock is taken, so that the lock is the
        // only thing in the writer's way.
        HistoryStore make;
        ASSERT_TRUE(make.open(path, HistoryStore::Access::Write));
    }
    sqlite3* locker = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until its first statement,
    // and the writer could get in before.
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Said said;
    WriterSettings settings;
    settings.path = path;
    settings.retryAfter = 20ms;
    HistoryWriter writer(settings, said.sink());
    // The slowest hand-over is kept, not the average: a single one blocked for a second would
    // raise the average of 2000 by only half a millisecond.
    auto slowest = 0ns;
    constexpr int kCalls = 2000;
    for (int i = 0; i < kCalls; ++i) {
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(writer.add(callNumber(i)));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
    }
    // The writer waits for the lock for seconds; a hand-over takes microseconds. The bound is
    // loose for a busy machine, far below the store's wait.
    EXPECT_LT(slowest, 200ms);
    // Nothing was written, so the lock held during the whole measurement.
    EXPECT_EQ(writer.written(), 0U);

    ASSERT_EQ(sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(locker);
    ASSERT_TRUE(waitFor([&] { return writer.written() == kCalls; }));
    EXPECT_EQ(countCalls(path), kCalls);
}

TEST(HistoryWriter, AFullQueueLosesCallsAndSaysSoOnce) {
    TempDir dir;
    const std::string folder = dir.write("history", "not a folder");
    Said said;
    WriterSettings settings;
    settings.path = folder + "/LINOVEX.sqlite";
    settings.queueLimit = 5;
    settings.retryAfter = 20ms;
    HistoryWriter writer(settings, said.sink());
    int taken = 0;
    // With no store to write to, no call leaves the queue to make room: of 20 calls the first 5
    // are taken and add() returns false for the other 15.
    for (int i = 0; i < 20; ++i) taken += writer.add(callNumber(i)) ? 1 : 0;
    EXPECT_EQ(taken, 5);
    ASSERT_TRUE(waitFor([&] { return said.countHolding("further calls are lost") == 1; }));
    // This call finds the queue still full and is lost too, but must not bring the message a
    // second time.
    writer.add(callNumber(99));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(said.countHolding("further calls are lost"), 1U);
}

TEST(HistoryWriter, CallsOlderThanTheKeptDaysGoAtStart) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    {
        HistoryStore store;
        ASSERT_TRUE(store.open(path, HistoryStore::Access::Write));
        // Thirty days before 2026-03-31 is 2026-03-01. The first call is one second older than
        // that day and goes; the second, at its very first second, stays, as does the third.
        for (const char* start : {"2026-02-28T23:59:59", "2026-03-01T00:00:00", "2026-03-31T09:00:00"}) {
            HistoryCall c = callNumber(1);
            c.start = start;
            ASSERT_EQ(store.insert(c), InsertResult::Added);
        }
    }
    Said said;
    WriterSettings settings;
    settings.path = path;
    settings.keepDays = 30;
    // A fixed day keeps the result independent of the machine's clock.
    settings.today = [] { return std::string("2026-03-31"); };
    HistoryWriter writer(settings, said.sink());
    EXPECT_TRUE(waitFor([&] { return countCalls(path) == 2; }));
    EXPECT_TRUE(said.lines().empty());
}

// A monitor killed after the call log got a call's line but before the store got its row: the
// next start adds what the log has and the store lacks, and only that.
TEST(HistoryWriter, AtStartTheStoreCatchesUpWithTheCallLog) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    const std::string kept = "05.03.2026,14:07:09,01:05,1,<,4711,0301234567";
    const std::string log = dir.write("LINOVEX.TXT", kept + "\r\n05.03.2026,15:00:00,00:00,1,<,4711,0309999\r\n");
    {
        HistoryStore store;
        ASSERT_TRUE(store.open(path, HistoryStore::Access::Write));
        HistoryCall live = callNumber(1);
        // Seven seconds earlier than the time in the log line, so the two can be matched by
        // logLine but not by comparing times.
        live.start = "2026-03-05T14:07:02";
        live.logLine = kept;
        // The log line does not hold this text, so it would be missing if the row were replaced by
        // one made from the log.
        live.cause = "3490 aufgelegt";
        ASSERT_EQ(store.insert(live), InsertResult::Added);
    }
    Said said;
    WriterSettings settings;
    settings.path = path;
    settings.callLog = log;
    {
        HistoryWriter writer(settings, said.sink());
        ASSERT_TRUE(waitFor([&] { return said.countHolding("took 1 calls from the call log") == 1; })) << said.lines().size();
    }
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Read));
    std::vector<HistoryCall> calls;
    ASSERT_TRUE(store.select({}, [&](const HistoryCall& c) { calls.push_back(c); }));
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].cause, "3490 aufgelegt");  // the row the monitor wrote stays as it was
    EXPECT_EQ(calls[1].remote, "0309999");
}

}  // namespace
}  // namespace linovex::history
