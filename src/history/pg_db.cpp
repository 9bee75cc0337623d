/*
 * Runs SQL on a PostgreSQL server through libpq's asynchronous calls, so that waiting happens in
 * waitFor under a deadline. A statement is queued by one of the send methods, pushed out by flush,
 * and its answers are read to the end by results before the next may be sent. Two kinds of failure
 * are kept apart: a refused statement sets the error and leaves the connection open, while a
 * timeout or a libpq or socket failure goes through fail, which closes it. A PgPrepared borrows
 * its PgDb for these same steps and must not outlive it.
 */
#include "history/pg_db.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "history/history_schema.h"

namespace linovex::history {

namespace {

using namespace std::chrono_literals;

// The parameters' types as the server's catalog numbers them (pg_type: int8, text).
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr auto kHurried = 1s;
constexpr auto kPollSlice = 100ms;

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

std::string trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// numbered: the statement's ?N parameters as the server writes them ($N); a '?' inside a
// quoted literal stays.
std::string numbered(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A doubled quote inside a literal flips the flag twice and so leaves it as it was: in
        // 'it''s ?1' the ?1 stays, while a ?1 outside quotes becomes $1.
        if (c == '\'') quoted = !quoted;
        const bool parameter = !quoted && c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9';
        out += parameter ? '$' : c;
    }
    return out;
}

class PgRow final : public SqlRow {
public:
    PgRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    std::int64_t integer(int column) const override {
        const char* text = PQgetvalue(result_, row_, column);
        // Results are requested in text form, so a number arrives as digits. A NULL arrives as an
        // empty text and leaves the value at 0; only isNull tells it from a real 0.
        std::int64_t value = 0;
        std::from_chars(text, text + std::strlen(text), value);
        return value;
    }
    std::string text(int column) const override {
        // The length comes from libpq, and the bytes are copied because the result is freed once
        // its rows have been handed out.
        return {PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column))};
    }

private:
    const PGresult* result_;
    int row_;
};

// Replaces libpq's default notice processor, which would print the server's notices to stderr.
void quiet(void*, const char*) {}

}  // namespace

