// The store on real SQLite files: the schema and its file, a migration from version 1, values
// that look like SQL, the filters, the counts kept per hour, and the refusal of damaged or
// newer files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "history/history_store.h"
#include "temp_dir.h"

namespace linovex::history {
namespace {

using testing::TempDir;

// A second connection of the test's own, to look at the file as another program would.
std::string queryText(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        if (text != nullptr) out = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

bool execute(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

HistoryCall call(std::string start, bool incoming, std::string own, std::string remote, std::int64_t seconds) {
    HistoryCall c;
    c.start = std::move(start);
    c.incoming = incoming;
    c.own = std::move(own);
    c.remote = std::move(remote);
    c.seconds = seconds;
    if (seconds > 0) c.connect = c.start;
    return c;
}

std::vector<HistoryCall> selectAll(HistoryStore& store, const CallFilter& filter = {}) {
    std::vector<HistoryCall> calls;
    EXPECT_TRUE(store.select(filter, [&](const HistoryCall& c) { calls.push_back(c); })) << store.error();
    return calls;
}

TEST(HistoryStore, ANewStoreIsPrivateInWalModeAtTheLatestVersion) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write)) << store.error();
    EXPECT_EQ(store.schemaVersion(), kSchemaVersion);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText(path, "SELECT version FROM schema_version"), std::to_string(kSchemaVersion));
}

TEST(HistoryStore, EveryFieldComesBackAsStored) {
    TempDir dir;
    HistoryStore store;
    ASSERT_TRUE(store.open(dir.file("h.sqlite"), HistoryStore::Access::Write));
    HistoryCall c = call("2026-03-01T10:00:05", true, "4711", "0301234", 75);
    c.utcOffsetMinutes = 60;
    c.connect = "2026-03-01T10:00:12";
    c.end = "2026-03-01T10:01:27";
    c.ringSeconds = 7;
    c.controller = 2;
    c.bChannel = 1;
    c.redirect = "555";
    c.name = "Müller, Hans";
    c.serviceCode = 1;
    c.service = "Sprache";
    c.causeValue = 16;
    c.causeLocation = 2;
    c.cause = "3490 aufgelegt";
    c.clearedBy = "remote";
    c.aocUnits = 3;
    c.premium = true;
    c.inLog = true;
    c.logLine = "01.03.2026,10:00:12,01:15,1,<,2-4711,0301234,Müller, Hans";
    ASSERT_EQ(store.insert(c), InsertResult::Added) << store.error();
    const auto calls = selectAll(store);
    ASSERT_EQ(calls.size(), 1U);
    c.id = calls[0].id;
    EXPECT_EQ(calls[0], c);
}

// Numbers and names come from the line and can hold anything; they reach SQL only as values.
TEST(HistoryStore, TextsThatLookLikeSqlAreStoredAsText) {
    TempDir dir;
    const std::string path = dir.file("h.sqlite");
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write));
    const std::string hostile = "'); DROP TABLE calls;--";
    HistoryCall c = call("2026-03-01T10:00:00", true, "4711", hostile, 0);
    c.name = "\"; DELETE FROM calls; --";
    c.logLine = hostile;
    ASSERT_EQ(store.insert(c), InsertResult::Added) << store.error();
    ASSERT_EQ(store.insert(call("2026-03-01T11:00:00", false, hostile, "1", 0)), InsertResult::Added);

    CallFilter byNumber;
    byNumber.number = hostile;
    auto calls = selectAll(store, byNumber);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].remote, hostile);
    EXPECT_EQ(calls[0].name, c.name);
    CallFilter byMsn;
    byMsn.msn = hostile;
    EXPECT_EQ(selectAll(store, byMsn).size(), 1U);
    EXPECT_EQ(queryText(path, "SELECT count(*) FROM calls"), "2");
}

