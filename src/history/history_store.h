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
inline constexpr int kSchemaVersion = 2;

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
    // lastResultCode: the library's result code of the last failure (full disk, read-only, busy).
    int lastResultCode() const { return db_.lastResult(); }

private:
    bool migrate();
    bool fail(const std::string& what);
    bool failOpen(const std::string& what);  // closes the half-opened file

    SqliteDb db_;
    std::string error_;
};

// globPattern: a --number pattern with '*' and '?' as a GLOB pattern that takes every other
// character as itself.
std::string globPattern(std::string_view pattern);

}  // namespace linovex::history
