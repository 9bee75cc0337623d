#pragma once
// HistoryStore: the calls in one SQLite file (LINOVEX.sqlite beside the call log): WAL, so a
// report reads while the monitor writes and neither blocks the other; a versioned schema
// brought up to date by the migration steps on opening.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_call.h"
#include "history/sqlite_db.h"

namespace linovex::history {

// kSchemaVersion: the version the migration steps lead to.
inline constexpr int kSchemaVersion = 3;

// MigrationStep: the SQL that takes a store from version - 1 to version.
struct MigrationStep {
    int version;
    std::string_view sql;
};
// migrationSteps: every step from an empty file on, in order.
const std::vector<MigrationStep>& migrationSteps();

// CallFilter: which calls a selection takes. Times are local "YYYY-MM-DDTHH:MM:SS"; to is
// exclusive. number is a pattern: '*' any run of characters, '?' one character.
struct CallFilter {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> msn;
    std::optional<std::string> number;
    bool incomingOnly = false;
    bool outgoingOnly = false;
    bool missedOnly = false;
    bool unknownOnly = false;  // no phone-book name
};

// CountKey: what a summary of the store counts by: the day "YYYY-MM-DD", the hour of the day
// "HH", the own number, the remote number or the cause text.
enum class CountKey { Day, Hour, Own, Remote, Cause };

// CallCounts: the calls of one key.
struct CallCounts {
    std::string key;
    std::int64_t calls = 0;
    std::int64_t incoming = 0;
    std::int64_t outgoing = 0;
    std::int64_t missed = 0;
    std::int64_t seconds = 0;
    bool operator==(const CallCounts&) const = default;
};

// InsertResult: what an insert came to.
enum class InsertResult { Added, AlreadyThere, Failed };

class HistoryStore {
public:
    enum class Access { Write, Read };

    // open: the store at path, created (mode 0600) and migrated when access is Write. False
    // with error() set when it cannot be opened, is damaged or is newer than this program.
    bool open(const std::string& path, Access access);
    void close() { db_.close(); }
    bool isOpen() const { return db_.isOpen(); }
    const std::string& error() const { return error_; }
    // schemaVersion: the version the open file has (0 for an empty one).
    int schemaVersion();

    // insert: one call; a call whose log line the store holds already is AlreadyThere.
    InsertResult insert(const HistoryCall& call);
    // insertAll: the calls in one transaction; nothing is kept when one fails. Counts the
    // added ones and those already there; false with error() set on a failure.
    bool insertAll(const std::vector<HistoryCall>& calls, std::size_t& added, std::size_t& alreadyThere);
    // deleteBefore: removes the calls that began before the local time; how many, or nothing on a failure.
    std::optional<std::int64_t> deleteBefore(const std::string& localTime);
    // select: the calls the filter takes, oldest first; false with error() set on a failure.
    bool select(const CallFilter& filter, const std::function<void(const HistoryCall&)>& each);
    // countBy: the calls the filter takes counted per key; days and hours in their order, the
    // others most calls first (equal ones by key). Days and hours come from the counts the store
    // keeps per hour when the filter names whole hours and nothing else, so a summary of a
    // million calls reads a few thousand rows. False with error() set on a failure.
    bool countBy(const CallFilter& filter, CountKey key, const std::function<void(const CallCounts&)>& each);
    // lastResultCode: the library's result code of the last failure (full disk, read-only, busy).
    int lastResultCode() const { return db_.lastResult(); }

private:
    bool migrate();
    InsertResult insertWith(SqliteStatement& statement, const HistoryCall& call);
    bool runCounts(const std::string& sql, const CallFilter& filter, const std::function<void(const CallCounts&)>& each);
    bool countFromHours(const CallFilter& filter, CountKey key, const std::function<void(const CallCounts&)>& each);
    bool fail(const std::string& what);
    bool failOpen(const std::string& what);  // closes the half-opened file

    SqliteDb db_;
    std::string error_;
    bool hourCounts_ = false;  // the file keeps the counts per hour (version 3 on)
};

// globPattern: a --number pattern with '*' and '?' as a GLOB pattern that takes every other
// character as itself.
std::string globPattern(std::string_view pattern);

}  // namespace linovex::history
