#include "util/clock.h"

#include <ctime>

namespace linovex {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // lands in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    // Gives the days before month mp, counted from March: April (1) gives 31, May (2) gives 61.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01, so that date yields 0.
    return era * 146097 + doe - 719468;
}

LocalTime fromTm(const std::tm& tm, int millisecond) {
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min,         tm.tm_sec,     millisecond, tm.tm_wday};
}

}  // namespace

std::int64_t civilToEpochSeconds(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

LocalTime epochSecondsToCivil(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    // Keeps the time of day within 0 to 86399 before the epoch: -1 becomes day -1 with rest 86399,
    // that is 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.millisecond = 0;
    // The remainder can be as low as -6, so 11 (4 for Thursday plus 7) keeps the sum positive: day
    // -1 gives 10 % 7 = 3, Wednesday.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return t;
}

std::uint32_t SystemClock::tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

LocalTime SystemClock::localTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    return fromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

std::int64_t SystemClock::secondsSince1970() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

std::tm toTm(const LocalTime& time) {
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_isdst = -1;
    return tm;
}

bool SystemClock::setLocalTime(const LocalTime& time) {
    std::tm tm = toTm(time);
    const time_t secs = mktime(&tm);
    if (secs == static_cast<time_t>(-1)) return false;
    timespec ts{};
    ts.tv_sec = secs;
    ts.tv_nsec = static_cast<long>(time.millisecond) * 1000000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

ManualClock::ManualClock(const LocalTime& start, std::uint32_t startTick)
    : tick_(startTick),
      epochMs_(civilToEpochSeconds(start.year, start.month, start.day, start.hour, start.minute, start.second) * 1000 +
               start.millisecond) {}

LocalTime ManualClock::localTime() {
    std::int64_t secs = epochMs_ / 1000;
    std::int64_t ms = epochMs_ % 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    if (secs != civilSecond_) {
        civil_ = epochSecondsToCivil(secs);
        civilSecond_ = secs;
    }
    LocalTime t = civil_;
    t.millisecond = static_cast<int>(ms);
    return t;
}

std::int64_t ManualClock::secondsSince1970() {
    // Rounds down before 1970 too: -1 ms gives second -1, not 0.
    return epochMs_ >= 0 ? epochMs_ / 1000 : (epochMs_ - 999) / 1000;
}

void ManualClock::advance(std::uint32_t ms) {
    tick_ += ms;
    epochMs_ += ms;
}

bool ManualClock::setLocalTime(const LocalTime& time) {
    epochMs_ = civilToEpochSeconds(time.year, time.month, time.day, time.hour, time.minute, time.second) * 1000 +
               time.millisecond;
    return true;
}

FasterTickClock::FasterTickClock(Clock& base, double factor)
    : base_(base), factor_(factor), start_(base.tickCount()) {}

std::uint32_t FasterTickClock::tickCount() {
    const std::uint32_t elapsed = base_.tickCount() - start_;  // wraps like the tick count itself
    // The product can exceed 32 bits, so it goes through 64 bits before being cut to the wrapping
    // tick range.
    const auto scaled = static_cast<std::uint64_t>(static_cast<double>(elapsed) * factor_);
    return start_ + static_cast<std::uint32_t>(scaled);
}

std::int64_t microsecondsSince1970(Clock& clock) {
    constexpr std::int64_t kMicrosPerSecond = 1000000;
    constexpr std::int64_t kMicrosPerMilli = 1000;
    constexpr std::int64_t kSecondsPerMinute = 60;
    // Zones differ from UTC by whole minutes, so the local second matches the UTC second;
    // when a second began between the two readings, the second reading of it counts.
    std::int64_t seconds = clock.secondsSince1970();
    const LocalTime local = clock.localTime();
    // For example, 119 is read first and local second 0 next: 59 differs from 0, so the new
    // reading gives 120.
    if (local.second != seconds % kSecondsPerMinute) seconds = clock.secondsSince1970();
    return seconds * kMicrosPerSecond + local.millisecond * kMicrosPerMilli;
}

}  // namespace linovex
