#pragma once
#include <cstdint>
#include <ctime>

namespace linovex {

// A civil date and time of the local zone, with milliseconds. weekday: 0 Sunday .. 6 Saturday.
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;

    bool operator==(const LocalTime&) const = default;
};

// toTm: the time as mktime takes it, whether summer time holds left to mktime.
std::tm toTm(const LocalTime& time);

// Clock: every reading of time in the core goes through this, so tests and replays drive it.
class Clock {
public:
    virtual ~Clock() = default;
    // tickCount: milliseconds since an arbitrary start, wrapping in 32 bits.
    virtual std::uint32_t tickCount() = 0;
    // localTime: the current local date and time.
    virtual LocalTime localTime() = 0;
    // secondsSince1970: the current time as seconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t secondsSince1970() = 0;
};

// ClockSetter: sets the machine's clock to a local date and time; false when refused.
class ClockSetter {
public:
    virtual ~ClockSetter() = default;
    virtual bool setLocalTime(const LocalTime& time) = 0;
};

// SystemClock: the monotonic tick count and the real local time of this machine.
class SystemClock final : public Clock, public ClockSetter {
public:
    std::uint32_t tickCount() override;
    LocalTime localTime() override;
    std::int64_t secondsSince1970() override;
    // setLocalTime: clock_settime; false (silently) without the privilege.
    bool setLocalTime(const LocalTime& time) override;
};

// ManualClock: a clock that only moves when told to. Tick count and local time advance
// together. Used by tests and by the replay of saved frames.
class ManualClock final : public Clock, public ClockSetter {
public:
    explicit ManualClock(const LocalTime& start = {}, std::uint32_t startTick = 0);
    std::uint32_t tickCount() override { return tick_; }
    LocalTime localTime() override;
    std::int64_t secondsSince1970() override;
    // advance: moves both the tick count and the local time forward by ms milliseconds.
    void advance(std::uint32_t ms);
    // setTick: moves only the tick count (tests of wrapping and stalls).
    void setTick(std::uint32_t tick) { tick_ = tick; }
    // setLocalTime: moves only the local time. Always succeeds.
    bool setLocalTime(const LocalTime& time) override;

private:
    std::uint32_t tick_;
    std::int64_t epochMs_;  // local civil time as milliseconds since 1970 (no zone applied)
    // The calendar of the second converted last: a replay asks for the time of every
    // trace line, mostly within the same second.
    std::int64_t civilSecond_ = -1;
    LocalTime civil_{};
};

// FasterTickClock: another clock whose tick count runs factor times as fast from the moment it
// is made (a monitor beside a line simulator that plays its frames faster: call durations and
// time-outs keep pace with the line). The time of day stays the other clock's.
class FasterTickClock final : public Clock {
public:
    FasterTickClock(Clock& base, double factor);
    std::uint32_t tickCount() override;
    LocalTime localTime() override { return base_.localTime(); }
    std::int64_t secondsSince1970() override { return base_.secondsSince1970(); }

private:
    Clock& base_;
    double factor_;
    std::uint32_t start_;
};

// microsecondsSince1970: the clock's present moment as microseconds since 1970-01-01 00:00
// UTC: its whole seconds and the milliseconds of its local time in the same second.
std::int64_t microsecondsSince1970(Clock& clock);

// civilToEpochSeconds / epochSecondsToCivil: calendar arithmetic without any time zone.
std::int64_t civilToEpochSeconds(int year, int month, int day, int hour, int minute, int second);
LocalTime epochSecondsToCivil(std::int64_t seconds);

}  // namespace linovex
