/*
 * Writes calls and their summaries as aligned text, CSV or JSON, and hands HTML over to the page
 * functions. A call list in CSV or JSON is driven by one table of columns, while the text form has
 * its own shorter selection. Summary rows come about in two ways: summarize counts them from
 * calls, and rollUp joins rows already counted per day into weeks or months. The locale shapes
 * text and HTML only; CSV and JSON get the raw keys, plain numbers and fixed English names.
 */
#include "report/report_output.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "history/local_dates.h"
#include "report/report_html.h"

namespace linovex::report {

namespace {

using history::HistoryCall;

constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;

// A column of the call list: its name, and its value as text (nothing: empty in text and
// CSV, null in JSON) and whether JSON writes it as a number or a truth value.
enum class Kind { Text, Number, Flag };
// The value function always delivers text, even for numbers and flags; kind then tells the JSON
// writer whether to quote it.
struct Column {
    const char* name;
    Kind kind;
    std::function<std::optional<std::string>(const HistoryCall&)> value;
};

// Keeps "no value" apart from zero: nothing stays nothing, while 0 becomes "0".
std::optional<std::string> number(const std::optional<std::int64_t>& v) {
    if (!v) return std::nullopt;
    return std::to_string(*v);
}

std::optional<std::string> time(const std::optional<std::string>& local, int offset) {
    if (!local) return std::nullopt;
    return history::isoTime(*local, offset);
}

// known: nothing (null in JSON) for a text the history does not know.
std::optional<std::string> known(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The one list behind the CSV header, the CSV rows and the JSON objects, so names and values
// cannot get out of step. Its order is the order of the output, and programs that read CSV by
// position depend on it. It is built at the first call and then reused.
const std::vector<Column>& columns() {
    static const std::vector<Column> list = {
        {"start", Kind::Text, [](const HistoryCall& c) { return time(c.start, c.utcOffsetMinutes); }},
        {"connect", Kind::Text, [](const HistoryCall& c) { return time(c.connect, c.utcOffsetMinutes); }},
        {"end", Kind::Text, [](const HistoryCall& c) { return time(c.end, c.utcOffsetMinutes); }},
        {"direction", Kind::Text, [](const HistoryCall& c) { return std::string(c.incoming ? "in" : "out"); }},
        {"controller", Kind::Number, [](const HistoryCall& c) { return number(c.controller); }},
        {"b_channel", Kind::Number, [](const HistoryCall& c) { return number(c.bChannel); }},
        {"own", Kind::Text, [](const HistoryCall& c) { return c.own; }},
        {"remote", Kind::Text, [](const HistoryCall& c) { return c.remote; }},
        {"redirect", Kind::Text, [](const HistoryCall& c) { return c.redirect; }},
        {"name", Kind::Text, [](const HistoryCall& c) { return c.name; }},
        {"service_code", Kind::Number, [](const HistoryCall& c) { return number(c.serviceCode); }},
        {"service", Kind::Text, [](const HistoryCall& c) { return c.service; }},
        {"seconds", Kind::Number, [](const HistoryCall& c) { return number(c.seconds); }},
        {"ring_seconds", Kind::Number, [](const HistoryCall& c) { return number(c.ringSeconds); }},
        {"cause_value", Kind::Number, [](const HistoryCall& c) { return number(c.causeValue); }},
        {"cause_location", Kind::Number, [](const HistoryCall& c) { return number(c.causeLocation); }},
        {"cause", Kind::Text, [](const HistoryCall& c) { return c.cause; }},
        {"cleared_by", Kind::Text, [](const HistoryCall& c) { return c.clearedBy; }},
        {"aoc_units", Kind::Number, [](const HistoryCall& c) { return number(c.aocUnits); }},
        {"premium", Kind::Flag, [](const HistoryCall& c) { return std::string(c.premium ? "true" : "false"); }},
        {"in_log", Kind::Flag, [](const HistoryCall& c) { return std::string(c.inLog ? "true" : "false"); }},
        {"monitor", Kind::Text, [](const HistoryCall& c) { return c.monitor; }},
        {"remote_e164", Kind::Text, [](const HistoryCall& c) { return known(c.remoteE164); }},
        {"place", Kind::Text, [](const HistoryCall& c) { return known(c.place); }},
        {"number_type", Kind::Text, [](const HistoryCall& c) { return known(c.numberType); }},
    };
    return list;
}

// displayWidth: the characters of UTF-8 text (continuation bytes do not count).
std::size_t displayWidth(const std::string& text) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. "ü" is two
    // bytes, C3 BC, and counts once.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// alignedTable: columns padded to their widest cell, two blanks between, no trailing blanks;
// numbers right-aligned.
std::string alignedTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right) {
    // Two passes: the first finds the widest cell of each column over all rows, header included,
    // the second pads to it. right needs an entry for each column, since it is read by the same
    // index.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Grows to the longest row seen so far; new columns start at width 0, and shorter rows do
        // not shrink it.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += "  ";
            // Cannot go below zero, because the first pass made widths[i] at least as wide as this
            // cell. Counting bytes here would put columns with umlauts out of line.
            const std::string pad(widths[i] - displayWidth(row[i]), ' ');
            line += right[i] ? pad + row[i] : row[i] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

std::string callsAsText(const std::vector<HistoryCall>& calls, const ReportLocale& l) {
    // The monitor column appears only when it tells calls apart; for a single monitor it would
    // repeat the same name in every row.
    const bool severalMonitors = fromSeveralMonitors(calls);
    std::vector<std::vector<std::string>> rows = {{tr(l, "Start", "Beginn"), tr(l, "Dir", "Richtung"),
                                                   tr(l, "Own", "Eigene"), tr(l, "Remote", "Gegenstelle"), "Name",
                                                   tr(l, "Duration", "Dauer"), tr(l, "Cause", "Ursache")}};
    std::vector<bool> right = {false, false, false, false, false, true, false};
    // Header, alignment flags and the rows below must gain the column together, as alignedTable
    // matches them by index.
    if (severalMonitors) {
        rows[0].push_back("Monitor");
        right.push_back(false);
    }
    for (const HistoryCall& c : calls) {
        rows.push_back({localDateTime(l, c.start), c.incoming ? tr(l, "in", "kommend") : tr(l, "out", "gehend"), c.own,
                        c.remote, shownName(c), durationText(c.seconds), c.cause});
        if (severalMonitors) rows.back().push_back(c.monitor);
    }
    return alignedTable(rows, right);
}

std::string callsAsCsv(const std::vector<HistoryCall>& calls) {
    std::string out;
    for (const Column& column : columns()) {
        // Here an empty out marks the first column, which works because the column names are not
        // empty.
        if (!out.empty()) out += ',';
        out += column.name;
    }
    out += "\r\n";
    for (const HistoryCall& c : calls) {
        // A flag is needed in the rows: the first field may be empty, and out already holds the
        // header.
        bool first = true;
        for (const Column& column : columns()) {
            if (!first) out += ',';
            first = false;
            // A missing value becomes an empty field, so in CSV it looks the same as an empty
            // text; JSON keeps the two apart.
            out += csvField(column.value(c).value_or(""));
        }
        out += "\r\n";
    }
    return out;
}

std::string callsAsJson(const std::vector<HistoryCall>& calls) {
    std::string out = "[";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        out += i == 0 ? "\n  {" : ",\n  {";
        bool first = true;
        for (const Column& column : columns()) {
            out += first ? "" : ", ";
            first = false;
            out += jsonString(column.name) + ": ";
            // Numbers and flags go out unquoted, so their value functions must deliver valid JSON
            // such as 42 or true. Text goes through jsonString, and a missing value becomes null
            // whatever its kind.
            const auto value = column.value(calls[i]);
            if (!value) out += "null";
            else if (column.kind == Kind::Text) out += jsonString(*value);
            else out += *value;
        }
        out += '}';
    }
    // Without calls the opening bracket is closed on the same line and gives [], still a valid
    // array.
    out += calls.empty() ? "]\n" : "\n]\n";
    return out;
}

// The key under which summarize counts a call. Days, months and hours are cut straight from the
// start time, and being of fixed width with zeros in front they sort as text in order of time.
std::string keyOf(SummaryKind kind, const HistoryCall& c) {
    const auto date = history::parseDate(c.start.substr(0, 10));
    switch (kind) {
        case SummaryKind::Day: return c.start.substr(0, 10);
        case SummaryKind::Week: return date ? history::isoWeek(date->year, date->month, date->day) : "";
        case SummaryKind::Month: return c.start.substr(0, 7);
        // In 2027-01-04T09:30:00 the hour is the two characters at index 11, here "09". A start
        // too short to hold them gets the empty key, so the call is still counted.
        case SummaryKind::Hour: return c.start.size() >= 13 ? c.start.substr(11, 2) : "";
        case SummaryKind::Msn: return c.own;
        case SummaryKind::Number: return c.remote;
        case SummaryKind::Cause: return c.cause;
        case SummaryKind::Monitor: return c.monitor;
    }
    return "";
}

bool byPeriod(SummaryKind kind) {
    return kind == SummaryKind::Day || kind == SummaryKind::Week || kind == SummaryKind::Month ||
           kind == SummaryKind::Hour;
}

// dayKey: the week or month of a day "YYYY-MM-DD".
std::string dayKey(SummaryKind kind, const std::string& day) {
    // Every kind but Month is taken as Week here; rollUp lets only these two through.
    if (kind == SummaryKind::Month) return day.substr(0, 7);
    const auto date = history::parseDate(day);
    return date ? history::isoWeek(date->year, date->month, date->day) : "";
}

}  // namespace

// The parentheses show that the text is the place of the number and not a name. With neither known
// the result is empty.
std::string shownName(const HistoryCall& c) {
    if (!c.name.empty() || c.place.empty()) return c.name;
    return "(" + c.place + ")";
}

// Comparing with the first call is enough, since the calls differ as soon as one differs from it.
// An empty list gives false, and front() is then not reached, because the lambda never runs.
bool fromSeveralMonitors(const std::vector<HistoryCall>& calls) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const HistoryCall& c) { return c.monitor != calls.front().monitor; });
}

