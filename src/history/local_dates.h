#pragma once
// Local dates and times as the history writes them: "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.h"

namespace linovex::history {

// localTimeText: "YYYY-MM-DDTHH:MM:SS" of a civil time.
std::string localTimeText(const LocalTime& time);
// todayLocal: the date of now in the machine's zone.
std::string todayLocal();
// parseDate: "YYYY-MM-DD" as a civil date (a valid one only).
std::optional<LocalTime> parseDate(std::string_view text);
// dateText: "YYYY-MM-DD".
std::string dateText(int year, int month, int day);
// daysBefore: the date days before date ("YYYY-MM-DD"); negative days go forward.
std::string daysBefore(const std::string& date, int days);
// weekdayOf: 0 Monday .. 6 Sunday of a civil date.
int weekdayOf(int year, int month, int day);
// zoneOffsetMinutes: the machine's offset from UTC at a local civil time (as the zone had it then).
int zoneOffsetMinutes(const LocalTime& time);
// isoTime: "YYYY-MM-DDTHH:MM:SS+HH:MM" of a local time text and its offset.
std::string isoTime(const std::string& local, int offsetMinutes);
// isoWeek: "YYYY-Www" (ISO 8601 week) of a civil date.
std::string isoWeek(int year, int month, int day);

}  // namespace linovex::history
