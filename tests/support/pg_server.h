#pragma once
// PgServer: a PostgreSQL server of the test's own (Debian's postgresql package): initdb into
// a fresh folder, listening only on a Unix socket in that folder (no TCP port), stopped and
// removed at the end. initdb and the server refuse to run as root: then they run as "nobody"
// in a folder that user owns.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace linovex::testing {

class PgServer {
public:
    // Makes the cluster and starts the server; installed() and ready() say how far it came.
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // installed: initdb and postgres were found (/usr/lib/postgresql/VERSION/bin).
    bool installed() const { return !bin_.empty(); }
    bool ready() const { return pid_ > 0; }
    // why: what went wrong, with the server's own log.
    std::string why() const;
    // url: the database "postgres" as user "linovex" through the socket; password, when not
    // empty, goes into the URL (the server trusts its socket and never asks).
    std::string url(const std::string& password = "") const;
    // stop: a fast shutdown, waited for; start: the server again on the same data.
    bool stop();
    bool start();

private:
    bool run(const std::string& program, const std::string& args_joined_by_newline, bool wait);
    bool waitUntilAccepting(std::chrono::milliseconds limit);

    std::string bin_;     // the folder of initdb and postgres
    std::string folder_;  // the socket's folder, holding data/ and the server's log
    uid_t uid_ = 0;       // whom the server runs as
    gid_t gid_ = 0;
    bool dropRoot_ = false;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace linovex::testing
