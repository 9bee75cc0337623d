#pragma once
// What the chart of the call list shows for a filter: the calls per day, split into answered
// incoming, outgoing and missed ones, and the ten numbers that called most.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace linovex::desktop {

struct ChartDay {
    std::string day;  // "YYYY-MM-DD"
    std::int64_t incoming = 0;  // answered incoming calls
    std::int64_t outgoing = 0;
    std::int64_t missed = 0;
    bool operator==(const ChartDay&) const = default;
};

struct TopCaller {
    std::string number;
    std::string name;  // of the newest call from it that had one
    std::int64_t calls = 0;
    bool operator==(const TopCaller&) const = default;
};

struct ChartData {
    std::vector<ChartDay> days;  // every day from the first to the last, those without calls too
    std::vector<TopCaller> top;  // most calls first
};

inline constexpr std::size_t kTopCallers = 10;
// kChartDays: at most so many days (the newest) are charted.
inline constexpr std::size_t kChartDays = 400;

// readChartData: nothing (error set) when the store could not be read.
std::optional<ChartData> readChartData(history::HistoryStore& store, const history::CallFilter& filter,
                                       std::string& error);

}  // namespace linovex::desktop
