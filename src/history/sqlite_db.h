#pragma once
// SqliteDb, SqliteStatement: the few calls of libsqlite3 the history needs, each result
// checked, each handle owned. Values reach SQL only as bound parameters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace linovex::history {

class SqliteDb;

// SqliteStatement: one prepared statement; bind by position (1-based), then step.
class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return statement_ != nullptr; }
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<std::int64_t>& value);
    void bindNull(int index);
    // step: true while a row is there; false at the end or on an error (error() then says it).
    bool step();
    // run: steps to the end; false with error() set on a failure.
    bool run();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;

    const std::string& error() const { return error_; }
    int resultCode() const { return result_; }

private:
    SqliteDb& db_;
    sqlite3_stmt* statement_ = nullptr;
    std::string error_;
    int result_ = 0;
};

// SqliteDb: one connection to a database file.
class SqliteDb {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // open: the file at path (never through a symbolic link); a missing file is created with
    // mode 0600 first (ReadWriteCreate). False with error() set when it cannot be opened.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // execute: SQL without parameters (schema steps, pragmas, transactions).
    bool execute(std::string_view sql);
    // lastError: the library's text of the last failure on this connection.
    std::string lastError() const;
    int lastResult() const;
    std::int64_t changes() const;
    const std::string& error() const { return error_; }
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// Transaction: BEGIN IMMEDIATE when made, ROLLBACK unless commit() worked.
class Transaction {
public:
    explicit Transaction(SqliteDb& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return begun_; }
    bool commit();

private:
    SqliteDb& db_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace linovex::history
