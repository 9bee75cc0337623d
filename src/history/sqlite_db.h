#pragma once
// SqliteDb, SqliteStatement: the few calls of libsqlite3 the history needs, each result
// checked, each handle owned; SqliteDb is the store's port over a file. Values reach SQL only
// as bound parameters.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "history/sql_db.h"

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
    // bindUnowned: the text not copied; it must outlive the step (until reset()).
    void bindUnowned(int index, std::string_view text);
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
class SqliteDb final : public SqlDb {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };
    SqliteDb() = default;
    ~SqliteDb() override;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // open: the file at path (never through a symbolic link); a missing file is created with
    // mode 0600 first (ReadWriteCreate). False with error() set when it cannot be opened.
    bool open(const std::string& path, Mode mode);
    void close() override;
    bool isOpen() const override { return db_ != nullptr; }

    const SqlDialect& dialect() const override;
    // execute: SQL without parameters (schema steps, pragmas, transactions).
    bool execute(std::string_view sql) override;
    std::optional<std::int64_t> run(std::string_view sql, const std::vector<SqlValue>& params) override;
    bool query(std::string_view sql, const std::vector<SqlValue>& params,
               const std::function<void(const SqlRow&)>& each) override;
    std::unique_ptr<SqlStatement> prepare(std::string_view sql) override;
    // lastError: the library's text of the last failure on this connection.
    std::string lastError() const;
    int lastResult() const override;
    std::int64_t changes() const;
    const std::string& error() const override { return error_; }
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace linovex::history
