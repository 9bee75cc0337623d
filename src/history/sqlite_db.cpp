/*
 * Implements the store's port over a local SQLite file. SqliteDb owns the connection, and
 * SqliteStatement wraps one compiled statement that is bound, stepped and read by column. One-off
 * calls to run and query build such a statement and drop it on return, while SqlitePrepared keeps
 * one and resets it after every run. A false step means either the end or a failure, so callers
 * look at the result code before they trust an answer. Error texts are copied from the statement
 * into the object the caller sees.
 */
#include "history/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "history/history_schema.h"

namespace linovex::history {

namespace {

// createPrivateFile: a missing file made empty with mode 0600 (an empty file is an empty
// database), so the store is never readable by others, not even for a moment. An existing
// path must be a regular file.
bool createPrivateFile(const std::string& path, std::string& error) {
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link is refused even when it leads to a
    // regular file.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return true;
        error = path + " is not a regular file";
        return false;
    }
    // O_EXCL makes the check and the creation one step. If another process made the file since the
    // lstat, EEXIST counts as success, and open then examines what is there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;  // made meanwhile by another process
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

SqliteStatement::SqliteStatement(SqliteDb& db, std::string_view sql) : db_(db) {
    if (!db.isOpen()) {
        error_ = "the store is not open";
        return;
    }
    // The length is passed because a string_view need not end in a NUL. No tail pointer is taken,
    // so anything after the first statement is ignored.
    result_ = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (result_ != SQLITE_OK) error_ = db.lastError();
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go right after the
    // call.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindUnowned(int index, std::string_view text) {
    // SQLITE_STATIC makes no copy: the text has to stay unchanged until it is bound anew or reset
    // clears the bindings.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqliteStatement::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) bind(index, *value);
    else bindNull(index);
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

bool SqliteStatement::step() {
    // Without a compiled statement the result code stays as preparation left it, not SQLITE_DONE,
    // so run reports failure too.
    if (statement_ == nullptr) return false;
    result_ = sqlite3_step(statement_);
    if (result_ == SQLITE_ROW) return true;
    if (result_ != SQLITE_DONE) error_ = db_.lastError();
    return false;
}

bool SqliteStatement::run() {
    while (step()) {
    }
    // The loop also ends on an error; only SQLITE_DONE means the statement ran to its end. Rows it
    // yields are discarded.
    return result_ == SQLITE_DONE;
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings, so they are cleared separately; otherwise pointers from
    // bindUnowned would remain after their texts are gone. The error text is cleared as well and
    // must be read beforehand.
    sqlite3_clear_bindings(statement_);
    error_.clear();
}

// To be asked before the value is read, since SQLite leaves the column's type undefined once a
// read has converted it.
bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<std::int64_t> SqliteStatement::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::string SqliteStatement::text(int column) const {
    // The text is fetched before its size, because this call may convert the value and the byte
    // count has to be that of the converted form. The copy is needed as the pointer ends with the
    // next step or reset.
    const unsigned char* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

SqliteDb::~SqliteDb() { close(); }

bool SqliteDb::open(const std::string& path, Mode mode) {
    close();
    error_.clear();
    if (mode == Mode::ReadWriteCreate && !createPrivateFile(path, error_)) return false;
    struct stat st {};
    // Checked in every mode, since createPrivateFile runs only for ReadWriteCreate and can return
    // without having looked at a file another process made.
    if (::lstat(path.c_str(), &st) != 0) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = path + " is not a regular file";
        return false;
    }
    // SQLITE_OPEN_CREATE is left out on purpose: a missing file is an error here, and creation
    // with mode 0600 belongs to createPrivateFile.
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the error message,
        // so that is read first, and it still has to be closed.
        error_ = db_ != nullptr ? lastError() : sqlite3_errstr(result);
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void SqliteDb::close() {
    // The v2 close tolerates statements not yet finalized: SQLite frees the connection when the
    // last of them goes, so a prepared statement may be destroyed later than the close.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDb::execute(std::string_view sql) {
    if (db_ == nullptr) {
        error_ = "the store is not open";
        return false;
    }
    // sqlite3_exec needs a text that ends in a NUL, which a string_view does not promise. It runs
    // the statements in turn and stops at the first failure, leaving the earlier ones done.
    const std::string text(sql);
    char* message = nullptr;
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (result == SQLITE_OK) return true;
    error_ = message != nullptr ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    return false;
}

std::string SqliteDb::lastError() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "the store is not open"; }

int SqliteDb::lastResult() const { return db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE; }

// Counts the rows of the latest completed INSERT, UPDATE or DELETE on this connection, so it has
// to be read before another one runs.
std::int64_t SqliteDb::changes() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }

namespace {

// bindAll: the parameters in order from ?1 on; texts uncopied when the statement is reset
// before params go.
void bindAll(SqliteStatement& s, const std::vector<SqlValue>& params, bool unowned = false) {
    int index = 1;
    for (const SqlValue& value : params) {
        if (value.null) s.bindNull(index);
        else if (value.type == SqlValue::Type::Integer) s.bind(index, value.integer);
        else if (unowned) s.bindUnowned(index, std::string_view(value.text));
        else s.bind(index, std::string_view(value.text));
        ++index;
    }
}

class SqliteRow final : public SqlRow {
public:
    explicit SqliteRow(const SqliteStatement& s) : s_(s) {}
    bool isNull(int column) const override { return s_.isNull(column); }
    std::int64_t integer(int column) const override { return s_.integer(column); }
    std::string text(int column) const override { return s_.text(column); }

private:
    const SqliteStatement& s_;
};

// SqlitePrepared: prepared once; each run resets it and binds anew.
class SqlitePrepared final : public SqlStatement {
public:
    SqlitePrepared(SqliteDb& db, std::string_view sql) : db_(db), s_(db, sql) {}
    bool prepared() const { return s_.prepared(); }
    std::optional<std::int64_t> run(const std::vector<SqlValue>& params) override {
        // Bound without copies: the statement is reset (its bindings cleared) before run returns.
        error_.clear();
        bindAll(s_, params, true);
        const bool ran = s_.run();
        // Taken before the reset below, which clears the statement's own text.
        if (!ran) error_ = s_.error();
        const std::int64_t changed = db_.changes();
        s_.reset();
        if (!ran) return std::nullopt;
        return changed;
    }
    // Falls back to the statement's text for a failed preparation, which happens before any run
    // has set error_.
    const std::string& error() const override { return error_.empty() ? s_.error() : error_; }

private:
    SqliteDb& db_;
    SqliteStatement s_;
    std::string error_;
};

}  // namespace

std::unique_ptr<SqlStatement> SqliteDb::prepare(std::string_view sql) {
    auto statement = std::make_unique<SqlitePrepared>(*this, sql);
    if (!statement->prepared()) {
        error_ = statement->error();
        return nullptr;
    }
    return statement;
}

const SqlDialect& SqliteDb::dialect() const { return sqliteDialect(); }

std::optional<std::int64_t> SqliteDb::run(std::string_view sql, const std::vector<SqlValue>& params) {
    SqliteStatement s(*this, sql);
    if (!s.prepared()) {
        error_ = s.error();
        return std::nullopt;
    }
    bindAll(s, params);
    if (!s.run()) {
        error_ = s.error();
        return std::nullopt;
    }
    return changes();
}

bool SqliteDb::query(std::string_view sql, const std::vector<SqlValue>& params,
                     const std::function<void(const SqlRow&)>& each) {
    SqliteStatement s(*this, sql);
    if (!s.prepared()) {
        error_ = s.error();
        return false;
    }
    bindAll(s, params);
    // One row object serves the whole result, as it reads whichever row the statement stands on.
    // The callback has to copy what it wants to keep.
    const SqliteRow row(s);
    while (s.step()) each(row);
    // Tells a finished result from one cut short by an error; rows delivered before the error are
    // not taken back.
    if (s.resultCode() == SQLITE_DONE) return true;
    error_ = s.error();
    return false;
}

}  // namespace linovex::history