TEST(HistoryStore, AVersionOneStoreIsMigratedWithItsCalls) {
    TempDir dir;
    const std::string path = dir.file("old.sqlite");
    // Version 1 as the first program wrote it: no redirect, no charge units, no log-line key.
    ASSERT_TRUE(execute(path,
                        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                        "INSERT INTO schema_version VALUES (1);"
                        "CREATE TABLE calls (id INTEGER PRIMARY KEY, start_local TEXT NOT NULL,"
                        " utc_offset INTEGER NOT NULL DEFAULT 0, connect_local TEXT, end_local TEXT,"
                        " ring_seconds INTEGER, seconds INTEGER NOT NULL DEFAULT 0, incoming INTEGER NOT NULL,"
                        " controller INTEGER NOT NULL DEFAULT 0, b_channel INTEGER NOT NULL DEFAULT 0,"
                        " own TEXT NOT NULL DEFAULT '', remote TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '',"
                        " service_code INTEGER, service TEXT NOT NULL DEFAULT '', cause_value INTEGER,"
                        " cause_location INTEGER, cause TEXT NOT NULL DEFAULT '', cleared_by TEXT NOT NULL DEFAULT '',"
                        " premium INTEGER NOT NULL DEFAULT 0, in_log INTEGER NOT NULL DEFAULT 0, log_line TEXT);"
                        "CREATE INDEX calls_start ON calls (start_local);"
                        "INSERT INTO calls (start_local, seconds, incoming, own, remote, log_line)"
                        " VALUES ('2025-12-24T18:00:00', 42, 1, '4711', '0815', 'line one');"));
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write)) << store.error();
    EXPECT_EQ(store.schemaVersion(), kSchemaVersion);
    const auto calls = selectAll(store);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].remote, "0815");
    EXPECT_EQ(calls[0].seconds, 42);
    EXPECT_EQ(calls[0].redirect, "");
    EXPECT_FALSE(calls[0].aocUnits);
    // Version 2's key: the same log line again adds nothing.
    HistoryCall again = call("2025-12-24T18:00:00", true, "4711", "0815", 42);
    again.logLine = "line one";
    EXPECT_EQ(store.insert(again), InsertResult::AlreadyThere);
    // Version 3 counted the calls it found per hour.
    EXPECT_EQ(queryText(path, "SELECT hour || ' ' || calls || ' ' || incoming || ' ' || missed || ' ' || seconds"
                              " FROM call_hours"),
              "2025-12-24T18 1 1 0 42");
}

TEST(HistoryStore, DamagedNewerAndIrregularFilesAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        const char* errorHolds;
    };
    const std::string garbage = dir.write("garbage.sqlite", std::string(4096, 'x'));
    const std::string newer = dir.file("newer.sqlite");
    ASSERT_TRUE(execute(newer, "CREATE TABLE schema_version (version INTEGER NOT NULL);"
                               "INSERT INTO schema_version VALUES (99);"));
    ::mkdir(dir.file("folder.sqlite").c_str(), 0700);
    const std::vector<Case> cases = {
        {"not a database", garbage, "not a database"},
        {"newer schema", newer, "newer than this program"},
        {"a folder", dir.file("folder.sqlite"), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        EXPECT_FALSE(store.open(c.path, HistoryStore::Access::Write));
        EXPECT_NE(store.error().find(c.errorHolds), std::string::npos) << store.error();
        EXPECT_FALSE(store.isOpen());
    }
}

