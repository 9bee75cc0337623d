#include "history/history_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "history/pg_db.h"
#include "history/sqlite_db.h"

namespace linovex::history {

namespace {

constexpr int kBusyMilliseconds = 2000;
constexpr std::size_t kBulkCalls = 10000;  // an import, not a batch of the writer's

constexpr std::string_view kColumns =
    "id, start_local, utc_offset, connect_local, end_local, ring_seconds, seconds, incoming, controller, "
    "b_channel, own, remote, redirect, name, service_code, service, cause_value, cause_location, cause, "
    "cleared_by, aoc_units, premium, in_log, log_line, monitor";
// kNumberColumns, kNoNumberColumns: the remote number as people read it, or its place in a
// store from before it (read as not known).
constexpr std::string_view kNumberColumns = ", remote_e164, place, number_type";
constexpr std::string_view kNoNumberColumns = ", NULL, NULL, NULL";

// Both dialects take ON CONFLICT DO NOTHING: a call already there (the monitor's unique log
// line) changes no row.
constexpr std::string_view kInsert =
    "INSERT INTO calls (start_local, utc_offset, connect_local, end_local, ring_seconds, seconds, incoming, "
    "controller, b_channel, own, remote, redirect, name, service_code, service, cause_value, cause_location, "
    "cause, cleared_by, aoc_units, premium, in_log, log_line, monitor, remote_e164, place, number_type) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
    "?22, ?23, ?24, ?25, ?26, ?27) ON CONFLICT DO NOTHING";

constexpr std::string_view kMissed = "(incoming = 1 AND connect_local IS NULL AND seconds = 0)";

SqlValue textValue(const std::string& text) {
    SqlValue value = SqlValue::of(std::string_view());
    value.text = validText(text);
    return value;
}

SqlValue textValue(const std::optional<std::string>& text) {
    if (!text) return SqlValue::of(std::optional<std::string>());
    return textValue(*text);
}

// knownText: NULL for a text not known (empty).
SqlValue knownText(const std::string& text) {
    if (text.empty()) return SqlValue::of(std::optional<std::string>());
    return textValue(text);
}

HistoryCall readCall(const SqlRow& s) {
    HistoryCall c;
    int i = 0;
    c.id = s.integer(i++);
    c.start = s.text(i++);
    c.utcOffsetMinutes = static_cast<int>(s.integer(i++));
    c.connect = s.optionalText(i++);
    c.end = s.optionalText(i++);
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
    c.logLine = s.optionalText(i++);
    c.monitor = s.text(i++);
    c.remoteE164 = s.text(i++);  // NULL reads as empty
    c.place = s.text(i++);
    c.numberType = s.text(i++);
    return c;
}

// callValues: the parameters of kInsert.
std::vector<SqlValue> callValues(const HistoryCall& c) {
    return {
        textValue(c.start),
        SqlValue::of(std::int64_t{c.utcOffsetMinutes}),
        textValue(c.connect),
        textValue(c.end),
        SqlValue::of(c.ringSeconds),
        SqlValue::of(c.seconds),
        SqlValue::flag(c.incoming),
        SqlValue::of(std::int64_t{c.controller}),
        SqlValue::of(std::int64_t{c.bChannel}),
        textValue(c.own),
        textValue(c.remote),
        textValue(c.redirect),
        textValue(c.name),
        SqlValue::of(c.serviceCode),
        textValue(c.service),
        SqlValue::of(c.causeValue),
        SqlValue::of(c.causeLocation),
        textValue(c.cause),
        textValue(c.clearedBy),
        SqlValue::of(c.aocUnits),
        SqlValue::flag(c.premium),
        SqlValue::flag(c.inLog),
        textValue(c.logLine),
        textValue(c.monitor),
        knownText(c.remoteE164),
        knownText(c.place),
        knownText(c.numberType),
    };
}

// Selection: a WHERE clause with only the conditions a filter names (so a period is a range of
// the index on the start, which "?1 IS NULL OR ..." would keep the planner from using), and
// its values, numbered ?1, ?2, ... in the order the conditions come.
struct Selection {
    std::string where;
    std::vector<SqlValue> values;

