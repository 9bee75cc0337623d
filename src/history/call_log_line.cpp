#include "history/call_log_line.h"

#include <charconv>
#include <string>
#include <vector>

#include "history/local_dates.h"
#include "util/text.h"

namespace linovex::history {

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kLastService = 255;

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// number: a run of decimal digits of exactly width (or at least width when atLeast).
std::optional<int> number(std::string_view text, std::size_t width, bool atLeast = false) {
    if (!allDigits(text) || (atLeast ? text.size() < width : text.size() != width) || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<std::string_view> splitCommas(std::string_view line, std::size_t most) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < most) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) break;
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);
    return fields;
}

bool readDateTime(std::string_view date, std::string_view time, LocalTime& t) {
    if (date.size() != 10 || date[2] != '.' || date[5] != '.' || time.size() != 8 || time[2] != ':' ||
        time[5] != ':') {
        return false;
    }
    const auto day = number(date.substr(0, 2), 2);
    const auto month = number(date.substr(3, 2), 2);
    const auto year = number(date.substr(6, 4), 4);
    const auto hour = number(time.substr(0, 2), 2);
    const auto minute = number(time.substr(3, 2), 2);
    const auto second = number(time.substr(6, 2), 2);
    if (!day || !month || !year || !hour || !minute || !second) return false;
    if (!parseDate(dateText(*year, *month, *day))) return false;
    if (*hour > 23 || *minute > 59 || *second > 59) return false;
    t.year = *year;
    t.month = *month;
    t.day = *day;
    t.hour = *hour;
    t.minute = *minute;
    t.second = *second;
    return true;
}

std::optional<std::int64_t> readDuration(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto minutes = number(text.substr(0, colon), 2, true);
    const auto seconds = number(text.substr(colon + 1), 2);
    if (!minutes || !seconds || *seconds >= kSecondsPerMinute) return std::nullopt;
    return static_cast<std::int64_t>(*minutes) * kSecondsPerMinute + *seconds;
}

}  // namespace

std::string logLineKey(std::string_view writtenLine) {
    while (!writtenLine.empty() && (writtenLine.back() == '\n' || writtenLine.back() == '\r')) {
        writtenLine.remove_suffix(1);
    }
    return cp1252ToUtf8(writtenLine);
}

std::optional<HistoryCall> parseCallLogLine(std::string_view line) {
    // The name is the last field and may hold commas of its own.
    const std::vector<std::string_view> f = splitCommas(line, 8);
    if (f.size() < 7) return std::nullopt;
    HistoryCall call;
    LocalTime t;
    if (!readDateTime(f[0], f[1], t)) return std::nullopt;
    const auto seconds = readDuration(f[2]);
    const auto service = number(f[3], 1, true);
    if (!seconds || !service || *service > kLastService) return std::nullopt;
    if (f[4] != "<" && f[4] != ">") return std::nullopt;
    call.incoming = f[4] == "<";

    std::string_view own = f[5];
    // "N-" before the own number names the controller when there are more than one.
    if (own.size() >= 2 && own[1] == '-' && own[0] >= '1' && own[0] <= '9') {
        call.controller = own[0] - '0';
        own.remove_prefix(2);
    }
    std::string_view remote = f[6];
    std::string_view redirect;
    // The redirection number follows the own number of an incoming call, the remote one of an
    // outgoing call; the numbers themselves never hold '<' or '>'.
    const char mark = call.incoming ? '<' : '>';
    std::string_view& carrier = call.incoming ? own : remote;
    if (const std::size_t at = carrier.find(mark); at != std::string_view::npos) {
        redirect = carrier.substr(at + 1);
        carrier = carrier.substr(0, at);
    }
    call.start = localTimeText(t);
    call.utcOffsetMinutes = zoneOffsetMinutes(t);
    call.seconds = *seconds;
    // The log gives the connection's time for an answered call.
    if (call.seconds > 0) call.connect = call.start;
    call.serviceCode = *service;
    call.own = cp1252ToUtf8(own);
    call.remote = cp1252ToUtf8(remote);
    call.redirect = cp1252ToUtf8(redirect);
    if (f.size() == 8) call.name = cp1252ToUtf8(f[7]);
    call.inLog = true;
    call.logLine = cp1252ToUtf8(line);
    return call;
}

}  // namespace linovex::history