TEST(HistoryStore, FiltersSelectTheCallsTheyName) {
    TempDir dir;
    HistoryStore store;
    ASSERT_TRUE(store.open(dir.file("h.sqlite"), HistoryStore::Access::Write));
    std::vector<HistoryCall> calls = {
        call("2026-01-01T08:00:00", true, "4711", "030123", 0),    // missed, no name
        call("2026-01-01T09:00:00", true, "4712", "030999", 60),   // answered
        call("2026-01-02T10:00:00", false, "4711", "0171555", 5),  // outgoing
        call("2026-01-03T11:00:00", false, "4711", "[0]12", 0),    // a bracket in the number
    };
    calls[1].name = "Anna";
    for (const auto& c : calls) ASSERT_EQ(store.insert(c), InsertResult::Added);

    struct Case {
        const char* name;
        CallFilter filter;
        std::vector<std::string> remotes;
    };
    auto with = [](auto set) {
        CallFilter f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"all", {}, {"030123", "030999", "0171555", "[0]12"}},
        {"from", with([](CallFilter& f) { f.from = "2026-01-02T00:00:00"; }), {"0171555", "[0]12"}},
        {"to is exclusive", with([](CallFilter& f) { f.to = "2026-01-01T09:00:00"; }), {"030123"}},
        {"msn", with([](CallFilter& f) { f.msn = "4712"; }), {"030999"}},
        {"star", with([](CallFilter& f) { f.number = "030*"; }), {"030123", "030999"}},
        {"question marks", with([](CallFilter& f) { f.number = "030??3"; }), {"030123"}},
        {"a bracket is itself", with([](CallFilter& f) { f.number = "[0]*"; }), {"[0]12"}},
        {"in", with([](CallFilter& f) { f.incomingOnly = true; }), {"030123", "030999"}},
        {"out", with([](CallFilter& f) { f.outgoingOnly = true; }), {"0171555", "[0]12"}},
        {"missed", with([](CallFilter& f) { f.missedOnly = true; }), {"030123"}},
        {"unknown", with([](CallFilter& f) { f.unknownOnly = true; }), {"030123", "0171555", "[0]12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> remotes;
        for (const auto& found : selectAll(store, c.filter)) remotes.push_back(found.remote);
        EXPECT_EQ(remotes, c.remotes);
    }
}

std::vector<CallCounts> countsOf(HistoryStore& store, CountKey key, const CallFilter& filter = {}) {
    std::vector<CallCounts> rows;
    EXPECT_TRUE(store.countBy(filter, key, [&](const CallCounts& r) { rows.push_back(r); })) << store.error();
    return rows;
}

CallCounts counts(std::string key, std::int64_t calls, std::int64_t incoming, std::int64_t missed,
                  std::int64_t seconds) {
    return {std::move(key), calls, incoming, calls - incoming, missed, seconds};
}

TEST(HistoryStore, TheCountsPerHourFollowTheCallsAsTheyComeAndGo) {
    TempDir dir;
    const std::string path = dir.file("h.sqlite");
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write));
    std::size_t added = 0;
    std::size_t already = 0;
    ASSERT_TRUE(store.insertAll({call("2026-01-01T08:10:00", true, "4711", "030123", 0),    // missed
                                 call("2026-01-01T08:50:00", true, "4712", "030999", 60),
                                 call("2026-01-01T09:00:00", false, "4711", "0171555", 5),
                                 call("2026-01-02T08:00:00", false, "4711", "0171555", 7)},
                                added, already));
    ASSERT_EQ(store.insert(call("2026-01-03T23:59:59", true, "4711", "030123", 0)), InsertResult::Added);
    EXPECT_EQ(countsOf(store, CountKey::Day),
              (std::vector<CallCounts>{counts("2026-01-01", 3, 2, 1, 65), counts("2026-01-02", 1, 0, 0, 7),
                                       counts("2026-01-03", 1, 1, 1, 0)}));
    EXPECT_EQ(countsOf(store, CountKey::Hour),
              (std::vector<CallCounts>{counts("08", 3, 2, 1, 67), counts("09", 1, 0, 0, 5),
                                       counts("23", 1, 1, 1, 0)}));
    CallFilter secondDay;
    secondDay.from = "2026-01-02T00:00:00";
    secondDay.to = "2026-01-04T00:00:00";
    EXPECT_EQ(countsOf(store, CountKey::Day, secondDay),
              (std::vector<CallCounts>{counts("2026-01-02", 1, 0, 0, 7), counts("2026-01-03", 1, 1, 1, 0)}));

    // Gone, moved and answered calls leave the counts as counting the calls gives them.
    EXPECT_EQ(store.deleteBefore("2026-01-01T09:00:00"), 2);
    ASSERT_TRUE(execute(path, "UPDATE calls SET start_local = '2026-01-02T08:30:00' WHERE start_local LIKE '2026-01-01%';"
                              "UPDATE calls SET connect_local = start_local, seconds = 3 WHERE remote = '030123'"));
    const std::vector<CallCounts> expected = {counts("2026-01-02", 2, 0, 0, 12), counts("2026-01-03", 1, 1, 0, 3)};
    EXPECT_EQ(countsOf(store, CountKey::Day), expected);
    CallFilter notWholeHours;  // counted from the calls themselves
    notWholeHours.from = "2026-01-01T00:00:01";
    EXPECT_EQ(countsOf(store, CountKey::Day, notWholeHours), expected);
    // An hour without calls keeps no row.
    EXPECT_EQ(queryText(path, "SELECT group_concat(hour) FROM call_hours"), "2026-01-02T08,2026-01-03T23");

    // The other keys: most calls first, equal ones by key.
    EXPECT_EQ(countsOf(store, CountKey::Remote),
              (std::vector<CallCounts>{counts("0171555", 2, 0, 0, 12), counts("030123", 1, 1, 0, 3)}));
    CallFilter in;
    in.incomingOnly = true;
    EXPECT_EQ(countsOf(store, CountKey::Own, in), (std::vector<CallCounts>{counts("4711", 1, 1, 0, 3)}));
}

TEST(HistoryStore, DeleteBeforeRemovesOnlyOlderCalls) {
    TempDir dir;
    HistoryStore store;
    ASSERT_TRUE(store.open(dir.file("h.sqlite"), HistoryStore::Access::Write));
    ASSERT_EQ(store.insert(call("2026-01-01T23:59:59", true, "1", "2", 0)), InsertResult::Added);
    ASSERT_EQ(store.insert(call("2026-01-02T00:00:00", true, "1", "3", 0)), InsertResult::Added);
    EXPECT_EQ(store.deleteBefore("2026-01-02T00:00:00"), 1);
    const auto calls = selectAll(store);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].remote, "3");
}

}  // namespace
}  // namespace linovex::history
