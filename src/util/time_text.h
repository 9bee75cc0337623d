#pragma once
#include "util/export.h"

// TIME_GetAktDateString: writes the current local time of this machine as
// "dd.mm.yy hh:mm:ss", or with hundredths "dd.mm.yy hh:mm:ss.hh", into buffer (at least
// 21 bytes) and returns buffer.
LINOVEX_API char* TIME_GetAktDateString(char* buffer, bool hundredths);

namespace linovex {
struct LocalTime;
// formatDateString: the same text for a given time, into buffer of at least 21 bytes.
char* formatDateString(char* buffer, const LocalTime& t, bool hundredths);
}  // namespace linovex