bool isServerUrl(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string maskedUrl(std::string_view target) {
    if (!isServerUrl(target)) return std::string(target);
    const std::size_t authority = target.find("://") + 3;
    std::size_t authorityEnd = target.find_first_of("/?#", authority);
    if (authorityEnd == std::string_view::npos) authorityEnd = target.size();
    std::string out(target.substr(0, authority));
    const std::string_view auth = target.substr(authority, authorityEnd - authority);
    // The last '@' ends the user part, so a password that itself holds an '@' is still replaced
    // whole. The first ':' before it starts the password; without one there is nothing to hide
    // here.
    const std::size_t at = auth.rfind('@');
    const std::size_t colon = at == std::string_view::npos ? std::string_view::npos : auth.substr(0, at).find(':');
    if (colon != std::string_view::npos) {
        out += auth.substr(0, colon);
        out += ":***";
        out += auth.substr(at);
    } else {
        out += auth;
    }
    // The parameters: password=VALUE up to the next '&' or '#'.
    const std::string_view rest = target.substr(authorityEnd);
    std::size_t i = 0;
    while (i < rest.size()) {
        out += rest[i];
        const bool parameterStart = rest[i] == '?' || rest[i] == '&';
        ++i;
        if (parameterStart && rest.substr(i).starts_with("password=")) {
            out += "password=***";
            i += std::strlen("password=");
            while (i < rest.size() && rest[i] != '&' && rest[i] != '#') ++i;
        }
    }
    return out;
}

PgDb::~PgDb() { close(); }

const SqlDialect& PgDb::dialect() const { return postgresDialect(); }

void PgDb::close() {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
}

// Returns false so that a caller can report and leave in one statement. After it conn_ is null,
// and nothing may be sent until open succeeds again.
bool PgDb::fail(const std::string& what) {
    error_ = what;
    close();
    return false;
}

bool PgDb::open(const std::string& url, Mode mode, std::chrono::milliseconds timeout, const std::atomic<bool>* hurry) {
    close();
    error_.clear();
    timeout_ = timeout;
    hurry_ = hurry;
    // Rounded up to whole seconds and never below 2: 2500 ms gives "3", 500 ms gives "2". The loop
    // below keeps the finer limit itself.
    const std::string seconds = std::to_string(std::max<long long>(2, std::chrono::ceil<std::chrono::seconds>(timeout).count()));
    // Ours first: what the URL says comes later and wins.
    const char* keywords[] = {"connect_timeout", "client_encoding", "application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), "UTF8", "linovex", url.c_str(), nullptr};
    // The final 1 makes libpq expand dbname as a connection string; without it the whole URL would
    // be taken for a database's name.
    conn_ = PQconnectStartParams(keywords, values, 1);
    if (conn_ == nullptr) return fail("out of memory");
    PQsetNoticeProcessor(conn_, quiet, nullptr);
    if (PQstatus(conn_) == CONNECTION_BAD) return fail(trimmed(PQerrorMessage(conn_)));
    auto deadline = Clock::now() + timeout_;
    // libpq asks that the first wait be for writing, as if PQconnectPoll had just returned this
    // state. One deadline then covers the whole connection, however many rounds it takes.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) return fail(trimmed(PQerrorMessage(conn_)));
        if (!waitFor(state == PGRES_POLLING_WRITING, deadline)) return false;
        state = PQconnectPoll(conn_);
    }
    // From here on a send may leave bytes queued instead of blocking, which is why each of the
    // send methods ends in flush.
    if (PQsetnonblocking(conn_, 1) != 0) return fail(trimmed(PQerrorMessage(conn_)));
    // A refused SET leaves the connection open, so it is closed here: a ReadOnly open must not
    // leave behind a session that can write. The error text survives the close.
    if (mode == Mode::ReadOnly && !execute("SET default_transaction_read_only = on")) {
        close();
        return false;
    }
    return true;
}

bool PgDb::waitFor(bool writable, Clock::time_point& deadline) {
    for (;;) {
        const auto now = Clock::now();
        // The deadline is the caller's own variable, so a shortened one stays short over repeated
        // waits. Taking the minimum keeps a later pass from pushing it out by another second.
        if (hurry_ != nullptr && hurry_->load()) deadline = std::min(deadline, now + kHurried);
        if (now >= deadline) {
            return fail("no answer from the server within " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout_).count()) + " s");
        }
        // Asked for anew on every pass, since libpq may change the socket while it is connecting.
        const int fd = PQsocket(conn_);
        if (fd < 0) return fail("the connection to the server is closed");
        pollfd p{fd, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
        // The cast drops fractions of a millisecond, so 0.4 ms left would poll with 0 and spin;
        // the added 1 ms prevents that. The 100 ms cap bounds how long a newly set hurry flag goes
        // unnoticed.
        const auto slice = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms,
                                    std::chrono::milliseconds(kPollSlice));
        const int ready = ::poll(&p, 1, static_cast<int>(slice.count()));
        // An error or hang-up on the socket also counts as ready; the libpq call that follows the
        // wait is what reports it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
    }
}

namespace {

// ServerParams: the parameters as libpq takes them: their types, and texts (NULL as nullptr).
struct ServerParams {
    std::vector<Oid> types;
    std::vector<std::string> texts;
    std::vector<const char*> values;

    explicit ServerParams(const std::vector<SqlValue>& params) {
        texts.reserve(params.size());
        for (const SqlValue& p : params) {
            // The type is taken from the parameter even when it is NULL, so the server need not
            // infer it.
            types.push_back(p.type == SqlValue::Type::Integer ? kInt8Oid : kTextOid);
            // A NULL still takes an empty place in texts, which keeps the indexes of the three
            // vectors aligned.
            if (p.null) texts.emplace_back();
            else texts.push_back(p.type == SqlValue::Type::Integer ? std::to_string(p.integer) : validText(p.text));
        }
        // The pointers are taken only once texts is complete, because a growing vector may move
        // its strings and leave earlier pointers dangling. They point into this object, which has
        // to live until the send call returns.
        for (std::size_t i = 0; i < params.size(); ++i) values.push_back(params[i].null ? nullptr : texts[i].c_str());
    }
    int count() const { return static_cast<int>(types.size()); }
};

}  // namespace

