#pragma once
// The history as the web view answers for it: /api/calls (a page of the selection, newest
// first), /api/summary (counts per day, hour, own number, remote number or cause) and
// /report.html (linovex-report's HTML page of the same selection). The query takes the
// filters of linovex-report. Read on the server's threads, each request with a read-only
// store of its own (a pool of them, opened once), never on the session's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace linovex::web {

// Query: a query parameter's value, nothing when the request has none.
using Query = std::function<std::optional<std::string>(const char* key)>;

inline constexpr std::int64_t kDefaultPageSize = 50;
inline constexpr std::int64_t kMaxPageSize = 500;
inline constexpr std::size_t kMaxReportCalls = 20000;  // a report page lists at most so many calls

// parseCallFilter: the filters of the query (from, to, period, msn, number, text, in, out,
// missed, unknown); today ("YYYY-MM-DD") is what the periods count from. False with error set
// for a value that is wrong.
bool parseCallFilter(const Query& query, const std::string& today, history::CallFilter& filter, std::string& error);

// callJson: one call as /api/calls lists it.
std::string callJson(const history::HistoryCall& call);

struct HistoryAnswer {
    unsigned status = 200;
    std::string body;
    bool html = false;
};

class HistoryReader {
public:
    explicit HistoryReader(std::string file);
    ~HistoryReader();

    HistoryAnswer calls(const Query& query);
    HistoryAnswer summary(const Query& query);
    // report: German captions when the browser's first language (Accept-Language) is German.
    HistoryAnswer report(const Query& query, const std::string& acceptLanguage);

private:
    // Store: a read-only store taken from the pool for one request, and given back.
    class Lease;
    std::unique_ptr<history::HistoryStore> take(std::string& error);
    void giveBack(std::unique_ptr<history::HistoryStore> store);

    std::string file_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<history::HistoryStore>> idle_;
};

}  // namespace linovex::web
