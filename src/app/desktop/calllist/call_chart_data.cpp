/*
 * Turns a call filter into the chart's figures with grouped counts from the history store.
 * readChartData runs readDays for the calendar and then readTop for the callers, and gives up at
 * the first that fails. readTop asks the store once more for each caller it kept, to find a name.
 */
#include "app/desktop/calllist/call_chart_data.h"

#include <map>

#include "history/local_dates.h"

namespace linovex::desktop {

namespace {

bool readDays(history::HistoryStore& store, const history::CallFilter& filter, std::vector<ChartDay>& days) {
    std::map<std::string, ChartDay> counted;
    if (!store.countBy(filter, history::CountKey::Day, [&counted](const history::CallCounts& c) {
            // The store's incoming count includes the missed calls: 5 incoming with 2 missed are 3
            // answered.
            counted[c.key] = ChartDay{c.key, c.incoming - c.missed, c.outgoing, c.missed};
        })) {
        return false;
    }
    if (counted.empty()) return true;
    // The days between without calls as well, so that the bars stand in the calendar's steps.
    std::string day = counted.rbegin()->first;
    const std::string& first = counted.begin()->first;
    std::vector<ChartDay> newestFirst;
    // Walks back from the newest day, so the limit cuts off the oldest ones. Calls on 03-01 and
    // 03-04 give four days, two of them with zeros. ISO dates compare as text in calendar order.
    while (newestFirst.size() < kChartDays && history::parseDate(day)) {
        const auto it = counted.find(day);
        newestFirst.push_back(it != counted.end() ? it->second : ChartDay{day});
        if (day <= first) break;
        day = history::daysBefore(day, 1);
    }
    days.assign(newestFirst.rbegin(), newestFirst.rend());
    return true;
}

bool readTop(history::HistoryStore& store, history::CallFilter filter, std::vector<TopCaller>& top) {
    filter.incomingOnly = true;
    if (!store.countBy(filter, history::CountKey::Remote, [&top](const history::CallCounts& c) {
            // Keeps the first ten keys in the order countBy delivers them. Calls without a number
            // take no place.
            if (top.size() < kTopCallers && !c.key.empty()) top.push_back({c.key, {}, c.calls});
        })) {
        return false;
    }
    for (TopCaller& caller : top) {
        history::CallFilter named = filter;
        named.number = caller.number;
        named.unknownOnly = false;
        // The newest call of the number that carries a name.
        store.selectPage(named, {}, 0, 50, [&caller](const history::HistoryCall& call) {
            // The number filter alone is not relied on: the remote number must be equal. At most
            // 50 calls are looked at for each caller.
            if (caller.name.empty() && call.remote == caller.number) caller.name = call.name;
        });
    }
    return true;
}

}  // namespace

std::optional<ChartData> readChartData(history::HistoryStore& store, const history::CallFilter& filter,
                                       std::string& error) {
    ChartData data;
    // readTop does not run after a failed readDays, so the store's error is that of the failure.
    if (!readDays(store, filter, data.days) || !readTop(store, filter, data.top)) {
        error = store.error();
        return std::nullopt;
    }
    return data;
}

}  // namespace linovex::desktop