bool PgDb::send(std::string_view sql, const std::vector<SqlValue>* params, bool singleRows) {
    if (conn_ == nullptr) {
        error_ = "the store is not open";
        return false;
    }
    const std::string text = numbered(sql);
    int sent = 0;
    if (params == nullptr) {
        // The simple protocol accepts several statements in one text, as execute needs; the call
        // with parameters below accepts just one.
        sent = PQsendQuery(conn_, text.c_str());
    } else {
        const ServerParams p(*params);
        sent = PQsendQueryParams(conn_, text.c_str(), p.count(), p.types.data(), p.values.data(), nullptr, nullptr, 0);
    }
    if (sent == 0) return fail(trimmed(PQerrorMessage(conn_)));
    // Has to come straight after the send and before any result is fetched. Rows then arrive one
    // by one instead of the whole answer being held in memory.
    if (singleRows) PQsetSingleRowMode(conn_);
    return flush();
}

bool PgDb::sendPrepare(const std::string& name, std::string_view sql, const std::vector<SqlValue>& params) {
    if (conn_ == nullptr) {
        error_ = "the store is not open";
        return false;
    }
    const ServerParams p(params);
    // The parameter types are fixed here by the first run's values. sendPrepared passes values
    // alone, so later runs must keep the same type at each position.
    if (PQsendPrepare(conn_, name.c_str(), numbered(sql).c_str(), p.count(), p.types.data()) == 0) {
        return fail(trimmed(PQerrorMessage(conn_)));
    }
    return flush();
}

bool PgDb::sendPrepared(const std::string& name, const std::vector<SqlValue>& params) {
    if (conn_ == nullptr) {
        error_ = "the store is not open";
        return false;
    }
    const ServerParams p(params);
    if (PQsendQueryPrepared(conn_, name.c_str(), p.count(), p.values.data(), nullptr, nullptr, 0) == 0) {
        return fail(trimmed(PQerrorMessage(conn_)));
    }
    return flush();
}

bool PgDb::flush() {
    // Set once for the whole flush and not renewed by progress, unlike the deadline in results.
    auto deadline = Clock::now() + timeout_;
    for (;;) {
        const int flushed = PQflush(conn_);
        if (flushed == 0) return true;
        if (flushed < 0) return fail(trimmed(PQerrorMessage(conn_)));
        // The server may wait for us to read before it reads on: take in what it says.
        if (!waitFor(true, deadline)) return false;
        if (PQconsumeInput(conn_) == 0) return fail(trimmed(PQerrorMessage(conn_)));
    }
}

