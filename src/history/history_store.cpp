#include "history/history_store.h"

#include <sqlite3.h>

namespace linovex::history {

namespace {

constexpr int kBusyMilliseconds = 2000;
constexpr std::size_t kBulkCalls = 10000;

// Version 1: the calls. Version 2: the redirection number, the charge units, and the log line
// as the key that makes an import of the same call log add nothing.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) VALUES (0);
CREATE TABLE calls (
  id INTEGER PRIMARY KEY,
  start_local TEXT NOT NULL,
  utc_offset INTEGER NOT NULL DEFAULT 0,
  connect_local TEXT,
  end_local TEXT,
  ring_seconds INTEGER,
  seconds INTEGER NOT NULL DEFAULT 0,
  incoming INTEGER NOT NULL,
  controller INTEGER NOT NULL DEFAULT 0,
  b_channel INTEGER NOT NULL DEFAULT 0,
  own TEXT NOT NULL DEFAULT '',
  remote TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  service_code INTEGER,
  service TEXT NOT NULL DEFAULT '',
  cause_value INTEGER,
  cause_location INTEGER,
  cause TEXT NOT NULL DEFAULT '',
  cleared_by TEXT NOT NULL DEFAULT '',
  premium INTEGER NOT NULL DEFAULT 0,
  in_log INTEGER NOT NULL DEFAULT 0,
  log_line TEXT
);
CREATE INDEX calls_start ON calls (start_local);
)sql";

constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE calls ADD COLUMN redirect TEXT NOT NULL DEFAULT '';
ALTER TABLE calls ADD COLUMN aoc_units INTEGER;
CREATE UNIQUE INDEX calls_log_line ON calls (log_line);
)sql";

// Version 3: the calls counted per local hour "YYYY-MM-DDTHH", kept by triggers as calls come
// and go, so the summaries by day, week, month and hour read these rows instead of every call.
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE call_hours (
  hour TEXT PRIMARY KEY,
  calls INTEGER NOT NULL,
  incoming INTEGER NOT NULL,
  missed INTEGER NOT NULL,
  seconds INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO call_hours (hour, calls, incoming, missed, seconds)
  SELECT substr(start_local, 1, 13), count(*), sum(incoming),
         sum(incoming = 1 AND connect_local IS NULL AND seconds = 0), sum(seconds)
  FROM calls GROUP BY 1;
CREATE TRIGGER calls_counted AFTER INSERT ON calls BEGIN
  INSERT INTO call_hours (hour, calls, incoming, missed, seconds)
  VALUES (substr(NEW.start_local, 1, 13), 1, NEW.incoming,
          NEW.incoming = 1 AND NEW.connect_local IS NULL AND NEW.seconds = 0, NEW.seconds)
  ON CONFLICT (hour) DO UPDATE SET calls = calls + 1, incoming = incoming + excluded.incoming,
    missed = missed + excluded.missed, seconds = seconds + excluded.seconds;
END;
CREATE TRIGGER calls_uncounted AFTER DELETE ON calls BEGIN
  UPDATE call_hours SET calls = calls - 1, incoming = incoming - OLD.incoming,
    missed = missed - (OLD.incoming = 1 AND OLD.connect_local IS NULL AND OLD.seconds = 0),
    seconds = seconds - OLD.seconds
  WHERE hour = substr(OLD.start_local, 1, 13);
  DELETE FROM call_hours WHERE hour = substr(OLD.start_local, 1, 13) AND calls = 0;
END;
CREATE TRIGGER calls_recounted AFTER UPDATE OF start_local, incoming, connect_local, seconds ON calls BEGIN
  UPDATE call_hours SET calls = calls - 1, incoming = incoming - OLD.incoming,
    missed = missed - (OLD.incoming = 1 AND OLD.connect_local IS NULL AND OLD.seconds = 0),
    seconds = seconds - OLD.seconds
  WHERE hour = substr(OLD.start_local, 1, 13);
  DELETE FROM call_hours WHERE hour = substr(OLD.start_local, 1, 13) AND calls = 0;
  INSERT INTO call_hours (hour, calls, incoming, missed, seconds)
  VALUES (substr(NEW.start_local, 1, 13), 1, NEW.incoming,
          NEW.incoming = 1 AND NEW.connect_local IS NULL AND NEW.seconds = 0, NEW.seconds)
  ON CONFLICT (hour) DO UPDATE SET calls = calls + 1, incoming = incoming + excluded.incoming,
    missed = missed + excluded.missed, seconds = seconds + excluded.seconds;
END;
)sql";

