// The store on real SQLite files and on a real PostgreSQL server: what the two back ends do
// alike (every field back, values that look like SQL, the filters, the summaries' counts, two
// monitors' identical calls, a selection while calls are added, a newer schema refused) runs
// against both, as does a store from before the numbers as people read them; a file's own
// matters (its mode and WAL, the migration from versions 1, 2 and 3,
// the counts it keeps per hour, damaged files) and a server's (monitors making the tables at
// once, a URL's password never shown) besides.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "history/pg_db.h"
#include "pg_server.h"
#include "temp_dir.h"

namespace linovex::history {
namespace {

using testing::PgServer;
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

// kDropNumbers: a store back to before the numbers as people read them (and the seen marks
// that came after them; a file's search index besides: kDropSearch first).
constexpr std::string_view kDropSearch =
    "DROP TRIGGER calls_searched; DROP TRIGGER calls_unsearched; DROP TRIGGER calls_researched;"
    "DROP TABLE call_search;";
constexpr std::string_view kDropNumbers =
    "DROP TABLE seen_marks; ALTER TABLE calls DROP COLUMN remote_e164; ALTER TABLE calls DROP COLUMN place;"
    "ALTER TABLE calls DROP COLUMN number_type;";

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

std::vector<CallCounts> countsOf(HistoryStore& store, CountKey key, const CallFilter& filter = {}) {
    std::vector<CallCounts> rows;
    EXPECT_TRUE(store.countBy(filter, key, [&](const CallCounts& r) { rows.push_back(r); })) << store.error();
    return rows;
}

CallCounts counts(std::string key, std::int64_t calls, std::int64_t incoming, std::int64_t missed,
                  std::int64_t seconds) {
    return {std::move(key), calls, incoming, calls - incoming, missed, seconds};
}

TEST(HistoryStore, ANewStoreIsPrivateInWalModeAtTheLatestVersion) {
    TempDir dir;
    const std::string path = dir.file("LINOVEX.sqlite");
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write)) << store.error();
    EXPECT_EQ(store.schemaVersion(), kFileSchemaVersion);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText(path, "SELECT version FROM schema_version"), std::to_string(kFileSchemaVersion));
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
    EXPECT_EQ(store.schemaVersion(), kFileSchemaVersion);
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
    // Version 4 counted the calls it found per hour.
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

// A version 2 file (before the monitor column): its calls become the opening monitor's, and
// the log-line key counts per monitor from then on.
TEST(HistoryStore, AVersionTwoStoreGivesItsCallsToItsMonitor) {
    TempDir dir;
    const std::string path = dir.file("v2.sqlite");
    {
        HistoryStore make;
        ASSERT_TRUE(make.open(path, HistoryStore::Access::Write));
    }
    // Back to version 2 as that program left it.
    ASSERT_TRUE(execute(path,
                        "DROP TRIGGER calls_counted; DROP TRIGGER calls_uncounted; DROP TRIGGER calls_recounted;"
                        "DROP TABLE call_hours;" + std::string(kDropSearch) + std::string(kDropNumbers) +
                        "DROP INDEX calls_monitor_log_line; ALTER TABLE calls DROP COLUMN monitor;"
                        "CREATE UNIQUE INDEX calls_log_line ON calls (log_line); UPDATE schema_version SET version = 2;"
                        "INSERT INTO calls (start_local, incoming, remote, log_line)"
                        " VALUES ('2026-01-05T10:00:00', 1, '0815', 'line one');"));
    HistoryStore store;
    StoreOptions options;
    options.monitor = "office:/var/lib/linovex";
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write, options)) << store.error();
    EXPECT_EQ(store.schemaVersion(), kFileSchemaVersion);
    const auto calls = selectAll(store);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].monitor, "office:/var/lib/linovex");
    HistoryCall again = call("2026-01-05T10:00:00", true, "", "0815", 0);
    again.logLine = "line one";
    again.monitor = "office:/var/lib/linovex";
    EXPECT_EQ(store.insert(again), InsertResult::AlreadyThere);
    again.monitor = "lab:/var/lib/linovex";
    EXPECT_EQ(store.insert(again), InsertResult::Added);
}

