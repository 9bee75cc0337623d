#pragma once
// The web view's JSON: every text from the line, the phone book or the history reaches the page
// as a JSON string that no reader can take for markup.
#include <cstdint>
#include <string>
#include <string_view>

namespace linovex::web {

// jsonText: utf8 as a quoted JSON string: '"', '\\' and control characters escaped, '<', '>'
// and '&' as \u003c, \u003e, \u0026, each malformed UTF-8 byte as U+FFFD.
std::string jsonText(std::string_view utf8);

// markupSafeJson: a JSON text (another writer's) with '<', '>' and '&' written as \u escapes;
// outside strings JSON has none of them, so the value stays the same.
std::string markupSafeJson(std::string_view json);

// ChannelRow: one B-channel row as the page shows it; texts UTF-8.
struct ChannelRow {
    int controller = 1;
    int bChannel = 1;
    std::string state = "free";  // free, ringing, dialling, connected, waiting
    std::string direction;       // in, out; "" for a free row
    std::string own;
    std::string remote;
    std::string name;
    std::string place;
    std::string service;
    std::int64_t seconds = 0;  // connected so long (connected rows; else 0)

    bool operator==(const ChannelRow&) const = default;
};

// rowJson: {"controller":1,"bChannel":1,"state":"free","direction":"","own":"",...,"seconds":0}
std::string rowJson(const ChannelRow& row);

// Alarm: the premium-rate alarm while it is pending.
struct Alarm {
    std::string own;
    std::string remote;
    std::string time;  // ISO 8601 with the offset
    bool operator==(const Alarm&) const = default;
};

// alarmJson: {"own":..,"remote":..,"time":..}
std::string alarmJson(const Alarm& alarm);

}  // namespace linovex::web
