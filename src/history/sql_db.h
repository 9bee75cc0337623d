#pragma once
// SqlDb: the small port the history's store is written against, with one implementation over
// libsqlite3 (a file) and one over libpq (a site's server). Statements are written once with
// numbered parameters ?1, ?2, ...; what differs between the two lives in an SqlDialect. Values
// reach SQL only as bound parameters.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linovex::history {

// SqlValue: one bound parameter, an integer or a text, either of them possibly NULL (the
// type stays known for a NULL, so a server can type the parameter).
struct SqlValue {
    enum class Type { Integer, Text };
    Type type = Type::Integer;
    bool null = true;
    std::int64_t integer = 0;
    std::string text;

    static SqlValue of(std::int64_t value) { return {Type::Integer, false, value, {}}; }
    static SqlValue of(std::string_view value) { return {Type::Text, false, 0, std::string(value)}; }
    static SqlValue of(const std::optional<std::int64_t>& value) {
        return value ? of(*value) : SqlValue{Type::Integer, true, 0, {}};
    }
    static SqlValue of(const std::optional<std::string>& value) {
        return value ? of(std::string_view(*value)) : SqlValue{Type::Text, true, 0, {}};
    }
    static SqlValue flag(bool on) { return of(static_cast<std::int64_t>(on ? 1 : 0)); }
};

// SqlRow: one row of a result, columns by position from 0.
class SqlRow {
public:
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual std::string text(int column) const = 0;
    std::optional<std::int64_t> optionalInteger(int column) const {
        if (isNull(column)) return std::nullopt;
        return integer(column);
    }
    std::optional<std::string> optionalText(int column) const {
        if (isNull(column)) return std::nullopt;
        return text(column);
    }

protected:
    ~SqlRow() = default;
};

// MigrationStep: the SQL that takes a store from version - 1 (or from nothing) to version.
struct MigrationStep {
    int version;
    std::string_view sql;
};

// SqlDialect: what the two back ends say differently.
struct SqlDialect {
    std::string_view begin;        // a transaction that writes
    std::string_view tableExists;  // count of tables named ?1
    // numberMatch: a number column against the pattern in the parameter named (e.g. "?3").
    std::string (*numberMatch)(std::string_view column, std::string_view parameter);
    std::string (*numberPattern)(std::string_view pattern);  // --number's '*' and '?' for numberMatch
    // migrationLock: run first in the migration's transaction so that monitors starting at
    // once make the tables one after the other ("" when the transaction locks already).
    std::string_view migrationLock;
    // steps: every migration step from an empty store on, in order.
    const std::vector<MigrationStep>& (*steps)();
    // schemaVersion: the version the steps lead to; oldestReadable: the oldest a reader takes
    // as it is (it may lack only what hourCountsFrom and numbersFrom name).
    int schemaVersion;
    int oldestReadable;
    // hourCountsFrom: the version from which the store keeps the calls counted per hour in
    // call_hours (0: never; the summaries then count the calls themselves).
    int hourCountsFrom;
    // numbersFrom: the version from which the calls have remote_e164, place and number_type.
    int numbersFrom;
    // marksFrom: the version from which the store keeps the seen marks of missed calls.
    int marksFrom;
    // searchFrom: the version from which the store has the trigram index call_search of the
    // numbers and names (0: never; a search then reads every call).
    int searchFrom;
    // containsMatch: a text column holding the parameter's LIKE pattern, ASCII case alike.
    std::string (*containsMatch)(std::string_view column, std::string_view parameter);
    // lastId: the row number the last insert of the connection gave.
    std::string_view lastId;
    // importSettings: run before a transaction of many inserts ("" when there are none);
    // largeImportSettings besides for an import of more than a few thousand calls.
    std::string_view importSettings;
    std::string_view largeImportSettings;
};

// SqlStatement: one statement prepared once and run many times (an import's INSERT).
class SqlStatement {
public:
    virtual ~SqlStatement() = default;
    // run: the statement with these parameters; the rows it changed, nothing on a failure.
    virtual std::optional<std::int64_t> run(const std::vector<SqlValue>& params) = 0;
    virtual const std::string& error() const = 0;
};

class SqlDb {
public:
    virtual ~SqlDb() = default;
    virtual const SqlDialect& dialect() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // execute: SQL without parameters, possibly several statements (schema steps, transactions).
    virtual bool execute(std::string_view sql) = 0;
    // run: one statement with parameters; the rows it changed, nothing on a failure.
    virtual std::optional<std::int64_t> run(std::string_view sql, const std::vector<SqlValue>& params) = 0;
    // query: each row of one statement to each, in order; false on a failure (also one after
    // some rows went).
    virtual bool query(std::string_view sql, const std::vector<SqlValue>& params,
                       const std::function<void(const SqlRow&)>& each) = 0;
    // prepare: the statement made ready to run many times; nothing with error() set on a failure.
    virtual std::unique_ptr<SqlStatement> prepare(std::string_view sql) = 0;
    // error: the text of the last failure.
    virtual const std::string& error() const = 0;
    // lastResult: the library's code of the last failure (0 when it has none).
    virtual int lastResult() const { return 0; }
};

// Transaction: begun when made (the dialect's BEGIN), rolled back unless commit() worked.
class Transaction {
public:
    explicit Transaction(SqlDb& db) : db_(db) { begun_ = db_.execute(db_.dialect().begin); }
    ~Transaction() {
        if (begun_ && !done_ && db_.isOpen()) db_.execute("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return begun_; }
    bool commit() {
        if (!begun_ || done_) return false;
        done_ = db_.execute("COMMIT");
        return done_;
    }

private:
    SqlDb& db_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace linovex::history
