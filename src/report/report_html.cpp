/*
 * Builds self-contained HTML pages about telephone calls as strings, with the style sheet and an
 * SVG bar chart of the days written inline. The two page functions at the end are the way in: they
 * join the page head, a line of totals, the chart and the tables, then close the page. Summary
 * rows are counted elsewhere and come in sorted by day for the chart and the period. Helpers take
 * plain text and escape it as they write it, so callers must not escape first. Nothing is kept
 * between calls.
 */
#include "report/report_html.h"

#include <algorithm>
#include <cstdio>

#include "history/local_dates.h"

namespace linovex::report {

namespace {

using history::HistoryCall;

// The chart's geometry in SVG user units: the plot, the room around it for the legend above,
// the values on the left and the days below, and the width of one day.
constexpr int kPlotHeight = 200;
constexpr int kTop = 40;
constexpr int kLeft = 64;
constexpr int kRight = 16;
// The date labels stand 16 units below the plot and the axis title 10 above the lower edge: with a
// height of 292 that is y 256 and y 282.
constexpr int kBottom = 52;
constexpr int kPlotWidth = 720;  // days share it down to kNarrowestSlot each
constexpr int kWidestSlot = 28;
constexpr int kNarrowestSlot = 3;
constexpr int kLabelSpacing = 44;  // a date label needs about so much
constexpr int kMinimumWidth = 440;  // room for the legend
constexpr std::size_t kMostFilledDays = 3700;  // about ten years of days drawn, empty ones too

// The legend and the bars both take their colours from these three, so a change here keeps them
// matching.
constexpr const char* kAnsweredColour = "#2e7d32";
constexpr const char* kMissedColour = "#c62828";
constexpr const char* kOutgoingColour = "#1565c0";

// number: an SVG coordinate with at most two decimals and no trailing zeros.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    // The two fixed decimals stop the zero stripping before it reaches the whole part: 200.00
    // becomes 200 and not 2, and 12.50 becomes 12.5.
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.001 is printed as -0.00 and arrives here as -0.
    return s == "-0" ? "0" : s;
}

std::string count(const ReportLocale& l, std::int64_t n) { return localCount(l, n); }

// scaleTop: the value at the top of the plot: 1, 2 or 5 times a power of ten, at least the most
// calls of a day.
std::int64_t scaleTop(std::int64_t most) {
    // For 37 calls the candidates run 1, 2, 5, 10, 20, 50 and the result is 50. The result is at
    // least 1, which the division in svgDayChart needs.
    std::int64_t power = 1;
    for (;;) {
        for (const std::int64_t step : {1, 2, 5}) {
            if (step * power >= most) return step * power;
        }
        power *= 10;
    }
}

// tickStep: the step between the value lines, a whole number dividing the top into 2 to 5.
std::int64_t tickStep(std::int64_t top) {
    // A top of 50 gives steps of 10, and a top of 2 fails for 5 and 4 and gives steps of 1.
    for (const std::int64_t parts : {5, 4, 2}) {
        if (top % parts == 0 && top / parts >= 1) return top / parts;
    }
    // Of the values scaleTop returns, 1 alone gets here; its lines are then 0 and 1.
    return top;
}

// withEmptyDays: the days from the first to the last, those without calls as empty rows.
std::vector<SummaryRow> withEmptyDays(const std::vector<SummaryRow>& days) {
    if (days.size() < 2) return days;
    std::vector<SummaryRow> all;
    // The next date expected. Dates are compared as text, so this works for keys whose text order
    // is also their calendar order.
    std::string day = days.front().key;
    for (const SummaryRow& row : days) {
        // A key that is no date, is out of order or comes twice gives the input back unfilled; a
        // repeated key is already smaller than the day expected after it.
        if (!history::parseDate(row.key) || row.key < day) return days;
        while (day < row.key) {
            // Bounds the output when one stray date lies far from the rest. The half-built list is
            // dropped, and the chart then shows the counted days side by side without gaps.
            if (all.size() >= kMostFilledDays) return days;
            SummaryRow empty;
            empty.key = day;
            all.push_back(empty);
            // Minus one day before is the day after. Rows for 1 May and 4 May get empty rows for 2
            // May and 3 May between them.
            day = history::daysBefore(day, -1);
        }
        all.push_back(row);
        day = history::daysBefore(row.key, -1);
    }
    return all;
}

// Returns plain text for the hover title of a day; svgDayChart escapes it.
std::string dayTitle(const SummaryRow& d, const ReportLocale& l) {
    return localDate(l, d.key) + ": " + tr(l, "calls ", "Anrufe ") + count(l, d.calls) + ", " +
           tr(l, "incoming ", "kommend ") + count(l, d.incoming) + " (" + tr(l, "missed ", "verpasst ") +
           count(l, d.missed) + "), " + tr(l, "outgoing ", "gehend ") + count(l, d.outgoing);
}

// The fill goes into the attribute unescaped, so pass constants such as the colours above.
std::string rect(double x, double y, double width, double height, const char* fill) {
    return "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" fill=\"" + fill + "\"/>";
}

// Content is escaped, but anchor and extra are written as they are. Extra follows a closing quote
// directly and so must begin with a space.
std::string text(double x, double y, const char* anchor, const std::string& content, const char* extra = "") {
    return std::string("<text x=\"") + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\"" +
           extra + ">" + htmlText(content) + "</text>";
}

// The class names n, missed, total, totals and chart are written by the functions below and must
// change together with them. In print, the header group repeats the table head on each page, and
// the exact colour adjustment asks the browser to keep the bars' colours.
const char* kStyle = R"css(
body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; font-size: 14px; color: #1a1a1a;
       margin: 1.5em auto; max-width: 72em; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; padding-bottom: 0.2em; }
