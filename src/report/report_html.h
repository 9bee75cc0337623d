#pragma once
// The report as one self-contained HTML page: inline CSS (with a print style), an SVG chart of
// the calls per day drawn here, no script and no external file. A Content-Security-Policy that
// allows no script stands behind the escaping of every text.
#include <string>
#include <string_view>
#include <vector>

#include "history/history_call.h"
#include "report/report_locale.h"
#include "report/report_output.h"

namespace linovex::report {

// htmlText: text as HTML shows it as text: & < > " ' as references, invalid UTF-8 and control
// characters (but tab and line feed) as U+FFFD.
std::string htmlText(std::string_view text);

// svgDayChart: stacked bars per day, from the first day to the last (days without calls are
// there, empty): answered incoming, missed, outgoing from the bottom up, with a title per day
// for hover text, a legend and both axes.
std::string svgDayChart(const std::vector<SummaryRow>& days, const ReportLocale& locale);

// htmlCallsPage: the calls' totals, the chart and table of their days, and the call list.
std::string htmlCallsPage(const std::vector<history::HistoryCall>& calls, const ReportLocale& locale);
// htmlSummaryPage: the summary's table with its totals, and the chart of days (the calls per
// day of the same selection).
std::string htmlSummaryPage(SummaryKind kind, const std::vector<SummaryRow>& rows,
                            const std::vector<SummaryRow>& days, const ReportLocale& locale);

}  // namespace linovex::report