// The oldest version this program still reads without migrating it (a report beside an older
// monitor): it lacks only the counts per hour, and summaries then count every call.
constexpr int kOldestReadable = 2;

constexpr std::string_view kInsert =
    "INSERT OR IGNORE INTO calls (start_local, utc_offset, connect_local, end_local, ring_seconds, "
    "seconds, incoming, controller, b_channel, own, remote, redirect, name, service_code, service, "
    "cause_value, cause_location, cause, cleared_by, aoc_units, premium, in_log, log_line) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
    "?20, ?21, ?22, ?23)";

constexpr std::string_view kMissed = "(incoming = 1 AND connect_local IS NULL AND seconds = 0)";

constexpr std::string_view kColumns =
    "id, start_local, utc_offset, connect_local, end_local, ring_seconds, seconds, incoming, controller, "
    "b_channel, own, remote, redirect, name, service_code, service, cause_value, cause_location, cause, "
    "cleared_by, aoc_units, premium, in_log, log_line";

void bindOptionalText(SqliteStatement& s, int index, const std::optional<std::string>& text) {
    if (text) s.bind(index, std::string_view(*text));
    else s.bindNull(index);
}

std::optional<std::string> optionalTextColumn(const SqliteStatement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return s.text(column);
}

HistoryCall readCall(const SqliteStatement& s) {
    HistoryCall c;
    int i = 0;
    c.id = s.integer(i++);
    c.start = s.text(i++);
    c.utcOffsetMinutes = static_cast<int>(s.integer(i++));
    c.connect = optionalTextColumn(s, i++);
    c.end = optionalTextColumn(s, i++);
    c.ringSeconds = s.optionalInteger(i++);
    c.seconds = s.integer(i++);
    c.incoming = s.integer(i++) != 0;
    c.controller = static_cast<int>(s.integer(i++));
    c.bChannel = static_cast<int>(s.integer(i++));
    c.own = s.text(i++);
    c.remote = s.text(i++);
    c.redirect = s.text(i++);
    c.name = s.text(i++);
    c.serviceCode = s.optionalInteger(i++);
    c.service = s.text(i++);
    c.causeValue = s.optionalInteger(i++);
    c.causeLocation = s.optionalInteger(i++);
    c.cause = s.text(i++);
    c.clearedBy = s.text(i++);
    c.aocUnits = s.optionalInteger(i++);
    c.premium = s.integer(i++) != 0;
    c.inLog = s.integer(i++) != 0;
    c.logLine = optionalTextColumn(s, i++);
    return c;
}

// whereClause: only the conditions the filter names, so a period is a range of the index on
// the start; the values are the parameters ?1 to ?4 that bindFilter binds.
std::string whereClause(const CallFilter& f) {
    std::string sql;
    auto add = [&](std::string_view condition) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += condition;
    };
    if (f.from) add("start_local >= ?1");
    if (f.to) add("start_local < ?2");
    if (f.msn) add("own = ?3");
    if (f.number) add("remote GLOB ?4");
    if (f.incomingOnly) add("incoming = 1");
    if (f.outgoingOnly) add("incoming = 0");
    if (f.missedOnly) add(kMissed);
    if (f.unknownOnly) add("name = ''");
    return sql;
}

void bindFilter(SqliteStatement& s, const CallFilter& f) {
    if (f.from) s.bind(1, std::string_view(*f.from));
    if (f.to) s.bind(2, std::string_view(*f.to));
    if (f.msn) s.bind(3, std::string_view(*f.msn));
    if (f.number) s.bind(4, std::string_view(globPattern(*f.number)));
}

bool wholeHour(const std::optional<std::string>& time) {
    return !time || (time->size() == 19 && time->compare(13, 6, ":00:00") == 0);
}

// wholeHoursOnly: a filter the counts per hour can answer.
bool wholeHoursOnly(const CallFilter& f) {
    return wholeHour(f.from) && wholeHour(f.to) && !f.msn && !f.number && !f.incomingOnly && !f.outgoingOnly &&
           !f.missedOnly && !f.unknownOnly;
}

}  // namespace

const std::vector<MigrationStep>& migrationSteps() {
    static const std::vector<MigrationStep> steps = {{1, kVersion1}, {2, kVersion2}, {3, kVersion3}};
    return steps;
}

std::string globPattern(std::string_view pattern) {
    // GLOB knows '*', '?' and '[...]'; a '[' of the user's becomes the class holding only '['.
    std::string glob;
    for (const char c : pattern) {
        if (c == '[') glob += "[[]";
        else glob += c;
    }
    return glob;
}

