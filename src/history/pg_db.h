#pragma once
// PgDb: the store's port over libpq, for a site's PostgreSQL server shared by several
// monitors. It runs on the writer's thread (or in the report), never on the engine's: the
// connection is non-blocking and every wait on the server (the connection, each statement)
// has a deadline, after which the connection is given up and the store is tried anew later.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "history/sql_db.h"

struct pg_conn;

namespace linovex::history {

// isServerUrl: a target that names a PostgreSQL server (postgresql:// or postgres://).
bool isServerUrl(std::string_view target);
// maskedUrl: the target as it may be shown: a URL's password (in its user part or as a
// password= parameter) becomes "***".
std::string maskedUrl(std::string_view target);

class PgDb final : public SqlDb {
public:
    enum class Mode { ReadWrite, ReadOnly };
    PgDb() = default;
    ~PgDb() override;
    PgDb(const PgDb&) = delete;
    PgDb& operator=(const PgDb&) = delete;

    // open: connects to the server the URL names, within timeout (also the limit of each
    // statement later). hurry, when given and set, cuts every wait to about a second (the
    // writer stopping). ReadOnly sessions cannot change a row. False with error() set.
    bool open(const std::string& url, Mode mode, std::chrono::milliseconds timeout,
              const std::atomic<bool>* hurry = nullptr);
    void close() override;
    bool isOpen() const override { return conn_ != nullptr; }

    const SqlDialect& dialect() const override;
    bool execute(std::string_view sql) override;
    std::optional<std::int64_t> run(std::string_view sql, const std::vector<SqlValue>& params) override;
    bool query(std::string_view sql, const std::vector<SqlValue>& params,
               const std::function<void(const SqlRow&)>& each) override;
    // prepare: the statement is prepared on the server at its first run (the parameters'
    // types then known), run by name from then on.
    std::unique_ptr<SqlStatement> prepare(std::string_view sql) override;
    const std::string& error() const override { return error_; }

private:
    friend class PgPrepared;
    using Clock = std::chrono::steady_clock;
    // send: the statement (with parameters unless simple) handed to the server in full.
    bool send(std::string_view sql, const std::vector<SqlValue>* params, bool singleRows);
    // sendPrepare, sendPrepared: a named statement made on the server, and run.
    bool sendPrepare(const std::string& name, std::string_view sql, const std::vector<SqlValue>& params);
    bool sendPrepared(const std::string& name, const std::vector<SqlValue>& params);
    // flush: what was queued handed to the server in full.
    bool flush();
    // waitFor: until the socket is readable (or writable); false (connection closed) when the
    // deadline passes or the socket fails.
    bool waitFor(bool writable, Clock::time_point& deadline);
    // results: every result of the statement sent to each; the rows changed in changed.
    bool results(const std::function<void(const SqlRow&)>* each, std::int64_t* changed);
    bool fail(const std::string& what);  // gives the connection up

    pg_conn* conn_ = nullptr;
    std::chrono::milliseconds timeout_{10000};
    const std::atomic<bool>* hurry_ = nullptr;
    std::string error_;
    unsigned prepared_ = 0;  // the names of prepared statements: one number each
};

}  // namespace linovex::history