// A version 3 file (before the counts per hour): a report reads it as it is, counting the
// calls; a monitor's opening counts them per hour, and the counts follow from then on.
TEST(HistoryStore, AVersionThreeStoreIsReadAsItIsAndGetsItsCountsPerHour) {
    TempDir dir;
    const std::string path = dir.file("v3.sqlite");
    {
        HistoryStore make;
        ASSERT_TRUE(make.open(path, HistoryStore::Access::Write));
        ASSERT_EQ(make.insert(call("2026-01-05T10:00:00", true, "4711", "0815", 0)), InsertResult::Added);
        ASSERT_EQ(make.insert(call("2026-01-05T10:30:00", false, "4711", "0816", 30)), InsertResult::Added);
    }
    ASSERT_TRUE(execute(path, "DROP TRIGGER calls_counted; DROP TRIGGER calls_uncounted; DROP TRIGGER calls_recounted;"
                              "DROP TABLE call_hours; UPDATE schema_version SET version = 3;" +
                                  std::string(kDropSearch) + std::string(kDropNumbers)));
    const std::vector<CallCounts> expected = {counts("2026-01-05", 2, 1, 1, 30)};
    {
        HistoryStore reader;
        ASSERT_TRUE(reader.open(path, HistoryStore::Access::Read)) << reader.error();
        EXPECT_EQ(reader.schemaVersion(), 3);
        EXPECT_EQ(countsOf(reader, CountKey::Day), expected);
    }
    HistoryStore store;
    ASSERT_TRUE(store.open(path, HistoryStore::Access::Write)) << store.error();
    EXPECT_EQ(store.schemaVersion(), kFileSchemaVersion);
    EXPECT_EQ(queryText(path, "SELECT hour || ' ' || calls || ' ' || incoming || ' ' || missed || ' ' || seconds"
                              " FROM call_hours"),
              "2026-01-05T10 2 1 1 30");
    ASSERT_EQ(store.insert(call("2026-01-05T10:45:00", true, "4711", "0817", 5)), InsertResult::Added);
    EXPECT_EQ(countsOf(store, CountKey::Day), (std::vector<CallCounts>{counts("2026-01-05", 3, 2, 1, 35)}));
}

// The same tests on both back ends: a file, and a server of the test's own.
enum class Backend { File, Server };

class BothStores : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::File) return;
        server_ = std::make_unique<PgServer>();
        if (!server_->installed()) GTEST_SKIP() << server_->why();
        ASSERT_TRUE(server_->ready()) << server_->why();
    }
    std::string target() const { return server_ ? server_->url() : dir_.file("h.sqlite"); }
    void openStore(HistoryStore& store, HistoryStore::Access access = HistoryStore::Access::Write) {
        ASSERT_TRUE(store.open(target(), access)) << store.error();
    }

    TempDir dir_;
    std::unique_ptr<PgServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Backends, BothStores, ::testing::Values(Backend::File, Backend::Server),
                         [](const ::testing::TestParamInfo<Backend>& p) { return p.param == Backend::File ? "File" : "Server"; });

TEST_P(BothStores, EveryFieldComesBackAsStored) {
    HistoryStore store;
    openStore(store);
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
    c.monitor = "office:/home/anna/.local/share/linovex";
    c.remoteE164 = "+49301234";
    c.place = "Zürich";
    c.numberType = "fixed_line";
    ASSERT_EQ(store.insert(c), InsertResult::Added) << store.error();
    HistoryCall big = call("2026-03-01T11:00:00", false, "", "", 9000000000LL);  // more than 32 bits
    big.utcOffsetMinutes = -570;
    ASSERT_EQ(store.insert(big), InsertResult::Added) << store.error();
    const auto calls = selectAll(store);
    ASSERT_EQ(calls.size(), 2U);
    c.id = calls[0].id;
    EXPECT_EQ(calls[0], c);
    big.id = calls[1].id;
    EXPECT_EQ(calls[1], big);
}

