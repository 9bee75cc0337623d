// The history on a PostgreSQL server: how many rows a second the writer sends to a local server
// (Unix socket), and how long `linovex-report month --db URL` takes for a month of 100,000 calls
// (the same rows in a SQLite file beside it, for comparison). The server is the tests' own:
// initdb into a fresh folder, a Unix socket only.
//   build/bench/bench_history_server [WRITER_ROWS] [MONTH_ROWS]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "history/history_writer.h"
#include "pg_server.h"

namespace {

using namespace linovex::history;
using Clock = std::chrono::steady_clock;

// benchCall: every field is computed from i alone, so the server and the file can be given the
// same rows. For i = 30 the start is day 1 + 30 % 28 = 3, hour 30 / 28 % 24 = 1, minute 0, second
// 30: "2026-03-03T01:00:30". Days stay within 1 to 28. The start repeats after 28 * 24 * 60 =
// 40320 rows, but remote and logLine still differ by i.
HistoryCall benchCall(int i) {
    HistoryCall c;
    char start[32];
    std::snprintf(start, sizeof start, "2026-03-%02dT%02d:%02d:%02d", 1 + i % 28, i / 28 % 24, i / 672 % 60, i % 60);
    c.start = start;
    c.utcOffsetMinutes = 60;
    c.incoming = i % 3 != 0;
    c.own = "47" + std::to_string(10 + i % 4);
    c.remote = "030" + std::to_string(1000000 + i);
    c.name = i % 5 == 0 ? "Müller, Hans" : "";
    // Every seventh call has no duration and so gets no connect time; the others last 30 to 629
    // seconds (i = 8 gives 38).
    c.seconds = i % 7 == 0 ? 0 : 30 + i % 600;
    if (c.seconds > 0) c.connect = c.start;
    c.end = c.start;
    c.service = "Sprache";
    c.cause = "3490 aufgelegt";
    c.causeValue = 16;
    c.logLine = "line " + std::to_string(i);
    c.monitor = "house-" + std::to_string(i % 3);
    return c;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// reportSeconds: linovex-report with args, its output to /dev/null; how long it ran.
double reportSeconds(const std::vector<std::string>& args) {
    // The strings live in argv until the child has started. It must not grow once pointers holds
    // their addresses, as growth could move them.
    std::vector<std::string> argv = {LINOVEX_REPORT};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const auto begin = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child opens, redirects and executes; the argument list was built before the fork.
        // _exit is reached when execv fails, and leaves without flushing the stdio buffers copied
        // from the parent.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execv(LINOVEX_REPORT, pointers.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The time covers the start of the process, its work and its exit, as a user at the shell
    // would wait for it.
    const double took = seconds(Clock::now() - begin);
    // -1 stands for a run that was killed or ended with another code than 0, the 127 of a failed
    // execv included.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int writerRows = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int monthRows = argc > 2 ? std::atoi(argv[2]) : 100000;
    // Declared before the stores below, so it is destroyed after them and outlives their
    // connections.
    linovex::testing::PgServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "no server: %s\n", server.why().c_str());
        return 1;
    }
    {
        // The block ends the writer before the store below empties the table.
        WriterSettings settings;
        settings.path = server.url();
        settings.monitor = "bench";
        // The loop below adds without waiting for the writer, so the queue has room for the whole
        // run.
        settings.queueLimit = static_cast<std::size_t>(writerRows);
        HistoryWriter writer(settings, [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
        HistoryCall first = benchCall(0);
        first.logLine = "the first";
        writer.add(first);  // the connection and the tables first
        while (writer.written() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The clock starts once the first row is written, which keeps the setup out of the rate.
        const auto begin = Clock::now();
        for (int i = 0; i < writerRows; ++i) writer.add(benchCall(i));
        // One more than writerRows, for the first row: 20000 rows wait for a count of 20001.
        while (writer.written() < static_cast<std::size_t>(writerRows) + 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double took = seconds(Clock::now() - begin);
        std::printf("writer: %d rows in %.2f s: %.0f rows/s\n", writerRows, took, writerRows / took);
    }
    HistoryStore store;
    // The writer's rows go, so that server and file hold the same month when they are compared.
    if (!store.open(server.url(), HistoryStore::Access::Write) || !store.execute("DELETE FROM calls")) {
        std::fprintf(stderr, "%s\n", store.error().c_str());
        return 1;
    }
    const std::string file = "/tmp/linovex-bench-" + std::to_string(::getpid()) + ".sqlite";
    HistoryStore local;
    if (!local.open(file, HistoryStore::Access::Write)) return 1;
    std::vector<HistoryCall> calls;
    // Built before the clock starts, so that the time below is that of insertAll.
    for (int i = 0; i < monthRows; ++i) calls.push_back(benchCall(i));
    std::size_t added = 0;
    std::size_t already = 0;
    auto begin = Clock::now();
    if (!store.insertAll(calls, added, already)) return 1;
    std::printf("one transaction of %d rows to the server: %.2f s\n", monthRows, seconds(Clock::now() - begin));
    if (!local.insertAll(calls, added, already)) return 1;
    // Fresh planner statistics after the bulk load, so that the reports do not depend on when the
    // server gathers them by itself.
    store.execute("ANALYZE calls");
    for (const auto& [name, db] : {std::pair<const char*, std::string>{"server", server.url()}, {"file", file}}) {
        // Three runs each, so that a first run on cold caches can be told from the later ones.
        for (int run = 0; run < 3; ++run) {
            // The rows of this day are those with i % 28 = 14: 3571 of 100000.
            const double list = reportSeconds({"2026-03-15", "--db", db});  // one day of the month's
            const double month = reportSeconds({"--from", "2026-03-01", "--to", "2026-03-31", "--db", db});
            const double csv = reportSeconds({"--from", "2026-03-01", "--to", "2026-03-31", "--format", "csv", "--db", db});
            const double summary =
                reportSeconds({"--from", "2026-03-01", "--to", "2026-03-31", "--summary", "monitor", "--db", db});
            std::printf("%s, %d rows: the month listed %.2f s, as CSV %.2f s, summed per monitor %.2f s, one day %.3f s\n",
                        name, monthRows, month, csv, summary, list);
        }
    }
    ::unlink(file.c_str());
    ::unlink((file + "-wal").c_str());
    ::unlink((file + "-shm").c_str());
    return 0;
}
