#pragma once
#include <cstdint>

#include "util/clock.h"

namespace linovex::capture {

// captureTimeUsec: the clock's present moment as microseconds since 1970-01-01 00:00 UTC,
// for a capture's time stamps. The clock tells whole seconds and the local time with its
// milliseconds; the milliseconds are taken from the same second.
std::int64_t captureTimeUsec(Clock& clock);

}  // namespace linovex::capture
