#pragma once
// The report's views (the call list and the summaries) in its formats: text aligned for a
// terminal, CSV per RFC 4180 (CR LF, quoted where needed), JSON one array of objects with
// ISO 8601 times.
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_call.h"
#include "report_options.h"

namespace linovex::report {

// SummaryRow: the calls of one key (a day, a week, an own number ...).
struct SummaryRow {
    std::string key;
    std::int64_t calls = 0;
    std::int64_t incoming = 0;
    std::int64_t outgoing = 0;
    std::int64_t missed = 0;
    std::int64_t seconds = 0;
};

// summarize: the rows of a summary; periods and hours in their order, the others most calls first.
std::vector<SummaryRow> summarize(SummaryKind kind, const std::vector<history::HistoryCall>& calls);

std::string formatCalls(Format format, const std::vector<history::HistoryCall>& calls);
std::string formatSummary(Format format, SummaryKind kind, const std::vector<SummaryRow>& rows);

// csvField: a field as RFC 4180 writes it (quoted when it holds a comma, a quote or a line break).
std::string csvField(const std::string& text);
// jsonString: a JSON string of UTF-8 text (invalid bytes as U+FFFD).
std::string jsonString(const std::string& text);
// durationText: "H:MM:SS".
std::string durationText(std::int64_t seconds);

}  // namespace linovex::report