// A store from before the numbers as people read them (a file's version 4, a server's 3): a
// report reads its calls without them (a '+' pattern then matches none); a monitor's opening
// adds them NULL to the calls there, and the new calls keep theirs.
TEST_P(BothStores, AStoreFromBeforeTheNumbersIsReadAndMigrated) {
    const int before = GetParam() == Backend::File ? 4 : 3;
    {
        HistoryStore make;
        openStore(make);
        HistoryCall old = call("2026-01-05T10:00:00", true, "4711", "0301234", 0);
        old.remoteE164 = "+49301234";
        ASSERT_EQ(make.insert(old), InsertResult::Added) << make.error();
        const std::string_view search = GetParam() == Backend::File ? kDropSearch : "";
        ASSERT_TRUE(make.execute(std::string(search) + std::string(kDropNumbers) + "UPDATE schema_version SET version = " +
                                 std::to_string(before)))
            << make.error();
    }
    CallFilter plus;
    plus.number = "+49*";
    {
        HistoryStore reader;
        openStore(reader, HistoryStore::Access::Read);
        EXPECT_EQ(reader.schemaVersion(), before);
        const auto calls = selectAll(reader);
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].remote, "0301234");
        EXPECT_EQ(calls[0].remoteE164 + calls[0].place + calls[0].numberType, "");
        EXPECT_TRUE(selectAll(reader, plus).empty());
    }
    HistoryStore store;
    openStore(store);
    EXPECT_EQ(store.schemaVersion(), GetParam() == Backend::File ? kFileSchemaVersion : kServerSchemaVersion);
    HistoryCall now = call("2026-01-06T10:00:00", true, "4711", "0171555", 0);
    now.remoteE164 = "+49171555";
    now.place = "Deutschland";
    now.numberType = "mobile";
    ASSERT_EQ(store.insert(now), InsertResult::Added) << store.error();
    auto found = selectAll(store, plus);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].numberType, "mobile");
    // The call from before has all three NULL, the new one none.
    ASSERT_TRUE(store.execute("DELETE FROM calls WHERE remote_e164 IS NULL AND place IS NULL AND number_type IS NULL"))
        << store.error();
    found = selectAll(store);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].remote, "0171555");
}

// Numbers and names come from the line and can hold anything; they reach SQL only as values,
// and malformed UTF-8 or a NUL is kept alike by both (a server would refuse it).
TEST_P(BothStores, TextsThatLookLikeSqlAreStoredAsText) {
    HistoryStore store;
    openStore(store);
    const std::string hostile = "'); DROP TABLE calls;-- $1 ?2 %_\\";
    HistoryCall c = call("2026-03-01T10:00:00", true, "4711", hostile, 0);
    c.name = std::string("\"; DELETE FROM calls; --\xff\xc0\x80", 27) + std::string(1, '\0') + "end";
    c.logLine = hostile;
    ASSERT_EQ(store.insert(c), InsertResult::Added) << store.error();
    ASSERT_EQ(store.insert(call("2026-03-01T11:00:00", false, hostile, "1", 0)), InsertResult::Added);

    CallFilter byNumber;
    byNumber.number = hostile;
    auto calls = selectAll(store, byNumber);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].remote, hostile);
    EXPECT_EQ(calls[0].name, "\"; DELETE FROM calls; --\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "end");
    CallFilter byMsn;
    byMsn.msn = hostile;
    EXPECT_EQ(selectAll(store, byMsn).size(), 1U);
    EXPECT_EQ(selectAll(store).size(), 2U);
}