// Week and Month ask for counts per day, as rollUp makes them from day rows. Rows counted with
// this key therefore have to pass through rollUp before they are shown.
history::CountKey countKeyOf(SummaryKind kind) {
    switch (kind) {
        case SummaryKind::Day:
        case SummaryKind::Week:
        case SummaryKind::Month: return history::CountKey::Day;
        case SummaryKind::Hour: return history::CountKey::Hour;
        case SummaryKind::Msn: return history::CountKey::Own;
        case SummaryKind::Number: return history::CountKey::Remote;
        case SummaryKind::Cause: return history::CountKey::Cause;
        case SummaryKind::Monitor: return history::CountKey::Monitor;
    }
    return history::CountKey::Day;
}

// Other kinds come back unchanged, so a caller can pass any kind through here.
std::vector<SummaryRow> rollUp(SummaryKind kind, const std::vector<SummaryRow>& counted) {
    if (kind != SummaryKind::Week && kind != SummaryKind::Month) return counted;
    // Days come in their order, so a week or month is the rows since its first day.
    std::vector<SummaryRow> rows;
    for (const SummaryRow& day : counted) {
        const std::string key = dayKey(kind, day.key);
        // Compares with the last row only, which relies on the days being sorted. 2027-01-31 and
        // 2027-02-01 open two months; a January day after them would open a second row for
        // January.
        if (rows.empty() || rows.back().key != key) {
            rows.push_back(SummaryRow{});
            rows.back().key = key;
        }
        rows.back() += day;
    }
    return rows;
}

