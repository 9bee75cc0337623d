/*
 * Turns the command line into one ReportOptions: an action, an output format and a filter for the
 * calls. The arguments are read once from left to right, and where two of them set the same field,
 * the later one stands. Period words and the dates of --from and --to end up in the same two
 * filter fields, as midnights, with the upper one already on the day after the last. The first
 * wrong argument ends the reading with a message in error.
 */
#include "report/report_options.h"

#include <array>
#include <utility>

#include "history/local_dates.h"

namespace linovex::report {

namespace {

// Serves both directions: parseArguments looks up the kind by its word, summaryName the word by
// its kind. A new SummaryKind needs its row here and the array size raised.
constexpr std::array<std::pair<SummaryKind, const char*>, 8> kSummaries = {{
    {SummaryKind::Day, "day"},
    {SummaryKind::Week, "week"},
    {SummaryKind::Month, "month"},
    {SummaryKind::Hour, "hour"},
    {SummaryKind::Msn, "msn"},
    {SummaryKind::Number, "number"},
    {SummaryKind::Cause, "cause"},
    {SummaryKind::Monitor, "monitor"},
}};

std::string dayStart(const std::string& date) { return date + "T00:00:00"; }

}  // namespace

// The range is half open: to is the first day no longer in it. A period runs to its calendar end,
// not to today, so "month" on 2027-01-04 gives 2027-01-01 and 2027-02-01. On false, from and to
// keep what they held.
bool periodRange(const std::string& word, const std::string& today, std::string& from, std::string& to) {
    const auto t = history::parseDate(today);
    if (!t) return false;
    if (word == "today") {
        from = today;
        to = history::daysBefore(today, -1);
    } else if (word == "yesterday") {
        from = history::daysBefore(today, 1);
        to = today;
    } else if (word == "week") {
        // Goes back by the weekday's number, so the week begins on the day that weekdayOf counts
        // as 0. A negative count makes daysBefore go forward, here to the first day of the next
        // week.
        from = history::daysBefore(today, history::weekdayOf(t->year, t->month, t->day));
        to = history::daysBefore(from, -7);
    } else if (word == "month") {
        from = history::dateText(t->year, t->month, 1);
        // December has no month 13 to step to: 2027-12 ends at 2028-01-01.
        to = t->month == 12 ? history::dateText(t->year + 1, 1, 1) : history::dateText(t->year, t->month + 1, 1);
    } else if (word == "year") {
        from = history::dateText(t->year, 1, 1);
        to = history::dateText(t->year + 1, 1, 1);
    } else if (history::parseDate(word)) {
        from = word;
        to = history::daysBefore(word, -1);
    } else {
        return false;
    }
    return true;
}

const char* summaryName(SummaryKind kind) {
    for (const auto& [k, name] : kSummaries) {
        if (k == kind) return name;
    }
    return "day";
}

bool parseArguments(const std::vector<std::string>& args, const std::string& today, ReportOptions& o,
                    std::string& error) {
    // Starts from the defaults, so nothing from an earlier use of the same object stays in force.
    o = ReportOptions{};
    bool periodGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as an option or period. It takes the next argument even if that starts with a
        // hyphen, and fails only at the end of the list.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Returns at once: arguments after it are not looked at, and the check of --in against
            // --out is skipped.
            o.action = Action::Help;
            return true;
        } else if (a == "--version") {
            o.action = Action::Version;
            return true;
        } else if (a == "--db") {
            if (!value(v)) return false;
            o.db = v;
        } else if (a == "--import") {
            if (!value(o.logPath)) return false;
            // --import and --log fill the same logPath, and action holds one value, so the last
            // option that sets either of them decides.
            o.action = Action::Import;
        } else if (a == "--lookup") {
            if (!value(o.lookup)) return false;
            o.action = Action::Lookup;
        } else if (a == "--rebuild") {
            o.action = Action::Rebuild;
        } else if (a == "--log") {
            if (!value(o.logPath)) return false;
        } else if (a == "--format") {
            if (!value(v)) return false;
            if (v == "text") o.format = Format::Text;
            else if (v == "csv") o.format = Format::Csv;
            else if (v == "json") o.format = Format::Json;
            else if (v == "html") o.format = Format::Html;
            else {
                error = "--format takes text, csv, json or html, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--summary") {
            if (!value(v)) return false;
            bool known = false;
            for (const auto& [kind, name] : kSummaries) {
                if (v == name) {
                    o.summary = kind;
                    known = true;
                }
            }
            if (!known) {
                error = "--summary takes day, week, month, hour, msn, number, cause or monitor, not \"" + v + "\"";
                return false;
            }
            o.action = Action::Summary;
        } else if (a == "--from" || a == "--to") {
            if (!value(v)) return false;
            if (!history::parseDate(v)) {
                error = a + " takes a date YYYY-MM-DD, not \"" + v + "\"";
                return false;
            }
            // Both bounds become midnights: --from 2027-01-04 gives 2027-01-04T00:00:00, while
            // --to 2027-01-04 gives 2027-01-05T00:00:00.
            if (a == "--from") o.filter.from = dayStart(v);
            else o.filter.to = dayStart(history::daysBefore(v, -1));  // the whole last day
        } else if (a == "--msn") {
            if (!value(v)) return false;
            o.filter.msn = v;
        } else if (a == "--monitor") {
            if (!value(v)) return false;
            o.filter.monitor = v;
            // Kept a second time outside the filter, because an import uses it as a name to give
            // and not as a condition.
            o.monitor = v;
        } else if (a == "--number") {
            if (!value(v)) return false;
            o.filter.number = v;
        } else if (a == "--in") {
            o.filter.incomingOnly = true;
        } else if (a == "--out") {
            o.filter.outgoingOnly = true;
        } else if (a == "--missed") {
            o.filter.missedOnly = true;
        } else if (a == "--unknown") {
            o.filter.unknownOnly = true;
        } else if (!a.empty() && a[0] != '-') {
            // An argument without a leading hyphen can only be a period. An empty argument does
            // not come here but ends as an unknown option.
            std::string from;
            std::string to;
            if (periodGiven || !periodRange(a, today, from, to)) {
                error = periodGiven ? "one period only: \"" + a + "\""
                                    : "\"" + a + "\" is no period (today, yesterday, week, month, year, YYYY-MM-DD)";
                return false;
            }
            periodGiven = true;
            // A period sets both bounds and so replaces an earlier --from or --to; one that
            // follows the period replaces just its own bound.
            o.filter.from = dayStart(from);
            o.filter.to = dayStart(to);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (o.filter.incomingOnly && o.filter.outgoingOnly) {
        error = "--in and --out exclude each other";
        return false;
    }
    return true;
}

// The words, formats and kinds named here repeat what parseArguments and periodRange accept, so a
// change there needs one here too.
std::string usageText() {
    return "Usage: linovex-report [PERIOD] [--from DATE] [--to DATE] [--msn NUMBER] [--number PATTERN]\n"
           "                      [--in | --out] [--missed] [--unknown] [--monitor NAME] [--summary KIND]\n"
           "                      [--format text|csv|json|html] [--db FILE|URL]\n"
           "       linovex-report --import LINOVEX.TXT [--monitor NAME] [--db FILE|URL]\n"
           "       linovex-report --rebuild [--log LINOVEX.TXT] [--db FILE]\n"
           "       linovex-report --lookup NUMBER\n"
           "       linovex-report --help | --version\n"
           "Lists the calls of the monitor's history, or sums them up.\n"
           "  PERIOD            today, yesterday, week, month, year or a date YYYY-MM-DD\n"
           "  --from, --to      the first and the last day (YYYY-MM-DD)\n"
           "  --msn NUMBER      calls of this own number\n"
           "  --number PATTERN  calls with a remote number like PATTERN (* any digits, ? one;\n"
           "                    +4930* matches the E.164 form)\n"
           "  --in, --out       incoming or outgoing calls only\n"
           "  --missed          incoming calls nobody answered\n"
           "  --unknown         calls without a phone-book name\n"
           "  --monitor NAME    calls of this monitor only (an import: the name its calls get)\n"
           "  --summary KIND    counts and time per day, week, month, hour, msn, number, cause or\n"
           "                    monitor\n"
           "  --format F        text (aligned), csv (RFC 4180), json (one array of objects) or html\n"
           "                    (one page with a chart of the calls per day)\n"
           "  --db FILE|URL     the store (default: LINOVEX.sqlite beside the monitor's call log),\n"
           "                    or a site's server: postgresql://USER@HOST/DATABASE\n"
           "  --import FILE     adds the calls of a call log the store lacks\n"
           "  --rebuild         makes a store file anew from the call log (--log, default LINOVEX.TXT\n"
           "                    beside the store)\n"
           "  --lookup NUMBER   what the monitor shows for a number and why\n";
}

}  // namespace linovex::report