TEST_P(BothStores, FiltersSelectTheCallsTheyName) {
    HistoryStore store;
    openStore(store);
    std::vector<HistoryCall> calls = {
        call("2026-01-01T08:00:00", true, "4711", "030123", 0),    // missed, no name
        call("2026-01-01T09:00:00", true, "4712", "030999", 60),   // answered
        call("2026-01-02T10:00:00", false, "4711", "0171555", 5),  // outgoing
        call("2026-01-03T11:00:00", false, "4711", "[0]12", 0),    // a bracket in the number
        call("2026-01-04T12:00:00", false, "4711", "0%_\\9", 0),   // what LIKE would take as a pattern
    };
    calls[1].name = "Anna";
    calls[4].monitor = "lab";
    calls[0].remoteE164 = "+4930123";
    calls[1].remoteE164 = "+4930999";
    calls[2].remoteE164 = "+49171555";
    for (const auto& c : calls) ASSERT_EQ(store.insert(c), InsertResult::Added) << store.error();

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
        {"all", {}, {"030123", "030999", "0171555", "[0]12", "0%_\\9"}},
        {"from", with([](CallFilter& f) { f.from = "2026-01-02T00:00:00"; }), {"0171555", "[0]12", "0%_\\9"}},
        {"to is exclusive", with([](CallFilter& f) { f.to = "2026-01-01T09:00:00"; }), {"030123"}},
        {"msn", with([](CallFilter& f) { f.msn = "4712"; }), {"030999"}},
        {"star", with([](CallFilter& f) { f.number = "030*"; }), {"030123", "030999"}},
        {"question marks", with([](CallFilter& f) { f.number = "030??3"; }), {"030123"}},
        {"a bracket is itself", with([](CallFilter& f) { f.number = "[0]*"; }), {"[0]12"}},
        {"percent, underscore, backslash are themselves", with([](CallFilter& f) { f.number = "0%_\\?"; }), {"0%_\\9"}},
        {"a percent is no star", with([](CallFilter& f) { f.number = "03%"; }), {}},
        {"a plus matches the E.164 form", with([](CallFilter& f) { f.number = "+4930*"; }), {"030123", "030999"}},
        {"without a plus, only as dialled", with([](CallFilter& f) { f.number = "4930*"; }), {}},
        {"in", with([](CallFilter& f) { f.incomingOnly = true; }), {"030123", "030999"}},
        {"out", with([](CallFilter& f) { f.outgoingOnly = true; }), {"0171555", "[0]12", "0%_\\9"}},
        {"missed", with([](CallFilter& f) { f.missedOnly = true; }), {"030123"}},
        {"unknown", with([](CallFilter& f) { f.unknownOnly = true; }), {"030123", "0171555", "[0]12", "0%_\\9"}},
        {"monitor", with([](CallFilter& f) { f.monitor = "lab"; }), {"0%_\\9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> remotes;
        for (const auto& found : selectAll(store, c.filter)) remotes.push_back(found.remote);
        EXPECT_EQ(remotes, c.remotes);
    }
}

// A list's pages: every order of every column, with the calls equal in it told apart by their
// row numbers, so pages never overlap or leave a call out; rowOf finds each call where the
// pages have it; the search holds numbers in both forms and names, any case, '%' and '_' as
// themselves.
TEST_P(BothStores, PagesComeInTheOrderAskedAndTheSearchTakesWhatIsTyped) {
    HistoryStore store;
    openStore(store);
    std::vector<HistoryCall> calls = {
        call("2026-01-01T08:00:00", true, "4711", "030123", 0),     // missed
        call("2026-01-01T09:00:00", true, "4712", "030999", 60),    // answered
        call("2026-01-02T10:00:00", false, "4711", "0171555", 5),   // answered
        call("2026-01-02T10:00:00", false, "4711", "0171555", 0),   // busy, same start and number
        call("2026-01-03T11:00:00", false, "4712", "089_1%", 0),    // no answer, another cause
    };
    calls[1].name = "Anna Schmidt";
    calls[2].name = "Büro <b>Nord</b>";
    calls[3].causeValue = 17;
    calls[4].causeValue = 16;
    calls[4].cause = "normal";
    calls[4].name = "Dr. \"Doc\" Who";
    calls[0].remoteE164 = "+4930123";
    calls[1].remoteE164 = "+4930999";
    std::vector<std::int64_t> ids;
    std::size_t added = 0;
    std::size_t already = 0;
    ASSERT_TRUE(store.insertAll(calls, added, already, &ids)) << store.error();
    ASSERT_EQ(ids.size(), calls.size());
    ASSERT_EQ(store.newestId(), ids.back());

    auto page = [&](const CallFilter& filter, CallOrder order, std::int64_t offset, std::int64_t limit) {
        std::vector<std::int64_t> found;
        EXPECT_TRUE(store.selectPage(filter, order, offset, limit, [&](const HistoryCall& c) { found.push_back(c.id); }))
            << store.error();
        return found;
    };
    auto idsOf = [&](std::initializer_list<int> rows) {
        std::vector<std::int64_t> out;
        for (const int i : rows) out.push_back(ids[static_cast<std::size_t>(i)]);
        return out;
    };
    struct OrderCase {
        CallColumn column;
        bool descending;
        std::vector<std::int64_t> expected;
    };
    const std::vector<OrderCase> orders = {
        {CallColumn::Start, true, idsOf({4, 3, 2, 1, 0})},
        {CallColumn::Start, false, idsOf({0, 1, 2, 3, 4})},
        {CallColumn::Direction, false, idsOf({2, 3, 4, 0, 1})},
        {CallColumn::Own, true, idsOf({4, 1, 3, 2, 0})},
        {CallColumn::Remote, false, idsOf({2, 3, 0, 1, 4})},
        {CallColumn::Name, false, idsOf({0, 3, 1, 2, 4})},
        {CallColumn::Duration, true, idsOf({1, 2, 4, 3, 0})},
        // Answered, missed, busy, then the others by their cause.
        {CallColumn::Result, false, idsOf({1, 2, 0, 3, 4})},
    };
    for (const OrderCase& c : orders) {
        SCOPED_TRACE(static_cast<int>(c.column) * 2 + (c.descending ? 1 : 0));
        const CallOrder order{c.column, c.descending};
        EXPECT_EQ(page({}, order, 0, 10), c.expected);
        std::vector<std::int64_t> paged;
        for (std::int64_t offset = 0; offset < 6; offset += 2) {
            for (const auto id : page({}, order, offset, 2)) paged.push_back(id);
        }
        EXPECT_EQ(paged, c.expected);
        for (std::size_t row = 0; row < c.expected.size(); ++row) {
            EXPECT_EQ(store.rowOf({}, order, c.expected[row]), static_cast<std::int64_t>(row));
        }
    }

    struct SearchCase {
        const char* text;
        std::vector<std::int64_t> expected;  // newest first
    };
    const std::vector<SearchCase> searches = {
        {"0301", idsOf({0})},
        {"+49309", idsOf({1})},
        {"4930", idsOf({1, 0})},
        {"anna", idsOf({1})},
        {"SCHMIDT", idsOf({1})},
        {"<b>", idsOf({2})},
        {"_1%", idsOf({4})},
        {"%", idsOf({4})},
        {"0_1", {}},
        {"<b", idsOf({2})},  // shorter than the index's three characters
        {"\"Doc\"", idsOf({4})},
        {"nobody", {}},
    };
    for (const SearchCase& c : searches) {
        SCOPED_TRACE(c.text);
        CallFilter filter;
        filter.text = c.text;
        EXPECT_EQ(page(filter, {}, 0, 10), c.expected);
        EXPECT_EQ(store.countCalls(filter), static_cast<std::int64_t>(c.expected.size()));
    }
    CallFilter outgoing;
    outgoing.outgoingOnly = true;
    EXPECT_EQ(store.countCalls(outgoing), 3);
    EXPECT_EQ(store.rowOf(outgoing, {}, ids[2]), 2);
    EXPECT_FALSE(store.rowOf(outgoing, {}, ids[0]));  // not taken by the filter
    // The search follows calls that go.
    ASSERT_EQ(store.deleteBefore("2026-01-02T00:00:00"), 2);
    CallFilter anna;
    anna.text = "anna";
    EXPECT_EQ(store.countCalls(anna), 0);
    anna.outgoingOnly = true;
    anna.text = "0171";
    EXPECT_EQ(page(anna, {}, 0, 10), idsOf({3, 2}));
}

// A text many calls hold is found by looking at each call in the order of time rather than
// through the index: the same calls either way.
TEST_P(BothStores, AFrequentTextFindsTheSameCallsAsARareOne) {
    HistoryStore store;
    openStore(store);
    std::vector<HistoryCall> calls;
    for (int i = 0; i < 2100; ++i) {
        HistoryCall c = call("2026-02-01T08:00:00", true, "4711", "0301" + std::to_string(1000 + i), 0);
        c.name = i % 7 == 0 ? "Annabell" : "Bernd";
        calls.push_back(c);
    }
    calls[5].name = "JOHANNA";
    std::size_t added = 0;
    std::size_t already = 0;
    ASSERT_TRUE(store.insertAll(calls, added, already)) << store.error();
    struct Case {
        const char* text;
        std::int64_t count;
        std::vector<std::string> firstRemotes;  // newest first
    };
    const std::vector<Case> cases = {
        {"0301", 2100, {"03013099", "03013098", "03013097"}},  // every call: frequent
        {"ANNA", 301, {"03013093", "03013086", "03013079"}},   // one in seven and JOHANNA
        {"JOHAN", 1, {"03011005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CallFilter filter;
        filter.text = c.text;
        EXPECT_EQ(store.countCalls(filter), c.count);
        std::vector<std::string> remotes;
        ASSERT_TRUE(store.selectPage(filter, {}, 0, 3, [&](const HistoryCall& found) { remotes.push_back(found.remote); }));
        EXPECT_EQ(remotes, c.firstRemotes);
        std::int64_t paged = 0;
        for (std::int64_t offset = 0; offset < 2200; offset += 500) {
            ASSERT_TRUE(store.selectPage(filter, {}, offset, 500, [&](const HistoryCall&) { ++paged; }));
        }
        EXPECT_EQ(paged, c.count);
    }
}

// The missed calls count until a list has shown them; the mark is in the store, per monitor
// name, and never goes back.
TEST_P(BothStores, MissedCallsCountUntilSeenAndTheMarkOutlivesTheConnection) {
    std::int64_t lastId = 0;
    {
        HistoryStore store;
        openStore(store);
        EXPECT_EQ(store.unseenMissed(""), 0);
        EXPECT_EQ(store.newestId(), 0);
        HistoryCall lab = call("2026-01-01T08:00:00", true, "4711", "030123", 0);
        lab.monitor = "lab";
        ASSERT_EQ(store.insert(lab), InsertResult::Added);
        ASSERT_EQ(store.insert(call("2026-01-01T09:00:00", true, "4711", "030124", 0)), InsertResult::Added);
        ASSERT_EQ(store.insert(call("2026-01-01T10:00:00", true, "4711", "030125", 30)), InsertResult::Added);
        ASSERT_EQ(store.insert(call("2026-01-01T11:00:00", false, "4711", "030126", 0)), InsertResult::Added);
        EXPECT_EQ(store.unseenMissed(""), 2);
        EXPECT_EQ(store.unseenMissed("lab"), 1);
        lastId = *store.newestId();
        ASSERT_TRUE(store.markMissedSeen("", lastId)) << store.error();
        EXPECT_EQ(store.unseenMissed(""), 0);
        EXPECT_EQ(store.unseenMissed("lab"), 1);  // a mark of its own
        ASSERT_TRUE(store.markMissedSeen("", lastId - 3)) << store.error();  // never back
        EXPECT_EQ(store.unseenMissed(""), 0);
        ASSERT_EQ(store.insert(call("2026-01-01T12:00:00", true, "4711", "030127", 0)), InsertResult::Added);
    }
    HistoryStore reader;
    openStore(reader, HistoryStore::Access::Read);
    EXPECT_EQ(reader.unseenMissed(""), 1);
    EXPECT_FALSE(reader.markMissedSeen("", lastId + 1));
}

TEST_P(BothStores, SummariesCountTheCallsAsTheyComeAndGo) {
    HistoryStore store;
    openStore(store);
    std::size_t added = 0;
    std::size_t already = 0;
    ASSERT_TRUE(store.insertAll({call("2026-01-01T08:10:00", true, "4711", "030123", 0),    // missed
                                 call("2026-01-01T08:50:00", true, "4712", "030999", 60),
                                 call("2026-01-01T09:00:00", false, "4711", "0171555", 5),
                                 call("2026-01-02T08:00:00", false, "4711", "0171555", 7)},
                                added, already))
        << store.error();
    HistoryCall lab = call("2026-01-03T23:59:59", true, "4711", "030123", 0);
    lab.monitor = "lab";
    ASSERT_EQ(store.insert(lab), InsertResult::Added);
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
    // One monitor's summary leaves the others' calls out, though the counts per hour hold them.
    CallFilter ofLab;
    ofLab.monitor = "lab";
    EXPECT_EQ(countsOf(store, CountKey::Day, ofLab), (std::vector<CallCounts>{counts("2026-01-03", 1, 1, 1, 0)}));
    EXPECT_EQ(countsOf(store, CountKey::Monitor),
              (std::vector<CallCounts>{counts("", 4, 2, 1, 72), counts("lab", 1, 1, 1, 0)}));

    // Gone, moved and answered calls leave the counts as counting the calls gives them.
    EXPECT_EQ(store.deleteBefore("2026-01-01T09:00:00"), 2);
    ASSERT_TRUE(store.execute("UPDATE calls SET start_local = '2026-01-02T08:30:00' WHERE start_local LIKE '2026-01-01%';"
                              "UPDATE calls SET connect_local = start_local, seconds = 3 WHERE remote = '030123'"))
        << store.error();
    const std::vector<CallCounts> expected = {counts("2026-01-02", 2, 0, 0, 12), counts("2026-01-03", 1, 1, 0, 3)};
    EXPECT_EQ(countsOf(store, CountKey::Day), expected);
    CallFilter notWholeHours;  // counted from the calls themselves
    notWholeHours.from = "2026-01-01T00:00:01";
    EXPECT_EQ(countsOf(store, CountKey::Day, notWholeHours), expected);
    // An hour without calls keeps no row.
    if (GetParam() == Backend::File) {
        EXPECT_EQ(queryText(target(), "SELECT group_concat(hour) FROM call_hours"), "2026-01-02T08,2026-01-03T23");
    }

    // The other keys: most calls first, equal ones by key.
    EXPECT_EQ(countsOf(store, CountKey::Remote),
              (std::vector<CallCounts>{counts("0171555", 2, 0, 0, 12), counts("030123", 1, 1, 0, 3)}));
    CallFilter in;
    in.incomingOnly = true;
    EXPECT_EQ(countsOf(store, CountKey::Own, in), (std::vector<CallCounts>{counts("4711", 1, 1, 0, 3)}));
}

// Two monitors of a site log the same line (the same number at the same second): both calls
// are kept; each monitor's own line again is already there; a prune of one monitor's days
// leaves the other's calls.
TEST_P(BothStores, TwoMonitorsIdenticalCallsAreBothKept) {
    HistoryStore store;
    openStore(store);
    HistoryCall c = call("2026-02-02T09:00:00", true, "4711", "0301234", 0);
    c.logLine = "02.02.2026,09:00:00,00:00,1,<,4711,0301234";
    std::vector<HistoryCall> both = {c, c};
    both[0].monitor = "house-a";
    both[1].monitor = "house-b";
    std::size_t added = 0;
    std::size_t already = 0;
    ASSERT_TRUE(store.insertAll(both, added, already)) << store.error();
    EXPECT_EQ(added, 2U);
    ASSERT_TRUE(store.insertAll(both, added, already)) << store.error();
    EXPECT_EQ(added, 0U);
    EXPECT_EQ(already, 2U);
    EXPECT_EQ(store.deleteBefore("2026-03-01T00:00:00", std::string("house-a")), 1);
    const auto kept = selectAll(store);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].monitor, "house-b");
    EXPECT_EQ(store.deleteBefore("2026-02-02T09:00:00"), 0);  // before: exclusive
    EXPECT_EQ(store.deleteBefore("2026-02-02T09:00:01"), 1);
}

// A report's selection is one picture: calls a monitor adds while the rows come are not in it.
TEST_P(BothStores, ASelectionSeesTheCallsOfItsStart) {
    HistoryStore writer;
    openStore(writer);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(writer.insert(call("2026-04-01T10:00:0" + std::to_string(i), true, "1", "2", 0)), InsertResult::Added);
    }
    HistoryStore reader;
    openStore(reader, HistoryStore::Access::Read);
    std::size_t seen = 0;
    std::size_t added = 0;
    std::size_t already = 0;
    bool wrote = false;
    ASSERT_TRUE(reader.select({}, [&](const HistoryCall&) {
        if (seen++ == 0) {
            std::vector<HistoryCall> more;
            for (int i = 0; i < 50; ++i) more.push_back(call("2026-04-01T09:00:00", true, "1", std::to_string(i), 0));
            wrote = writer.insertAll(more, added, already);
        }
    })) << reader.error();
    EXPECT_TRUE(wrote) << writer.error();
    EXPECT_EQ(seen, 3U);
    EXPECT_EQ(selectAll(reader).size(), 53U);
}