// For display only: CSV and JSON write the key itself. Weeks, hours and the kinds that are no
// period look the same in both locales.
std::string summaryKeyText(SummaryKind kind, const std::string& key, const ReportLocale& locale) {
    switch (kind) {
        case SummaryKind::Day: return localDate(locale, key);
        case SummaryKind::Month: return localMonth(locale, key);
        default: return key;
    }
}

std::string summaryTitle(SummaryKind kind, const ReportLocale& l) {
    switch (kind) {
        case SummaryKind::Day: return tr(l, "Day", "Tag");
        case SummaryKind::Week: return tr(l, "Week", "Woche");
        case SummaryKind::Month: return tr(l, "Month", "Monat");
        case SummaryKind::Hour: return tr(l, "Hour", "Stunde");
        case SummaryKind::Msn: return tr(l, "Msn", "MSN");
        case SummaryKind::Number: return tr(l, "Number", "Nummer");
        case SummaryKind::Cause: return tr(l, "Cause", "Ursache");
        case SummaryKind::Monitor: return "Monitor";
    }
    return "";
}

// Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 give 25:00:00. The buffer
// has room for the hours of any 64-bit count.
std::string durationText(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / kSecondsPerHour),
                  static_cast<long long>(seconds % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<long long>(seconds % kSecondsPerMinute));
    return text;
}

std::size_t utf8SequenceAt(std::string_view text, std::size_t i) { return utf8At(text, i).second; }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        // Without the cast a byte from 0x80 up could be negative where char is signed, and would
        // then pass for a control character below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // A well-formed UTF-8 sequence passes whole; anything else becomes U+FFFD.
            const std::size_t length = utf8SequenceAt(text, i);
            if (length > 0) {
                out.append(text, i, length);
                i += length;
            } else {
                // Steps on by a single byte, so a valid sequence right after the bad byte is still
                // found.
                out += kReplacement;
                ++i;
            }
        }
    }
    return out + '"';
}