bool HistoryStore::fail(const std::string& what) {
    error_ = what;
    return false;
}

bool HistoryStore::failOpen(const std::string& what) {
    db_.close();
    return fail(what);
}

bool HistoryStore::open(const std::string& path, Access access) {
    error_.clear();
    const auto mode = access == Access::Write ? SqliteDb::Mode::ReadWriteCreate : SqliteDb::Mode::ReadOnly;
    if (!db_.open(path, mode)) return fail(db_.error());
    sqlite3_busy_timeout(db_.handle(), kBusyMilliseconds);
    if (access == Access::Write) {
        if (!db_.execute("PRAGMA journal_mode=WAL")) return failOpen(path + ": " + db_.error());
        if (!migrate()) return failOpen(path + ": " + error_);
        hourCounts_ = true;
        return true;
    }
    const int version = schemaVersion();
    if (version < 0) return failOpen(path + ": " + error_);
    hourCounts_ = version >= 3;
    if (version < kOldestReadable || version > kSchemaVersion) {
        return failOpen(path + ": schema version " + std::to_string(version) + ", this program reads version " +
                    std::to_string(kSchemaVersion));
    }
    return true;
}

int HistoryStore::schemaVersion() {
    SqliteStatement table(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    if (!table.step()) {
        error_ = table.error();
        return -1;
    }
    if (table.integer(0) == 0) return 0;
    SqliteStatement version(db_, "SELECT version FROM schema_version");
    if (!version.step()) {
        error_ = version.error().empty() ? "no schema version" : version.error();
        return -1;
    }
    return static_cast<int>(version.integer(0));
}

bool HistoryStore::migrate() {
    const int version = schemaVersion();
    if (version < 0) return false;
    if (version > kSchemaVersion) {
        return fail("schema version " + std::to_string(version) + " is newer than this program's " +
                    std::to_string(kSchemaVersion));
    }
    for (const MigrationStep& step : migrationSteps()) {
        if (step.version <= version) continue;
        Transaction transaction(db_);
        if (!transaction.begun()) return fail(db_.error());
        if (!db_.execute(step.sql)) return fail("migration to version " + std::to_string(step.version) + ": " + db_.error());
        SqliteStatement set(db_, "UPDATE schema_version SET version = ?1");
        set.bind(1, static_cast<std::int64_t>(step.version));
        if (!set.run()) return fail(set.error());
        if (!transaction.commit()) return fail(db_.error());
    }
    return true;
}

InsertResult HistoryStore::insert(const HistoryCall& c) {
    SqliteStatement s(db_, kInsert);
    return insertWith(s, c);
}

InsertResult HistoryStore::insertWith(SqliteStatement& s, const HistoryCall& c) {
    if (!s.prepared()) {
        error_ = s.error();
        return InsertResult::Failed;
    }
    s.reset();
    int i = 1;
    s.bind(i++, std::string_view(c.start));
    s.bind(i++, static_cast<std::int64_t>(c.utcOffsetMinutes));
    bindOptionalText(s, i++, c.connect);
    bindOptionalText(s, i++, c.end);
    s.bind(i++, c.ringSeconds);
    s.bind(i++, c.seconds);
    s.bind(i++, static_cast<std::int64_t>(c.incoming ? 1 : 0));
    s.bind(i++, static_cast<std::int64_t>(c.controller));
    s.bind(i++, static_cast<std::int64_t>(c.bChannel));
    s.bind(i++, std::string_view(c.own));
    s.bind(i++, std::string_view(c.remote));
    s.bind(i++, std::string_view(c.redirect));
    s.bind(i++, std::string_view(c.name));
    s.bind(i++, c.serviceCode);
    s.bind(i++, std::string_view(c.service));
    s.bind(i++, c.causeValue);
    s.bind(i++, c.causeLocation);
    s.bind(i++, std::string_view(c.cause));
    s.bind(i++, std::string_view(c.clearedBy));
    s.bind(i++, c.aocUnits);
    s.bind(i++, static_cast<std::int64_t>(c.premium ? 1 : 0));
    s.bind(i++, static_cast<std::int64_t>(c.inLog ? 1 : 0));
    bindOptionalText(s, i++, c.logLine);
    if (!s.run()) {
        error_ = s.error();
        return InsertResult::Failed;
    }
    return db_.changes() > 0 ? InsertResult::Added : InsertResult::AlreadyThere;
}

bool HistoryStore::insertAll(const std::vector<HistoryCall>& calls, std::size_t& added, std::size_t& alreadyThere) {
    added = 0;
    alreadyThere = 0;
    // A large import touches the pages of the log-line index all over the file: with the
    // default cache of 2 MB they would be written out to the WAL again and again.
    if (calls.size() > kBulkCalls && !db_.execute("PRAGMA cache_size = -262144")) return fail(db_.error());
    if (!db_.execute("PRAGMA temp_store = MEMORY")) return fail(db_.error());
    Transaction transaction(db_);
    if (!transaction.begun()) return fail(db_.error());
    // One statement for every call: preparing it costs more than inserting a call.
    SqliteStatement s(db_, kInsert);
    for (const HistoryCall& call : calls) {
        switch (insertWith(s, call)) {
            case InsertResult::Added: ++added; break;
            case InsertResult::AlreadyThere: ++alreadyThere; break;
            case InsertResult::Failed: added = 0; alreadyThere = 0; return false;
        }
    }
    if (transaction.commit()) return true;
    added = 0;
    alreadyThere = 0;
    return fail(db_.error());
}

std::optional<std::int64_t> HistoryStore::deleteBefore(const std::string& localTime) {
    SqliteStatement s(db_, "DELETE FROM calls WHERE start_local < ?1");
    s.bind(1, std::string_view(localTime));
    if (!s.run()) {
        error_ = s.error();
        return std::nullopt;
    }
    return db_.changes();
}

bool HistoryStore::select(const CallFilter& f, const std::function<void(const HistoryCall&)>& each) {
    std::string sql = "SELECT ";
    sql += kColumns;
    sql += " FROM calls" + whereClause(f) + " ORDER BY start_local, id";
    SqliteStatement s(db_, sql);
    if (!s.prepared()) return fail(s.error());
    bindFilter(s, f);
    while (s.step()) each(readCall(s));
    if (s.resultCode() != SQLITE_DONE) return fail(s.error());
    return true;
}

bool HistoryStore::countBy(const CallFilter& f, CountKey key, const std::function<void(const CallCounts&)>& each) {
    const bool byTime = key == CountKey::Day || key == CountKey::Hour;
    if (hourCounts_ && byTime && wholeHoursOnly(f)) return countFromHours(f, key, each);
    const char* keyColumn = key == CountKey::Day    ? "substr(start_local, 1, 10)"
                            : key == CountKey::Hour ? "substr(start_local, 12, 2)"
                            : key == CountKey::Own  ? "own"
                            : key == CountKey::Remote ? "remote"
                                                      : "cause";
    std::string sql = "SELECT ";
    sql += keyColumn;
    sql += " AS k, count(*), sum(incoming), sum(";
    sql += kMissed;
    sql += "), sum(seconds) FROM calls" + whereClause(f) + " GROUP BY k ORDER BY ";
    sql += byTime ? "k" : "count(*) DESC, k";
    return runCounts(sql, f, each);
}

bool HistoryStore::countFromHours(const CallFilter& f, CountKey key,
                                  const std::function<void(const CallCounts&)>& each) {
    // The filter's times are whole hours "YYYY-MM-DDTHH:00:00": their first 13 characters are
    // the keys of the table.
    std::string sql = "SELECT ";
    sql += key == CountKey::Day ? "substr(hour, 1, 10)" : "substr(hour, 12, 2)";
    sql += " AS k, sum(calls), sum(incoming), sum(missed), sum(seconds) FROM call_hours WHERE calls > 0";
    if (f.from) sql += " AND hour >= substr(?1, 1, 13)";
    if (f.to) sql += " AND hour < substr(?2, 1, 13)";
    sql += " GROUP BY k ORDER BY k";
    return runCounts(sql, f, each);
}

bool HistoryStore::runCounts(const std::string& sql, const CallFilter& f,
                             const std::function<void(const CallCounts&)>& each) {
    SqliteStatement s(db_, sql);
    if (!s.prepared()) return fail(s.error());
    bindFilter(s, f);
    while (s.step()) {
        CallCounts c;
        c.key = s.text(0);
        c.calls = s.integer(1);
        c.incoming = s.integer(2);
        c.outgoing = c.calls - c.incoming;
        c.missed = s.integer(3);
        c.seconds = s.integer(4);
        each(c);
    }
    if (s.resultCode() != SQLITE_DONE) return fail(s.error());
    return true;
}

}  // namespace linovex::history
