/*
 * Answers the web view's history requests: a page of calls, a summary or an HTML report. Each
 * request first turns its query into a CallFilter, then leases an open store, reads from it and
 * builds the body as text. Bad parameters end with status 400 before a store is touched, and a
 * store that cannot be opened or read ends with 503. Idle stores are shared between requests under
 * a mutex, but a leased one belongs to a single request until it is returned or dropped.
 */
#include "web/web_calls.h"

#include <algorithm>
#include <charconv>

#include "history/local_dates.h"
#include "report/report_locale.h"
#include "report/report_options.h"
#include "report/report_output.h"
#include "web/web_json.h"

namespace linovex::web {

namespace {

// Bounds the stores kept open between requests, not those in use at once.
constexpr std::size_t kMaxIdleStores = 4;
constexpr std::size_t kMaxFilterText = 128;

// jsonText supplies the quotes around the message, so callers pass plain text.
HistoryAnswer failure(unsigned status, const std::string& what) {
    HistoryAnswer a;
    a.status = status;
    a.body = "{\"error\":" + jsonText(what) + "}";
    return a;
}

// A missing key and any other value, "True" included, count as off.
bool flag(const Query& query, const char* key) {
    const auto v = query(key);
    return v && (*v == "1" || *v == "true" || *v == "yes" || *v == "on");
}

// A missing or empty parameter is valid and gives the fallback, which is not checked against low
// and high. On an error value holds the fallback too.
bool number(const Query& query, const char* key, std::int64_t fallback, std::int64_t low, std::int64_t high,
            std::int64_t& value, std::string& error) {
    const auto v = query(key);
    value = fallback;
    if (!v || v->empty()) return true;
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), parsed);
    // The end check refuses trailing characters, so "20x" fails rather than counting as 20; a
    // number too large for 64 bits fails through ec.
    if (ec != std::errc() || end != v->data() + v->size() || parsed < low || parsed > high) {
        error = std::string(key) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = parsed;
    return true;
}

// A call that never connected gets a bare null, without quotes.
std::string optionalTime(const std::optional<std::string>& local, int offset) {
    return local ? "\"" + history::isoTime(*local, offset) + "\"" : "null";
}

// SummaryBy: the summaries the page asks for, and linovex-report's kind of each.
bool summaryKind(const std::string& by, report::SummaryKind& kind) {
    static constexpr std::pair<const char*, report::SummaryKind> kKinds[] = {
        {"day", report::SummaryKind::Day},     {"week", report::SummaryKind::Week},
        {"month", report::SummaryKind::Month}, {"hour", report::SummaryKind::Hour},
        {"msn", report::SummaryKind::Msn},     {"number", report::SummaryKind::Number},
        {"cause", report::SummaryKind::Cause},
    };
    for (const auto& [name, k] : kKinds) {
        if (by == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Two steps: the store counts by the key that countKeyOf names for this kind, then rollUp turns
// those counts into the rows to show. rows is assigned only on success.
bool countsOf(history::HistoryStore& store, const history::CallFilter& filter, report::SummaryKind kind,
              std::vector<report::SummaryRow>& rows) {
    std::vector<report::SummaryRow> counted;
    if (!store.countBy(filter, report::countKeyOf(kind), [&](const report::SummaryRow& r) { counted.push_back(r); })) {
        return false;
    }
    rows = report::rollUp(kind, counted);
    return true;
}

}  // namespace

// The filter is reset first, so nothing of an earlier one remains. On false it may be partly
// filled and must not be used; error then names the parameter.
bool parseCallFilter(const Query& query, const std::string& today, history::CallFilter& filter, std::string& error) {
    filter = history::CallFilter{};
    if (const auto period = query("period"); period && !period->empty()) {
        std::string from;
        std::string to;
        if (!report::periodRange(*period, today, from, to)) {
            error = "period takes today, yesterday, week, month, year or a date YYYY-MM-DD";
            return false;
        }
        filter.from = from + "T00:00:00";
        filter.to = to + "T00:00:00";
    }
    // Runs after period, so an explicit from or to replaces that end of the period while the other
    // end stays.
    for (const char* key : {"from", "to"}) {
        const auto v = query(key);
        if (!v || v->empty()) continue;
        if (!history::parseDate(*v)) {
            error = std::string(key) + " takes a date YYYY-MM-DD";
            return false;
        }
        if (std::string(key) == "from") {
            filter.from = *v + "T00:00:00";
        } else {
            // A negative count goes forward: a "to" of 31 March becomes midnight at the start of 1
            // April.
            filter.to = history::daysBefore(*v, -1) + "T00:00:00";  // the whole last day
        }
    }
    // Returns true for a missing or empty parameter too, leaving the field unset so that it does
    // not filter. The length is counted in bytes.
    const auto text = [&](const char* key, std::optional<std::string>& into) {
        const auto v = query(key);
        if (!v || v->empty()) return true;
        if (v->size() > kMaxFilterText) {
            error = std::string(key) + " is too long";
            return false;
        }
        into = *v;
        return true;
    };
    if (!text("msn", filter.msn) || !text("number", filter.number) || !text("text", filter.text)) return false;
    filter.incomingOnly = flag(query, "in");
    filter.outgoingOnly = flag(query, "out");
    filter.missedOnly = flag(query, "missed");
    filter.unknownOnly = flag(query, "unknown");
    if (filter.incomingOnly && filter.outgoingOnly) {
        // Both directions ticked: every call.
        filter.incomingOnly = false;
        filter.outgoingOnly = false;
    }
    return true;
}

// Strings passed through jsonText bring their own quotes, while the times, direction and result
// are quoted here by hand. Every time carries the call's own UTC offset rather than the server's
// present one.
std::string callJson(const history::HistoryCall& c) {
    return "{\"id\":" + std::to_string(c.id) + ",\"start\":\"" + history::isoTime(c.start, c.utcOffsetMinutes) +
           "\",\"connect\":" + optionalTime(c.connect, c.utcOffsetMinutes) +
           ",\"end\":" + optionalTime(c.end, c.utcOffsetMinutes) + ",\"seconds\":" + std::to_string(c.seconds) +
           ",\"direction\":\"" + (c.incoming ? "in" : "out") + "\",\"own\":" + jsonText(c.own) +
           ",\"remote\":" + jsonText(c.remote) + ",\"remoteE164\":" + jsonText(c.remoteE164) +
           ",\"name\":" + jsonText(c.name) + ",\"place\":" + jsonText(c.place) + ",\"service\":" + jsonText(c.service) +
           ",\"result\":\"" + history::resultName(history::resultOf(c)) + "\",\"cause\":" + jsonText(c.cause) +
           ",\"premium\":" + (c.premium ? "true" : "false") + ",\"monitor\":" + jsonText(c.monitor) + "}";
}

// Holds one store for the length of a request and returns it on every way out, early returns
// included. The reader must outlive it.
class HistoryReader::Lease {
public:
    // When no store can be had, error says why and the lease tests false; it must be tested before
    // -> or * is used.
    Lease(HistoryReader& reader, std::string& error) : reader_(reader), store_(reader.take(error)) {}
    ~Lease() {
        if (store_) reader_.giveBack(std::move(store_));
    }
    // A copy would return the same store twice.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    history::HistoryStore* operator->() { return store_.get(); }
    history::HistoryStore& operator*() { return *store_; }
    explicit operator bool() const { return store_ != nullptr; }
    // broken: the store failed; it is closed rather than given back.
    void broken() { store_.reset(); }

private:
    HistoryReader& reader_;
    std::unique_ptr<history::HistoryStore> store_;
};

HistoryReader::HistoryReader(std::string file) : file_(std::move(file)) {}

HistoryReader::~HistoryReader() = default;

// Prefers the store returned last and opens a new one only when none is idle.
std::unique_ptr<history::HistoryStore> HistoryReader::take(std::string& error) {
    {
        // The lock covers only the list; opening a file happens after it is released, so a slow
        // open does not hold up other requests.
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto store = std::move(idle_.back());
            idle_.pop_back();
            return store;
        }
    }
    auto store = std::make_unique<history::HistoryStore>();
    if (!store->open(file_, history::HistoryStore::Access::Read)) {
        error = store->error();
        return nullptr;
    }
    return store;
}

void HistoryReader::giveBack(std::unique_ptr<history::HistoryStore> store) {
    const std::lock_guard lock(mutex_);
    // When four are idle already, the store is not moved into the list and is destroyed with the
    // parameter.
    if (idle_.size() < kMaxIdleStores) idle_.push_back(std::move(store));
}

HistoryAnswer HistoryReader::calls(const Query& query) {
    history::CallFilter filter;
    std::string error;
    std::int64_t offset = 0;
    std::int64_t limit = 0;
    // Evaluation stops at the first bad parameter, so error describes that one.
    if (!parseCallFilter(query, history::todayLocal(), filter, error) ||
        !number(query, "offset", 0, 0, INT64_C(1) << 40, offset, error) ||
        !number(query, "limit", kDefaultPageSize, 1, kMaxPageSize, limit, error)) {
        return failure(400, error);
    }
    Lease store(*this, error);
    if (!store) return failure(503, "the history cannot be read: " + error);
    const auto total = store->countCalls(filter);
    std::string list;
    // If counting fails, the page is not read at all. The callback runs once per call and puts a
    // comma before each but the first.
    const bool read = total && store->selectPage(filter, history::CallOrder{}, offset, limit, [&](const history::HistoryCall& c) {
        if (!list.empty()) list += ',';
        list += callJson(c);
    });
    if (!read) {
        // The message is copied before broken() destroys the store that holds it.
        const std::string why = store->error();
        store.broken();
        return failure(503, "the history cannot be read: " + why);
    }
    HistoryAnswer a;
    a.body = "{\"total\":" + std::to_string(*total) + ",\"offset\":" + std::to_string(offset) +
             ",\"limit\":" + std::to_string(limit) + ",\"calls\":[" + list + "]}";
    return a;
}

HistoryAnswer HistoryReader::summary(const Query& query) {
    history::CallFilter filter;
    std::string error;
    if (!parseCallFilter(query, history::todayLocal(), filter, error)) return failure(400, error);
    // Only a missing "by" means day; one that is present but empty is refused below.
    const std::string by = query("by").value_or("day");
    report::SummaryKind kind = report::SummaryKind::Day;
    if (!summaryKind(by, kind)) return failure(400, "by takes day, week, month, hour, msn, number or cause");
    Lease store(*this, error);
    if (!store) return failure(503, "the history cannot be read: " + error);
    std::vector<report::SummaryRow> rows;
    if (!countsOf(*store, filter, kind, rows)) {
        const std::string why = store->error();
        store.broken();
        return failure(503, "the history cannot be read: " + why);
    }
    std::string list;
    for (const report::SummaryRow& r : rows) {
        if (!list.empty()) list += ',';
        list += "{\"key\":" + jsonText(r.key) + ",\"calls\":" + std::to_string(r.calls) +
                ",\"incoming\":" + std::to_string(r.incoming) + ",\"outgoing\":" + std::to_string(r.outgoing) +
                ",\"missed\":" + std::to_string(r.missed) + ",\"seconds\":" + std::to_string(r.seconds) + "}";
    }
    HistoryAnswer a;
    a.body = "{\"by\":" + jsonText(by) + ",\"rows\":[" + list + "]}";
    return a;
}

// Unlike calls, this takes no offset or limit from the query; kMaxReportCalls alone bounds the
// result.
HistoryAnswer HistoryReader::report(const Query& query, const std::string& acceptLanguage) {
    history::CallFilter filter;
    std::string error;
    if (!parseCallFilter(query, history::todayLocal(), filter, error)) return failure(400, error);
    // The browser's first language decides, as the locale does for linovex-report.
    const bool german = acceptLanguage.size() >= 2 && (acceptLanguage[0] == 'd' || acceptLanguage[0] == 'D') &&
                        (acceptLanguage[1] == 'e' || acceptLanguage[1] == 'E') &&
                        (acceptLanguage.size() == 2 || acceptLanguage[2] == '-' || acceptLanguage[2] == ',' ||
                         acceptLanguage[2] == ';');
    // One test decides both settings. "de", "de-AT" and "DE,en" give German; "en,de" does not,
    // since only the start of the header is looked at.
    const report::ReportLocale locale{german, german};
    Lease store(*this, error);
    if (!store) return failure(503, "the history cannot be read: " + error);
    std::vector<history::HistoryCall> calls;
    // The newest calls when there are more than a page can hold, listed oldest first as the report does.
    const bool read = store->selectPage(filter, history::CallOrder{}, 0, static_cast<std::int64_t>(kMaxReportCalls),
                                        [&](const history::HistoryCall& c) { calls.push_back(c); });
    if (!read) {
        const std::string why = store->error();
        store.broken();
        return failure(503, "the history cannot be read: " + why);
    }
    // The page arrives newest first, which is what makes the limit drop the oldest calls, so the
    // order is turned only after reading.
    std::reverse(calls.begin(), calls.end());
    HistoryAnswer a;
    // Marks the body as HTML; the JSON answers leave this field at its default.
    a.html = true;
    a.body = report::formatCalls(report::Format::Html, calls, locale);
    return a;
}

}  // namespace linovex::web