TEST_P(BothStores, ANewerSchemaIsRefusedAndAReaderChangesNothing) {
    {
        HistoryStore store;
        openStore(store);
        HistoryStore reader;
        openStore(reader, HistoryStore::Access::Read);
        EXPECT_EQ(reader.insert(call("2026-01-01T00:00:00", true, "1", "2", 0)), InsertResult::Failed);
        ASSERT_TRUE(store.execute("UPDATE schema_version SET version = 99"));
    }
    for (const auto access : {HistoryStore::Access::Write, HistoryStore::Access::Read}) {
        HistoryStore store;
        EXPECT_FALSE(store.open(target(), access));
        EXPECT_NE(store.error().find("99"), std::string::npos) << store.error();
        EXPECT_FALSE(store.isOpen());
    }
}

// Monitors starting at once against an empty database: one makes the tables, the others wait
// for it and find them.
TEST(ServerStore, MonitorsStartingAtOnceAllOpenTheStore) {
    PgServer server;
    if (!server.installed()) GTEST_SKIP() << server.why();
    ASSERT_TRUE(server.ready()) << server.why();
    constexpr int kMonitors = 4;
    std::vector<std::string> errors(kMonitors);
    std::vector<std::thread> monitors;
    for (int i = 0; i < kMonitors; ++i) {
        monitors.emplace_back([&, i] {
            HistoryStore store;
            if (!store.open(server.url(), HistoryStore::Access::Write)) errors[static_cast<std::size_t>(i)] = store.error();
        });
    }
    for (auto& t : monitors) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");
}