bool PgDb::results(const std::function<void(const SqlRow&)>* each, std::int64_t* changed) {
    std::string statementError;
    auto deadline = Clock::now() + timeout_;
    for (;;) {
        // PQgetResult would block while an answer is incomplete, so input is taken in until libpq
        // has a whole result ready.
        while (PQisBusy(conn_) != 0) {
            if (!waitFor(false, deadline)) return false;
            if (PQconsumeInput(conn_) == 0) return fail(trimmed(PQerrorMessage(conn_)));
            deadline = Clock::now() + timeout_;  // a limit on silence, not on a long answer
        }
        const Result result(PQgetResult(conn_));
        // Null marks the end of the statement's answers. The loop goes on to this point even after
        // an error, because libpq accepts no new statement before it.
        if (!result) break;
        switch (PQresultStatus(result.get())) {
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK:
                // In single-row mode each row is a result of its own, followed by an empty
                // PGRES_TUPLES_OK; the same loop serves both. The callback must not use this PgDb,
                // whose connection is still in the middle of an answer.
                if (each != nullptr && statementError.empty()) {
                    const int rows = PQntuples(result.get());
                    for (int row = 0; row < rows; ++row) (*each)(PgRow(result.get(), row));
                }
                break;
            case PGRES_COMMAND_OK:
                if (changed != nullptr) {
                    // The count is a text, empty for commands that affect no rows, which adds 0.
                    const char* count = PQcmdTuples(result.get());
                    std::int64_t n = 0;
                    std::from_chars(count, count + std::strlen(count), n);
                    *changed += n;
                }
                break;
            default:
                // The first error is kept, as later ones may merely follow from it.
                if (statementError.empty()) statementError = trimmed(PQresultErrorMessage(result.get()));
                if (statementError.empty()) statementError = "the server refused the statement";
                break;
        }
    }
    // Tested before the statement's own error, since a lost connection has to be closed even when
    // the server gave a reason first.
    if (PQstatus(conn_) == CONNECTION_BAD) {
        return fail(statementError.empty() ? trimmed(PQerrorMessage(conn_)) : statementError);
    }
    if (!statementError.empty()) {
        error_ = statementError;
        return false;
    }
    return true;
}

bool PgDb::execute(std::string_view sql) { return send(sql, nullptr, false) && results(nullptr, nullptr); }

std::optional<std::int64_t> PgDb::run(std::string_view sql, const std::vector<SqlValue>& params) {
    std::int64_t changed = 0;
    if (!send(sql, &params, false) || !results(nullptr, &changed)) return std::nullopt;
    return changed;
}

bool PgDb::query(std::string_view sql, const std::vector<SqlValue>& params,
                 const std::function<void(const SqlRow&)>& each) {
    // Rows reach the callback as they arrive, so a false return can follow rows already delivered.
    return send(sql, &params, true) && results(&each, nullptr);
}

}  // namespace linovex::history

namespace linovex::history {

// PgPrepared: a named statement of the session; given back when done unless the transaction
// failed (it ends with the session then).
class PgPrepared final : public SqlStatement {
public:
    PgPrepared(PgDb& db, std::string_view sql, std::string name) : db_(db), sql_(sql), name_(std::move(name)) {}
    ~PgPrepared() override {
        // In a failed transaction the server refuses everything but its end, so DEALLOCATE would
        // only replace the error text with a less useful one. A null connection means the session,
        // and the statement with it, is gone.
        if (made_ && db_.conn_ != nullptr && PQtransactionStatus(db_.conn_) != PQTRANS_INERROR) {
            db_.execute("DEALLOCATE " + name_);
        }
    }
    PgPrepared(const PgPrepared&) = delete;
    PgPrepared& operator=(const PgPrepared&) = delete;

    std::optional<std::int64_t> run(const std::vector<SqlValue>& params) override {
        if (!made_) {
            if (!db_.sendPrepare(name_, sql_, params) || !db_.results(nullptr, nullptr)) return failed();
            // Set only after the server has accepted the statement, so a refused preparation is
            // tried again at the next run.
            made_ = true;
        }
        std::int64_t changed = 0;
        if (!db_.sendPrepared(name_, params) || !db_.results(nullptr, &changed)) return failed();
        return changed;
    }
    const std::string& error() const override { return error_; }

private:
    std::optional<std::int64_t> failed() {
        // Copied, because the next failure on the shared PgDb overwrites its text.
        error_ = db_.error();
        return std::nullopt;
    }

    PgDb& db_;
    std::string sql_;
    std::string name_;
    std::string error_;
    bool made_ = false;
};

std::unique_ptr<SqlStatement> PgDb::prepare(std::string_view sql) {
    if (conn_ == nullptr) {
        error_ = "the store is not open";
        return nullptr;
    }
    // Nothing is sent yet, so an error in the SQL shows at the first run. The counter is not reset
    // by close, so names do not repeat within one PgDb: linovex_1, linovex_2 and so on.
    return std::make_unique<PgPrepared>(*this, sql, "linovex_" + std::to_string(++prepared_));
}

}  // namespace linovex::history
