/*
 * Converts between civil dates and ISO texts, and does date arithmetic on a count of days from
 * 1970-01-01. A date becomes that count, is shifted or compared as an integer, and returns through
 * civilFromDays, so month lengths and leap years are left to the clock functions. Only todayLocal
 * and zoneOffsetMinutes consult the machine's zone.
 */
#include "history/local_dates.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace linovex::history {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The calendar arithmetic is util's; a day is its seconds.
std::int64_t daysFromCivil(int y, int m, int d) { return civilToEpochSeconds(y, m, d, 0, 0, 0) / kSecondsPerDay; }

LocalTime civilFromDays(std::int64_t days) { return epochSecondsToCivil(days * kSecondsPerDay); }

// from_chars alone would take a leading minus and stop quietly at the first other character, so
// each character is tested first.
bool digits(std::string_view text, int& value) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

}  // namespace

std::string localTimeText(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::string dateText(int year, int month, int day) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string todayLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return dateText(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::optional<LocalTime> parseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = 0;
    int m = 0;
    int d = 0;
    if (!digits(text.substr(0, 4), y) || !digits(text.substr(5, 2), m) || !digits(text.substr(8, 2), d)) {
        return std::nullopt;
    }
    if (m < 1 || m > 12 || d < 1) return std::nullopt;
    // The day's upper limit is not tested above; it rests on this round trip giving back the same
    // year, month and day.
    const LocalTime back = civilFromDays(daysFromCivil(y, m, d));
    if (back.year != y || back.month != m || back.day != d) return std::nullopt;  // 31 April and the like
    return back;
}

std::string daysBefore(const std::string& date, int days) {
    const auto t = parseDate(date);
    // A text that is not a valid date comes back unchanged, with no sign of failure.
    if (!t) return date;
    const LocalTime back = civilFromDays(
        daysFromCivil(t->year, t->month, t->day) - days);
    return dateText(back.year, back.month, back.day);
}

int weekdayOf(int year, int month, int day) {
    // Before 1970 the remainder can be negative, hence the added 7: day -1 gives (-1 + 7 + 3) % 7
    // = 2, a Wednesday.
    const std::int64_t days = daysFromCivil(year, month, day);
    // 1970-01-01 was a Thursday (3 counting from Monday).
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

int zoneOffsetMinutes(const LocalTime& t) {
    std::tm tm = toTm(t);
    if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int>(tm.tm_gmtoff / 60);
}

std::string isoTime(const std::string& local, int offsetMinutes) {
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char zone[16];
    // The sign is written apart from the magnitude: -210 gives 210 / 60 = 3 and 210 % 60 = 30, so
    // "-03:30".
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', (magnitude / 60) % 100,
                  magnitude % 60);
    return local + zone;
}

std::string isoWeek(int year, int month, int day) {
    // The ISO week's year is that of its Thursday.
    const std::int64_t days = daysFromCivil(year, month, day);
    // 2021-01-01 is a Friday (4), so its Thursday is 2020-12-31, 365 days after 1 January; 365 / 7
    // + 1 = 53 gives "2020-W53".
    const std::int64_t thursday = days - weekdayOf(year, month, day) + 3;
    const LocalTime t = civilFromDays(thursday);
    const std::int64_t firstOfYear = daysFromCivil(t.year, 1, 1);
    const auto week = static_cast<int>((thursday - firstOfYear) / 7 + 1);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-W%02d", t.year, week);
    return text;
}

}  // namespace linovex::history