    void add(std::string_view condition) {
        where += where.empty() ? " WHERE " : " AND ";
        where += condition;
    }
    // parameter: the value bound, and its name in the statement.
    std::string parameter(SqlValue value) {
        values.push_back(std::move(value));
        return "?" + std::to_string(values.size());
    }
};

// searchPhrase: text as one FTS5 phrase: in double quotes, each of its own doubled; every
// other character is itself.
std::string searchPhrase(std::string_view text) {
    std::string phrase = "\"";
    for (const char c : text) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    return phrase + "\"";
}

// StoreHas: what an opened store has of the later versions' columns and tables.
struct StoreHas {
    bool numbers = false;  // the numbers as people read them
    bool search = false;   // the trigram index of numbers and names
};

// TextPlan: how a search finds its calls. Either way a call is taken when its numbers or name
// hold the text (LIKE, ASCII letters of either case alike); the trigram index only narrows the
// calls to look at, since every call LIKE takes the index finds too.
enum class TextPlan {
    Scan,     // every call looked at (no index, a text of fewer than three characters, or one
              // so many calls hold that a walk in the wanted order meets a page of them at once)
    Indexed,  // the calls the index finds, and only those, looked at
};

// characters: the UTF-8 text's code points.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The trigram index needs three characters.
constexpr std::size_t kTrigram = 3;

// indexable: the search can use the trigram index.
bool indexable(const CallFilter& f, StoreHas has) {
    return f.text && has.search && characters(validText(*f.text)) >= kTrigram;
}

// selectionOf: has tells whether the store has the numbers as people read them (a --number
// pattern beginning with '+' then matches their E.164 form) and the search's index, which
// plan says whether to use.
Selection selectionOf(const SqlDialect& dialect, const CallFilter& f, StoreHas has, TextPlan plan = TextPlan::Indexed) {
    const bool numbers = has.numbers;
    Selection s;
    if (f.from) s.add("start_local >= " + s.parameter(textValue(*f.from)));
    if (f.to) s.add("start_local < " + s.parameter(textValue(*f.to)));
    if (f.msn) s.add("own = " + s.parameter(textValue(*f.msn)));
    if (f.number) {
        const std::string_view column = numbers && f.number->starts_with('+') ? "remote_e164" : "remote";
        s.add(dialect.numberMatch(column, s.parameter(textValue(dialect.numberPattern(*f.number)))));
    }
    if (f.incomingOnly) s.add("incoming = 1");
    if (f.outgoingOnly) s.add("incoming = 0");
    if (f.missedOnly) s.add(kMissed);
    if (f.unknownOnly) s.add("name = ''");
    if (f.monitor) s.add("monitor = " + s.parameter(textValue(*f.monitor)));
    if (f.text && !f.text->empty()) {
        if (plan == TextPlan::Indexed && indexable(f, has)) {
            s.add("id IN (SELECT rowid FROM call_search WHERE call_search MATCH " +
                  s.parameter(SqlValue::of(std::string_view(searchPhrase(validText(*f.text))))) + ")");
        }
        const std::string p = s.parameter(textValue(containsPattern(*f.text)));
        std::string any = "(" + dialect.containsMatch("remote", p) + " OR " + dialect.containsMatch("name", p);
        if (numbers) any += " OR " + dialect.containsMatch("remote_e164", p);
        s.add(any + ")");
    }
    return s;
}

// orderKeys: the expressions a column orders by, the row number last (it tells equal calls apart).
std::vector<std::string_view> orderKeys(CallColumn column) {
    // The results in the order a list sorts them: answered, missed, busy, then by cause.
    static constexpr std::string_view kResultRank =
        "CASE WHEN connect_local IS NOT NULL OR seconds > 0 THEN 0 WHEN incoming = 1 THEN 1 "
        "WHEN cause_value = 17 THEN 2 ELSE 3 END";
    switch (column) {
        case CallColumn::Start: return {"start_local", "id"};
        case CallColumn::Direction: return {"incoming", "id"};
        case CallColumn::Own: return {"own", "id"};
        case CallColumn::Remote: return {"remote", "id"};
        case CallColumn::Name: return {"name", "id"};
        case CallColumn::Duration: return {"seconds", "id"};
        case CallColumn::Result: return {kResultRank, "cause", "id"};
    }
    return {"id"};
}

std::string joined(const std::vector<std::string_view>& keys, std::string_view suffix) {
    std::string out;
    for (const std::string_view key : keys) {
        if (!out.empty()) out += ", ";
        out += key;
        out += suffix;
    }
    return out;
}

std::string orderByClause(CallOrder order) {
    return " ORDER BY " + joined(orderKeys(order.column), order.descending ? " DESC" : " ASC");
}

bool wholeHour(const std::optional<std::string>& time) {
    return !time || (time->size() == 19 && time->compare(13, 6, ":00:00") == 0);
}

// wholeHoursOnly: a filter the counts per hour can answer (they are of all monitors together).
bool wholeHoursOnly(const CallFilter& f) {
    return wholeHour(f.from) && wholeHour(f.to) && !f.msn && !f.number && !f.incomingOnly && !f.outgoingOnly &&
           !f.missedOnly && !f.unknownOnly && !f.monitor;
}

}  // namespace

bool HistoryStore::fail(const std::string& what) {
    error_ = what;
    return false;
}

bool HistoryStore::failOpen(const std::string& what) {
    close();
    return fail(what);
}

void HistoryStore::close() {
    if (db_) db_->close();
    db_.reset();
}

bool HistoryStore::execute(std::string_view sql) {
    if (!isOpen()) return fail("the store is not open");
    return db_->execute(sql) || fail(db_->error());
}

bool HistoryStore::open(const std::string& target, Access access, const StoreOptions& options) {
    close();
    error_.clear();
    const std::string shown = maskedUrl(target);
    if (isServerUrl(target)) {
        auto pg = std::make_unique<PgDb>();
        const auto mode = access == Access::Write ? PgDb::Mode::ReadWrite : PgDb::Mode::ReadOnly;
        if (!pg->open(target, mode, options.serverTimeout, options.hurry)) return fail(shown + ": " + pg->error());
        db_ = std::move(pg);
    } else {
        auto file = std::make_unique<SqliteDb>();
        const auto mode = access == Access::Write ? SqliteDb::Mode::ReadWriteCreate : SqliteDb::Mode::ReadOnly;
        if (!file->open(target, mode)) return fail(file->error());
        sqlite3_busy_timeout(file->handle(), kBusyMilliseconds);
        if (access == Access::Write && !file->execute("PRAGMA journal_mode=WAL")) {
            return failOpen(target + ": " + file->error());
        }
        db_ = std::move(file);
    }
    const SqlDialect& dialect = db_->dialect();
    if (access == Access::Write) {
        if (!migrate(options.monitor)) return failOpen(shown + ": " + error_);
        hourCounts_ = dialect.hourCountsFrom > 0;
        numbers_ = true;
        marks_ = true;
        search_ = dialect.searchFrom > 0;
        return true;
    }
    const int version = schemaVersion();
    if (version < 0) return failOpen(shown + ": " + error_);
    if (version < dialect.oldestReadable || version > dialect.schemaVersion) {
        return failOpen(shown + ": schema version " + std::to_string(version) + ", this program reads version " +
                        std::to_string(dialect.schemaVersion));
    }
    hourCounts_ = dialect.hourCountsFrom > 0 && version >= dialect.hourCountsFrom;
    numbers_ = version >= dialect.numbersFrom;
    marks_ = version >= dialect.marksFrom;
    search_ = dialect.searchFrom > 0 && version >= dialect.searchFrom;
    return true;
}

int HistoryStore::schemaVersion() {
    if (!isOpen()) {
        error_ = "the store is not open";
        return -1;
    }
    std::int64_t tables = -1;
    if (!db_->query(db_->dialect().tableExists, {SqlValue::of(std::string_view("schema_version"))},
                    [&](const SqlRow& row) { tables = row.integer(0); }) ||
        tables < 0) {
        error_ = db_->error();
        return -1;
    }
    if (tables == 0) return 0;
    std::optional<std::int64_t> version;
    if (!db_->query("SELECT version FROM schema_version", {}, [&](const SqlRow& row) { version = row.integer(0); })) {
        error_ = db_->error();
        return -1;
    }
    if (!version) {
        error_ = "no schema version";
        return -1;
    }
    return static_cast<int>(*version);
}

bool HistoryStore::migrate(const std::string& monitor) {
    const SqlDialect& dialect = db_->dialect();
    // One transaction from the look at the version to the last step: a second monitor
    // starting meanwhile waits, then finds the store up to date.
    Transaction transaction(*db_);
    if (!transaction.begun()) return fail(db_->error());
    if (!dialect.migrationLock.empty() && !db_->execute(dialect.migrationLock)) return fail(db_->error());
    const int version = schemaVersion();
    if (version < 0) return false;
    if (version > dialect.schemaVersion) {
        return fail("schema version " + std::to_string(version) + " is newer than this program's " +
                    std::to_string(dialect.schemaVersion));
    }
    if (version == dialect.schemaVersion) return true;  // nothing written: the transaction ends unchanged
    for (const MigrationStep& step : dialect.steps()) {
        if (step.version <= version) continue;
        if (!db_->execute(step.sql)) {
            return fail("migration to version " + std::to_string(step.version) + ": " + db_->error());
        }
        if (!db_->run("UPDATE schema_version SET version = ?1", {SqlValue::of(std::int64_t{step.version})})) {
            return fail(db_->error());
        }
    }
    // The calls of a file from before the monitor column are its own monitor's.
    if (version > 0 && version < 3 && !monitor.empty() &&
        !db_->run("UPDATE calls SET monitor = ?1 WHERE monitor = ''", {SqlValue::of(std::string_view(monitor))})) {
        return fail(db_->error());
    }
    return transaction.commit() || fail(db_->error());
}

InsertResult HistoryStore::insert(const HistoryCall& c) {
    if (!isOpen()) {
        error_ = "the store is not open";
        return InsertResult::Failed;
    }
    const auto changed = db_->run(kInsert, callValues(c));
    if (!changed) {
        error_ = db_->error();
        return InsertResult::Failed;
    }
    return *changed > 0 ? InsertResult::Added : InsertResult::AlreadyThere;
}

bool HistoryStore::insertAll(const std::vector<HistoryCall>& calls, std::size_t& added, std::size_t& alreadyThere,
                             std::vector<std::int64_t>* ids) {
    added = 0;
    alreadyThere = 0;
    if (ids) ids->clear();
    if (!isOpen()) return fail("the store is not open");
    const SqlDialect& dialect = db_->dialect();
    if (!dialect.importSettings.empty() && !db_->execute(dialect.importSettings)) return fail(db_->error());
    if (calls.size() > kBulkCalls && !dialect.largeImportSettings.empty() &&
        !db_->execute(dialect.largeImportSettings)) {
        return fail(db_->error());
    }
    Transaction transaction(*db_);
    if (!transaction.begun()) return fail(db_->error());
    {
        // One statement for every call: preparing it costs more than inserting a call.
        const std::unique_ptr<SqlStatement> statement = db_->prepare(kInsert);
        if (!statement) return fail(db_->error());
        for (const HistoryCall& call : calls) {
            const auto changed = statement->run(callValues(call));
            if (!changed) {
                added = 0;
                alreadyThere = 0;
                return fail(statement->error());
            }
            if (*changed > 0) ++added;
            else ++alreadyThere;
            if (ids) {
                std::optional<std::int64_t> id = 0;
                if (*changed > 0) id = singleInteger(std::string(dialect.lastId), {});
                if (!id) {
                    added = 0;
                    alreadyThere = 0;
                    return false;
                }
                ids->push_back(*id);
            }
        }
    }
    if (transaction.commit()) return true;
    added = 0;
    alreadyThere = 0;
    return fail(db_->error());
}

std::optional<std::int64_t> HistoryStore::deleteBefore(const std::string& localTime,
                                                       const std::optional<std::string>& monitor) {
    if (!isOpen()) {
        error_ = "the store is not open";
        return std::nullopt;
    }
    const auto changed = db_->run("DELETE FROM calls WHERE start_local < ?1 AND (?2 IS NULL OR monitor = ?2)",
                                  {textValue(localTime), textValue(monitor)});
    if (!changed) error_ = db_->error();
    return changed;
}

bool HistoryStore::select(const CallFilter& f, const std::function<void(const HistoryCall&)>& each) {
    if (!isOpen()) return fail("the store is not open");
    // One statement: one consistent picture while a monitor writes.
    const Selection selection = selectionOf(db_->dialect(), f, {numbers_, search_});
    std::string sql = "SELECT ";
    sql += kColumns;
    sql += numbers_ ? kNumberColumns : kNoNumberColumns;
    sql += " FROM calls" + selection.where + " ORDER BY start_local, id";
    if (!db_->query(sql, selection.values, [&](const SqlRow& row) { each(readCall(row)); })) return fail(db_->error());
    return true;
}

bool HistoryStore::selectPage(const CallFilter& f, CallOrder order, std::int64_t offset, std::int64_t limit,
                              const std::function<void(const HistoryCall&)>& each) {
    if (!isOpen()) return fail("the store is not open");
    // In the order of time a frequent text is found soonest by a walk of the start's index
    // that looks at each call; the index would first collect every call it finds.
    const bool walk = order.column == CallColumn::Start && frequentText(f);
    Selection selection =
        selectionOf(db_->dialect(), f, {numbers_, search_}, walk ? TextPlan::Scan : TextPlan::Indexed);
    std::string sql = "SELECT ";
    sql += kColumns;
    sql += numbers_ ? kNumberColumns : kNoNumberColumns;
    sql += " FROM calls" + selection.where + orderByClause(order);
    sql += " LIMIT " + selection.parameter(SqlValue::of(std::max<std::int64_t>(limit, 0)));
    sql += " OFFSET " + selection.parameter(SqlValue::of(std::max<std::int64_t>(offset, 0)));
    if (!db_->query(sql, selection.values, [&](const SqlRow& row) { each(readCall(row)); })) return fail(db_->error());
    return true;
}

std::optional<std::int64_t> HistoryStore::countCalls(const CallFilter& f) {
    if (!isOpen()) {
        error_ = "the store is not open";
        return std::nullopt;
    }
    const TextPlan plan = frequentText(f) ? TextPlan::Scan : TextPlan::Indexed;
    const Selection selection = selectionOf(db_->dialect(), f, {numbers_, search_}, plan);
    return singleInteger("SELECT count(*) FROM calls" + selection.where, selection.values);
}

bool HistoryStore::frequentText(const CallFilter& f) {
    if (!indexable(f, {numbers_, search_})) return false;
    const std::string phrase = searchPhrase(validText(*f.text));
    if (phrase == frequentPhrase_.first) return frequentPhrase_.second;
    // A few thousand calls are looked at soon however they are found; beyond that the share
    // of the calls decides: one in fifty or more, and a page of them is near in any walk.
    constexpr std::int64_t kFew = 2000;
    constexpr std::int64_t kShare = 50;
    const auto found = singleInteger("SELECT count(*) FROM call_search WHERE call_search MATCH ?1",
                                     {SqlValue::of(std::string_view(phrase))});
    const auto calls = newestId();
    const bool frequent = found && calls && *found > kFew && *found * kShare > *calls;
    frequentPhrase_ = {phrase, frequent};
    return frequent;
}

std::optional<std::int64_t> HistoryStore::rowOf(const CallFilter& f, CallOrder order, std::int64_t id) {
    if (!isOpen()) {
        error_ = "the store is not open";
        return std::nullopt;
    }
    // The calls before it are those whose keys (row values) come before the call's own.
    Selection taken = selectionOf(db_->dialect(), f, {numbers_, search_});
    taken.add("id = " + taken.parameter(SqlValue::of(id)));
    const auto found = singleInteger("SELECT count(*) FROM calls" + taken.where, taken.values);
    if (!found || *found == 0) return std::nullopt;
    Selection before = selectionOf(db_->dialect(), f, {numbers_, search_});
    const std::string keys = joined(orderKeys(order.column), "");
    before.add("(" + keys + ") " + (order.descending ? ">" : "<") + " (SELECT " + keys + " FROM calls WHERE id = " +
               before.parameter(SqlValue::of(id)) + ")");
    return singleInteger("SELECT count(*) FROM calls" + before.where, before.values);
}

std::optional<std::int64_t> HistoryStore::newestId() {
    if (!isOpen()) {
        error_ = "the store is not open";
        return std::nullopt;
    }
    return singleInteger("SELECT coalesce(max(id), 0) FROM calls", {});
}

std::optional<std::int64_t> HistoryStore::unseenMissed(const std::string& monitor) {
    if (!isOpen()) {
        error_ = "the store is not open";
        return std::nullopt;
    }
    std::string sql = "SELECT count(*) FROM calls WHERE ";
    sql += kMissed;
    std::vector<SqlValue> values;
    if (!monitor.empty()) {
        sql += " AND monitor = ?1";
        values.push_back(textValue(monitor));
    }
    // A store from before the marks has seen none.
    if (marks_) {
        sql += " AND id > coalesce((SELECT missed_seen FROM seen_marks WHERE monitor = ?" +
               std::to_string(values.size() + 1) + "), 0)";
        values.push_back(textValue(monitor));
    }
    return singleInteger(sql, values);
}

bool HistoryStore::markMissedSeen(const std::string& monitor, std::int64_t upToId) {
    if (!isOpen()) return fail("the store is not open");
    if (!marks_) return fail("the store keeps no marks (schema version " + std::to_string(schemaVersion()) + ")");
    const bool ok = db_->run("INSERT INTO seen_marks (monitor, missed_seen) VALUES (?1, ?2) ON CONFLICT (monitor) "
                             "DO UPDATE SET missed_seen = excluded.missed_seen "
                             "WHERE excluded.missed_seen > seen_marks.missed_seen",
                             {textValue(monitor), SqlValue::of(upToId)})
                        .has_value();
    return ok || fail(db_->error());
}

std::optional<std::int64_t> HistoryStore::singleInteger(const std::string& sql, const std::vector<SqlValue>& values) {
    std::optional<std::int64_t> value;
    if (!db_->query(sql, values, [&](const SqlRow& row) { value = row.integer(0); })) {
        error_ = db_->error();
        return std::nullopt;
    }
    if (!value) error_ = "no result";
    return value;
}

bool HistoryStore::countBy(const CallFilter& f, CountKey key, const std::function<void(const CallCounts&)>& each) {
    if (!isOpen()) return fail("the store is not open");
    const bool byTime = key == CountKey::Day || key == CountKey::Hour;
    if (hourCounts_ && byTime && wholeHoursOnly(f)) {
        // The filter's times are whole hours "YYYY-MM-DDTHH:00:00": their first 13 characters
        // are the keys of the table.
        Selection hours;
        hours.add("calls > 0");
        if (f.from) hours.add("hour >= " + hours.parameter(SqlValue::of(std::string_view(*f.from).substr(0, 13))));
        if (f.to) hours.add("hour < " + hours.parameter(SqlValue::of(std::string_view(*f.to).substr(0, 13))));
        std::string sql = "SELECT ";
        sql += key == CountKey::Day ? "substr(hour, 1, 10)" : "substr(hour, 12, 2)";
        sql += " AS k, sum(calls), sum(incoming), sum(missed), sum(seconds) FROM call_hours" + hours.where +
               " GROUP BY k ORDER BY k";
        return runCounts(sql, hours.values, each);
    }
    const char* keyColumn = key == CountKey::Day      ? "substr(start_local, 1, 10)"
                            : key == CountKey::Hour   ? "substr(start_local, 12, 2)"
                            : key == CountKey::Own    ? "own"
                            : key == CountKey::Remote ? "remote"
                            : key == CountKey::Cause  ? "cause"
                                                      : "monitor";
    const Selection selection = selectionOf(db_->dialect(), f, {numbers_, search_});
    // CASE rather than a sum of the condition: a server sums no truth values.
    std::string sql = "SELECT ";
    sql += keyColumn;
    sql += " AS k, count(*), sum(incoming), sum(CASE WHEN ";
    sql += kMissed;
    sql += " THEN 1 ELSE 0 END), sum(seconds) FROM calls" + selection.where + " GROUP BY k ORDER BY ";
    sql += byTime ? "k" : "count(*) DESC, k";
    return runCounts(sql, selection.values, each);
}

bool HistoryStore::runCounts(const std::string& sql, const std::vector<SqlValue>& values,
                             const std::function<void(const CallCounts&)>& each) {
    const bool ok = db_->query(sql, values, [&](const SqlRow& row) {
        CallCounts c;
        c.key = row.text(0);
        c.calls = row.integer(1);
        c.incoming = row.integer(2);
        c.outgoing = c.calls - c.incoming;
        c.missed = row.integer(3);
        c.seconds = row.integer(4);
        each(c);
    });
    return ok || fail(db_->error());
}

}  // namespace linovex::history