p.totals { margin-top: 0; color: #444; }
table { border-collapse: collapse; margin-top: 0.5em; }
th, td { padding: 0.2em 0.7em; border-bottom: 1px solid #e2e2e2; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.missed td { color: #b71c1c; }
tr.total td { font-weight: bold; border-top: 2px solid #999; }
svg.chart { max-width: 100%; height: auto; display: block; }
svg.chart text { font-size: 11px; fill: #333; }
@media print {
  body { font-size: 10pt; margin: 0; max-width: none; }
  h2 { break-after: avoid; }
  tr { break-inside: avoid; }
  thead { display: table-header-group; }
  th { background: none; }
  svg.chart { break-inside: avoid; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

// The content policy allows inline styles and nothing else, so a script, image or web font added
// to the page would not load until the policy names it.
std::string pageStart(const std::string& title, const ReportLocale& l) {
    return std::string("<!DOCTYPE html>\n<html lang=\"") + (l.germanTexts ? "de" : "en") +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           htmlText(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + htmlText(title) +
           "</h1>\n";
}

const char* kPageEnd = "</body>\n</html>\n";

SummaryRow totalOf(const std::vector<SummaryRow>& rows) {
    SummaryRow t;
    for (const SummaryRow& r : rows) t += r;
    return t;
}

// totalsLine: the period of the days and what its calls came to.
std::string totalsLine(const std::vector<SummaryRow>& days, const SummaryRow& t, const ReportLocale& l) {
    // The first and last rows are taken as the ends of the period, so days must be sorted. One day
    // shows a single date, and no days leave the period out.
    std::string period;
    if (!days.empty()) {
        period = localDate(l, days.front().key);
        if (days.back().key != days.front().key) period += " \xE2\x80\x93 " + localDate(l, days.back().key);
        period += ": ";
    }
    return "<p class=\"totals\">" + htmlText(period) + htmlText(count(l, t.calls)) + " " +
           tr(l, "calls", "Anrufe") + ", " + htmlText(count(l, t.incoming)) + " " + tr(l, "incoming", "kommend") +
           " (" + htmlText(count(l, t.missed)) + " " + tr(l, "missed", "verpasst") + "), " +
           htmlText(count(l, t.outgoing)) + " " + tr(l, "outgoing", "gehend") + "; " +
           tr(l, "connected", "verbunden") + " " + htmlText(durationText(t.seconds)) + "</p>\n";
}

// The n class aligns figures to the right, as in the matching head cells.
std::string cell(const std::string& content, bool numeric = false) {
    return (numeric ? "<td class=\"n\">" : "<td>") + htmlText(content) + "</td>";
}

std::string countsTable(SummaryKind kind, const std::vector<SummaryRow>& rows, const ReportLocale& l) {
    std::string out = "<table class=\"summary\">\n<thead><tr><th>" + htmlText(summaryTitle(kind, l)) +
                      "</th><th class=\"n\">" + tr(l, "Calls", "Anrufe") + "</th><th class=\"n\">" +
                      tr(l, "Incoming", "Kommend") + "</th><th class=\"n\">" + tr(l, "Outgoing", "Gehend") +
                      "</th><th class=\"n\">" + tr(l, "Missed", "Verpasst") + "</th><th class=\"n\">" +
                      tr(l, "Duration", "Dauer") + "</th></tr></thead>\n<tbody>\n";
    // Appends to out through the reference. The class text is written straight behind the tag
    // name, so it brings its own leading space or is empty.
    auto row = [&](const std::string& key, const SummaryRow& r, const char* cls) {
        out += std::string("<tr") + cls + ">" + cell(key) + cell(count(l, r.calls), true) +
               cell(count(l, r.incoming), true) + cell(count(l, r.outgoing), true) + cell(count(l, r.missed), true) +
               cell(durationText(r.seconds), true) + "</tr>\n";
    };
    for (const SummaryRow& r : rows) row(summaryKeyText(kind, r.key, l), r, "");
    // With a single row the total would only repeat it.
    if (rows.size() > 1) row(tr(l, "Total", "Summe"), totalOf(rows), " class=\"total\"");
    return out + "</tbody>\n</table>\n";
}

std::string callTable(const std::vector<HistoryCall>& calls, const ReportLocale& l) {
    std::string out = std::string("<table class=\"calls\">\n<thead><tr><th>") + tr(l, "Start", "Beginn") +
                      "</th><th>" + tr(l, "Direction", "Richtung") + "</th><th>" + tr(l, "Own", "Eigene") +
                      "</th><th>" + tr(l, "Remote", "Gegenstelle") + "</th><th>Name</th><th class=\"n\">" +
                      tr(l, "Duration", "Dauer") + "</th><th>" + tr(l, "Cause", "Ursache") +
                      "</th>";
    // Decided once for the whole table, so the head and the rows have the same number of cells.
    const bool severalMonitors = fromSeveralMonitors(calls);
    if (severalMonitors) out += "<th>Monitor</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const HistoryCall& c : calls) {
        const bool missed = history::missed(c);
        const std::string direction = !c.incoming ? tr(l, "out", "gehend")
                                      : missed    ? tr(l, "in, missed", "kommend, verpasst")
                                                  : tr(l, "in", "kommend");
        out += std::string(missed ? "<tr class=\"missed\">" : "<tr>") + cell(localDateTime(l, c.start)) +
               cell(direction) + cell(c.own) + cell(c.remote) + cell(shownName(c)) + cell(durationText(c.seconds), true) +
               cell(c.cause) + (severalMonitors ? cell(c.monitor) : std::string()) + "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

}  // namespace

// Escapes both kinds of quote as well, so the result fits element content and quoted attributes
// alike. The continue statements in the switch go on with the while loop.
std::string htmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '"': out += "&quot;"; ++i; continue;
            case '\'': out += "&#39;"; ++i; continue;
            default: break;
        }
        const auto u = static_cast<unsigned char>(c);
        // Control characters other than tab and line feed are replaced, which includes the
        // carriage return and the zero byte.
        if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7F) {
            out += kReplacement;
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceAt(text, i);
        // Without a usable sequence, one byte is replaced and skipped, so that reading resumes at
        // the very next byte and a valid character there is kept.
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Lays out one slot per day from left to right and stacks the day's calls in it. SVG's y grows
// downwards, so heights are subtracted from base, the lower edge of the plot.
std::string svgDayChart(const std::vector<SummaryRow>& counted, const ReportLocale& l) {
    const std::vector<SummaryRow> days = withEmptyDays(counted);
    const int n = static_cast<int>(days.size());
    // 30 days get 720 / 30 = 24 units each and 10 days are held to 28. 400 days are raised to 3,
    // so the plot grows to 1200 units instead of squeezing the bars further.
    const int slot = n == 0 ? kWidestSlot : std::clamp(kPlotWidth / n, kNarrowestSlot, kWidestSlot);
    // About a quarter of the slot stays free as a gap: 24 gives a bar of 18, and the narrowest
    // slot of 3 gives 2.
    const int bar = std::max(2, slot - std::max(1, slot / 4));
    const int plotWidth = std::max(n * slot, 1);
    const int width = std::max(kLeft + plotWidth + kRight, kMinimumWidth);
    const int height = kTop + kPlotHeight + kBottom;
    const int base = kTop + kPlotHeight;
    // Starting at 1 keeps the scale usable when there are no calls.
    std::int64_t most = 1;
    for (const SummaryRow& d : days) most = std::max(most, d.calls);
    const std::int64_t top = scaleTop(most);
    // With a top of 50 one call is 4 units high, so 37 calls reach 148 of the 200 units.
    const double perCall = static_cast<double>(kPlotHeight) / static_cast<double>(top);

    const std::string label = tr(l, "Calls per day", "Anrufe pro Tag");
    std::string out = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" role=\"img\" aria-label=\"" + htmlText(label) +
                      "\">\n";
    // Legend, from the bottom of a bar up.
    const std::pair<const char*, std::string> legend[] = {
        {kAnsweredColour, tr(l, "incoming, answered", "kommend, angenommen")},
        {kMissedColour, tr(l, "incoming, missed", "kommend, verpasst")},
        {kOutgoingColour, tr(l, "outgoing", "gehend")},
    };
    int x = kLeft;
    out += "<g class=\"legend\">";
    for (const auto& [colour, name] : legend) {
        out += rect(x, 12, 12, 12, colour) + text(x + 16, 22, "start", name);
        // Text cannot be measured here, so its width is estimated at 7 units per byte. A name of
        // 18 bytes moves x on by 16 + 126 + 20 = 162, from 64 to 226.
        x += 16 + static_cast<int>(name.size()) * 7 + 20;
    }
    out += "</g>\n";
    // Value lines and their numbers.
    out += "<g class=\"y-axis\">";
    const std::int64_t step = tickStep(top);
    // The step divides the top evenly, so the last line falls exactly on the upper edge of the
    // plot.
    for (std::int64_t v = 0; v <= top; v += step) {
        const double y = base - static_cast<double>(v) * perCall;
        out += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
               std::to_string(kLeft + plotWidth) + "\" y2=\"" + number(y) + "\" stroke=\"" +
               (v == 0 ? "#444" : "#ddd") + "\"/>" + text(kLeft - 6, y + 4, "end", count(l, v));
    }
    // The rotation centre repeats the text's own position, 14 and 140; with another centre the
    // label would swing away from its place.
    out += text(14, kTop + kPlotHeight / 2.0, "middle", tr(l, "Calls", "Anrufe"),
                (" transform=\"rotate(-90 14 " + number(kTop + kPlotHeight / 2.0) + ")\"").c_str());
    out += "</g>\n";
    // The bars.
    out += "<g class=\"bars\">\n";
    // Rounds up, so that labels are at least 44 units apart: slots of 24 label every second day,
    // slots of 3 every fifteenth.
    const int labelEvery = std::max(1, (kLabelSpacing + slot - 1) / slot);
    for (int i = 0; i < n; ++i) {
        const SummaryRow& d = days[static_cast<std::size_t>(i)];
        const double left = kLeft + i * slot + (slot - bar) / 2.0;
        out += "<g class=\"day\"><title>" + htmlText(dayTitle(d, l)) + "</title>";
        double y = base;
        // The parts add up to incoming plus outgoing, while the scale comes from calls; a bar
        // stays inside the plot as long as calls is no smaller than that sum.
        const std::pair<std::int64_t, const char*> parts[] = {
            {d.incoming - d.missed, kAnsweredColour}, {d.missed, kMissedColour}, {d.outgoing, kOutgoingColour}};
        for (const auto& [calls, colour] : parts) {
            if (calls <= 0) continue;
            const double h = static_cast<double>(calls) * perCall;
            // A rect is placed by its upper edge, so y moves up before drawing and is then the
            // floor for the next part.
            y -= h;
            out += rect(left, y, bar, h, colour);
        }
        out += "</g>\n";
        if (i % labelEvery == 0) {
            out += text(kLeft + i * slot + slot / 2.0, base + 16, "middle", localDayOfMonth(l, d.key)) + "\n";
        }
    }
    out += "</g>\n";
    out += text(kLeft + plotWidth / 2.0, height - 10, "middle", tr(l, "Day", "Tag")) + "\n";
    if (n == 0) out += text(width / 2.0, kTop + kPlotHeight / 2.0, "middle", tr(l, "No calls", "Keine Anrufe"));
    return out + "</svg>\n";
}

std::string htmlCallsPage(const std::vector<HistoryCall>& calls, const ReportLocale& l) {
    // Counted once, so the totals, chart and table agree. The chart fills gaps in its own copy,
    // and the table lists the rows as counted.
    const std::vector<SummaryRow> days = summarize(SummaryKind::Day, calls);
    std::string out = pageStart(tr(l, "Linovex: calls", "Linovex: Anrufe"), l);
    out += totalsLine(days, totalOf(days), l);
    out += std::string("<h2>") + tr(l, "Calls per day", "Anrufe pro Tag") + "</h2>\n";
    out += svgDayChart(days, l);
    out += countsTable(SummaryKind::Day, days, l);
    out += std::string("<h2>") + tr(l, "Call list", "Anrufliste") + "</h2>\n";
    out += callTable(calls, l);
    return out + kPageEnd;
}

// The period and chart come from days, the totals and table from rows, so both must be counted
// from the same calls.
std::string htmlSummaryPage(SummaryKind kind, const std::vector<SummaryRow>& rows, const std::vector<SummaryRow>& days,
                            const ReportLocale& l) {
    const std::string per = summaryTitle(kind, l);
    // The German title reuses the column heading, while the English one takes the name of the
    // kind.
    std::string title = std::string(tr(l, "Linovex: calls per ", "Linovex: Anrufe pro ")) +
                        (l.germanTexts ? per : std::string(summaryName(kind)));
    std::string out = pageStart(title, l);
    out += totalsLine(days, totalOf(rows), l);
    if (kind != SummaryKind::Day) {
        out += "<h2>" + htmlText(std::string(tr(l, "Calls per ", "Anrufe pro ")) +
                                 (l.germanTexts ? per : std::string(summaryName(kind)))) +
               "</h2>\n";
        out += countsTable(kind, rows, l);
    }
    out += std::string("<h2>") + tr(l, "Calls per day", "Anrufe pro Tag") + "</h2>\n";
    out += svgDayChart(days, l);
    // For days the table stands below the chart under the same heading, since a section of its own
    // would repeat that heading.
    if (kind == SummaryKind::Day) out += countsTable(kind, rows, l);
    return out + kPageEnd;
}

}  // namespace linovex::report