TEST(ServerStore, AnUnreachableServerFailsSoonWithoutItsPassword) {
    TempDir dir;  // no server listens there
    HistoryStore store;
    StoreOptions options;
    options.serverTimeout = std::chrono::milliseconds(2000);
    const std::string url = "postgresql://anna:s3cret@/linovex?host=" + dir.path() + "&password=s3cret";
    EXPECT_FALSE(store.open(url, HistoryStore::Access::Write, options));
    EXPECT_EQ(store.error().find("s3cret"), std::string::npos) << store.error();
    EXPECT_NE(store.error().find("anna:***@"), std::string::npos) << store.error();
}

TEST(ServerStore, UrlsAreShownWithoutTheirPassword) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"postgresql://anna:pw@db.example:5432/calls", "postgresql://anna:***@db.example:5432/calls"},
        {"postgres://anna@db/calls", "postgres://anna@db/calls"},
        {"postgresql://db/calls?sslmode=require&password=pw&user=x", "postgresql://db/calls?sslmode=require&password=***&user=x"},
        {"postgresql://a:p%40ss@h?password=x#y", "postgresql://a:***@h?password=***#y"},
        {"postgresql://a:b:c@h/d", "postgresql://a:***@h/d"},
        {"/var/lib/linovex/LINOVEX.sqlite", "/var/lib/linovex/LINOVEX.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(maskedUrl(c.url), c.shown);
    }
    EXPECT_TRUE(isServerUrl("postgres://x"));
    EXPECT_FALSE(isServerUrl("postgresql:/x"));
}

}  // namespace
}  // namespace linovex::history
