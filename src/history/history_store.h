#pragma once
// HistoryStore: the calls of one monitor's SQLite file (LINOVEX.sqlite beside the call log, in
// WAL mode so a report reads while the monitor writes and neither blocks the other), or of a
// site's PostgreSQL server that several monitors write, each row naming its monitor. A
// versioned schema, the calls alike in both, brought up to date by the migration steps on opening.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_call.h"
#include "history/history_schema.h"
#include "history/sql_db.h"

namespace linovex::history {

// CallFilter: which calls a selection takes. Times are local "YYYY-MM-DDTHH:MM:SS"; to is
// exclusive. number is a pattern: '*' any run of characters, '?' one character; one beginning
// with '+' matches the E.164 form of the remote number.
struct CallFilter {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> msn;
    std::optional<std::string> number;
    std::optional<std::string> monitor;
    bool incomingOnly = false;
    bool outgoingOnly = false;
    bool missedOnly = false;
    bool unknownOnly = false;  // no phone-book name
    // text: a search as typed: the remote number (as shown or its E.164 form) or the name
    // holds it, letters of either case alike (a file: ASCII letters only; a server's ILIKE
    // folds the others too); every character is taken as itself.
    std::optional<std::string> text;
};

// CallColumn, CallOrder: the order of a page of calls; calls equal in the column come in the
// order of their row numbers, the same way round.
enum class CallColumn { Start, Direction, Own, Remote, Name, Duration, Result };
struct CallOrder {
    CallColumn column = CallColumn::Start;
    bool descending = true;
};

// CountKey: what a summary of the store counts by: the day "YYYY-MM-DD", the hour of the day
// "HH", the own number, the remote number, the cause text or the monitor.
enum class CountKey { Day, Hour, Own, Remote, Cause, Monitor };

// CallCounts: the calls of one key.
struct CallCounts {
    std::string key;
    std::int64_t calls = 0;
    std::int64_t incoming = 0;
    std::int64_t outgoing = 0;
    std::int64_t missed = 0;
    std::int64_t seconds = 0;
    bool operator==(const CallCounts&) const = default;
    // +=: another key's counts added (the key stays).
    CallCounts& operator+=(const CallCounts& other) {
        calls += other.calls;
        incoming += other.incoming;
        outgoing += other.outgoing;
        missed += other.missed;
        seconds += other.seconds;
        return *this;
    }
};

// InsertResult: what an insert came to.
enum class InsertResult { Added, AlreadyThere, Failed };

// StoreOptions: how a store is opened besides its target.
struct StoreOptions {
    // monitor: the name the calls of a file from before the monitor column are given.
    std::string monitor;
    // serverTimeout: a server's limit for the connection and for each statement's silence.
    std::chrono::milliseconds serverTimeout{10000};
    // hurry: when set, a server's waits end within about a second (the writer stopping).
    const std::atomic<bool>* hurry = nullptr;
};

class HistoryStore {
public:
    enum class Access { Write, Read };

    // open: the store target names: a PostgreSQL URL (isServerUrl) or a file's path, the file
    // created (mode 0600) when access is Write. Migrated when access is Write; a reader takes
    // a store of an older version as it is, back to the dialect's oldestReadable. False with error() set when it cannot be opened or
    // reached, is damaged, too old to read or newer than this program.
    bool open(const std::string& target, Access access, const StoreOptions& options = {});
    void close();
    bool isOpen() const { return db_ && db_->isOpen(); }
    const std::string& error() const { return error_; }
    // schemaVersion: the version the open store has (0 for an empty one, -1 on a failure).
    int schemaVersion();

    // insert: one call; a call of the same monitor whose log line the store holds already is
    // AlreadyThere. Texts are made valid UTF-8 first.
    InsertResult insert(const HistoryCall& call);
    // insertAll: the calls in one transaction; nothing is kept when one fails. Counts the
    // added ones and those already there; false with error() set on a failure.
    // ids, when given, gets each call's row number (0 for one already there).
    bool insertAll(const std::vector<HistoryCall>& calls, std::size_t& added, std::size_t& alreadyThere,
                   std::vector<std::int64_t>* ids = nullptr);
    // deleteBefore: removes the calls that began before the local time (only the monitor's
    // when one is named); how many, or nothing on a failure.
    std::optional<std::int64_t> deleteBefore(const std::string& localTime,
                                             const std::optional<std::string>& monitor = std::nullopt);
    // select: the calls the filter takes, oldest first; false with error() set on a failure.
    bool select(const CallFilter& filter, const std::function<void(const HistoryCall&)>& each);
    // selectPage: the calls the filter takes in that order, rows [offset, offset + limit) of it.
    bool selectPage(const CallFilter& filter, CallOrder order, std::int64_t offset, std::int64_t limit,
                    const std::function<void(const HistoryCall&)>& each);
    // countCalls: how many calls the filter takes; nothing on a failure.
    std::optional<std::int64_t> countCalls(const CallFilter& filter);
    // rowOf: where the call with row number id stands (from 0) among the calls the filter
    // takes in that order; nothing when the filter does not take it, or on a failure.
    std::optional<std::int64_t> rowOf(const CallFilter& filter, CallOrder order, std::int64_t id);
    // newestId: the highest row number (0 for an empty store); nothing on a failure.
    std::optional<std::int64_t> newestId();
    // unseenMissed: the missed calls nobody has seen in a list yet, of the monitor named or,
    // for "", of every monitor (each name has its own mark). Nothing on a failure.
    std::optional<std::int64_t> unseenMissed(const std::string& monitor);
    // markMissedSeen: the missed calls up to row number upToId count as seen from now on (a
    // mark never goes back). Needs Access::Write.
    bool markMissedSeen(const std::string& monitor, std::int64_t upToId);
    // countBy: the calls the filter takes counted per key; days and hours in their order, the
    // others most calls first (equal ones by key). Days and hours come from the counts a file
    // keeps per hour when the filter names whole hours and nothing else, so a summary of a
    // million calls reads a few thousand rows; otherwise (and on a server) the calls are
    // counted in SQL. False with error() set on a failure.
    bool countBy(const CallFilter& filter, CountKey key, const std::function<void(const CallCounts&)>& each);
    // execute: SQL without parameters on the open store (tests and tools: a raw look).
    bool execute(std::string_view sql);
    // lastResultCode: the library's result code of the last failure (full disk, read-only, busy).
    int lastResultCode() const { return db_ ? db_->lastResult() : 0; }

private:
    bool migrate(const std::string& monitor);
    // frequentText: the filter's search is held by so many calls that looking at each call
    // finds them soonest (the answer kept for the last text asked).
    bool frequentText(const CallFilter& filter);
    std::optional<std::int64_t> singleInteger(const std::string& sql, const std::vector<SqlValue>& values);
    bool runCounts(const std::string& sql, const std::vector<SqlValue>& values,
                   const std::function<void(const CallCounts&)>& each);
    bool fail(const std::string& what);
    bool failOpen(const std::string& what);  // closes the half-opened store

    std::unique_ptr<SqlDb> db_;
    std::string error_;
    bool hourCounts_ = false;  // the store keeps the counts per hour (call_hours)
    bool numbers_ = false;     // the calls have the remote number as people read it
    bool marks_ = false;       // the store keeps the seen marks (seen_marks)
    bool search_ = false;      // the store has the trigram index of numbers and names (call_search)
    std::pair<std::string, bool> frequentPhrase_;
};

}  // namespace linovex::history