// Counts in one pass over the calls, which may come in any order, as the map finds the row of each
// key.
std::vector<SummaryRow> summarize(SummaryKind kind, const std::vector<HistoryCall>& calls) {
    std::map<std::string, SummaryRow> byKey;
    for (const HistoryCall& c : calls) {
        const std::string key = keyOf(kind, c);
        // Creates the row with its defaults at the first call of a key; later calls of the key get
        // the same row.
        SummaryRow& row = byKey[key];
        row.key = key;
        ++row.calls;
        // Each call raises exactly one of the two, so incoming and outgoing add up to calls.
        // Missed is counted beside them and is no third part of the sum.
        ++(c.incoming ? row.incoming : row.outgoing);
        row.missed += history::missed(c) ? 1 : 0;
        row.seconds += c.seconds;
    }
    std::vector<SummaryRow> rows;
    for (auto& [key, row] : byKey) rows.push_back(row);
    // The map has put the rows in key order, which for periods is the order of time and stays.
    // Other kinds are sorted by most calls first, and the stable sort leaves ties in key order: A
    // 3, B 5, C 3 becomes B, A, C.
    if (!byPeriod(kind)) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SummaryRow& a, const SummaryRow& b) { return a.calls > b.calls; });
    }
    return rows;
}

// The locale goes to text and HTML only, so CSV and JSON are the same on every machine.
std::string formatCalls(Format format, const std::vector<HistoryCall>& calls, const ReportLocale& locale) {
    switch (format) {
        case Format::Text: return callsAsText(calls, locale);
        case Format::Csv: return callsAsCsv(calls);
        case Format::Json: return callsAsJson(calls);
        case Format::Html: return htmlCallsPage(calls, locale);
    }
    return "";
}

std::string formatSummary(Format format, SummaryKind kind, const std::vector<SummaryRow>& rows,
                          const ReportLocale& l, const std::vector<SummaryRow>& days) {
    // The first CSV column and the first JSON key are named after the kind, for example "week", in
    // English whatever the locale.
    const std::string keyName = summaryName(kind);
    std::string out;
    switch (format) {
        case Format::Text: {
            std::vector<std::vector<std::string>> table = {{summaryTitle(kind, l), tr(l, "Calls", "Anrufe"),
                                                            tr(l, "In", "Kommend"), tr(l, "Out", "Gehend"),
                                                            tr(l, "Missed", "Verpasst"), tr(l, "Duration", "Dauer")}};
            for (const SummaryRow& r : rows) {
                table.push_back({summaryKeyText(kind, r.key, l), localCount(l, r.calls), localCount(l, r.incoming),
                                 localCount(l, r.outgoing), localCount(l, r.missed), durationText(r.seconds)});
            }
            return alignedTable(table, {false, true, true, true, true, true});
        }
        // The chart needs counts per day. A summary by day has them in its own rows, so days is
        // not read then; for the other kinds the caller has to supply days from the same
        // selection.
        case Format::Html: return htmlSummaryPage(kind, rows, kind == SummaryKind::Day ? rows : days, l);
        case Format::Csv:
            out = keyName + ",calls,incoming,outgoing,missed,seconds\r\n";
            for (const SummaryRow& r : rows) {
                out += csvField(r.key) + ',' + std::to_string(r.calls) + ',' + std::to_string(r.incoming) + ',' +
                       std::to_string(r.outgoing) + ',' + std::to_string(r.missed) + ',' + std::to_string(r.seconds) +
                       "\r\n";
            }
            return out;
        case Format::Json:
            out = "[";
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const SummaryRow& r = rows[i];
                out += i == 0 ? "\n  {" : ",\n  {";
                // The key is always written as a string, even an hour such as "09", which as a
                // JSON number could not keep its leading zero.
                out += jsonString(keyName) + ": " + jsonString(r.key) + ", \"calls\": " + std::to_string(r.calls) +
                       ", \"incoming\": " + std::to_string(r.incoming) + ", \"outgoing\": " +
                       std::to_string(r.outgoing) + ", \"missed\": " + std::to_string(r.missed) +
                       ", \"seconds\": " + std::to_string(r.seconds) + "}";
            }
            out += rows.empty() ? "]\n" : "\n]\n";
            return out;
    }
    return out;
}

}  // namespace linovex::report
