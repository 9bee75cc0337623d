#pragma once
// The report's views (the call list and the summaries) in its formats: text aligned for a
// terminal and html (report_html.h), both with the locale's dates and captions; CSV per
// RFC 4180 (CR LF, quoted where needed) and JSON one array of objects with ISO 8601 times.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_call.h"
#include "history/history_store.h"
#include "report/report_locale.h"
#include "report/report_options.h"
#include "util/text.h"

namespace linovex::report {

// SummaryRow: the calls of one key (a day, a week, an own number ...).
using SummaryRow = history::CallCounts;

// summarize: the rows of a summary; periods and hours in their order, the others most calls first.
std::vector<SummaryRow> summarize(SummaryKind kind, const std::vector<history::HistoryCall>& calls);
// countKeyOf: what the store counts by for a summary (weeks and months are summed from days).
history::CountKey countKeyOf(SummaryKind kind);
// rollUp: the store's counts (countKeyOf) as the summary's rows: days into weeks or months.
std::vector<SummaryRow> rollUp(SummaryKind kind, const std::vector<SummaryRow>& counted);
// summaryKeyText: a row's key as text and html show it (dates and months by the locale).
std::string summaryKeyText(SummaryKind kind, const std::string& key, const ReportLocale& locale);
// summaryTitle: the caption of a summary's key column ("Day", "Tag", ...).
std::string summaryTitle(SummaryKind kind, const ReportLocale& locale);

std::string formatCalls(Format format, const std::vector<history::HistoryCall>& calls, const ReportLocale& locale);
// formatSummary: the rows; html also charts days, the calls per day of the same selection.
std::string formatSummary(Format format, SummaryKind kind, const std::vector<SummaryRow>& rows,
                          const ReportLocale& locale, const std::vector<SummaryRow>& days = {});

// jsonString: a JSON string of UTF-8 text (invalid bytes as U+FFFD).
std::string jsonString(const std::string& text);
// utf8SequenceAt: the length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), 0
// when the bytes there are none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i);
inline constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// fromSeveralMonitors: the calls name more than one monitor (a site's server): text and html
// lists then have a Monitor column; one monitor's list stays as narrow as before.
bool fromSeveralMonitors(const std::vector<history::HistoryCall>& calls);
// shownName: the Name column of text and html lists: the name, else the remote number's place
// in brackets ("(Berlin)"), else nothing.
std::string shownName(const history::HistoryCall& call);
// durationText: "H:MM:SS" (in German as in English).
std::string durationText(std::int64_t seconds);

}  // namespace linovex::report
