#include "capture/capture_time.h"

namespace linovex::capture {

std::int64_t captureTimeUsec(Clock& clock) {
    constexpr std::int64_t kMicrosPerSecond = 1000000;
    constexpr std::int64_t kMicrosPerMilli = 1000;
    constexpr std::int64_t kSecondsPerMinute = 60;
    // Zones differ from UTC by whole minutes, so the local second matches the UTC second;
    // when a second began between the two readings, the second reading of it counts.
    std::int64_t seconds = clock.secondsSince1970();
    const LocalTime local = clock.localTime();
    if (local.second != seconds % kSecondsPerMinute) seconds = clock.secondsSince1970();
    return seconds * kMicrosPerSecond + local.millisecond * kMicrosPerMilli;
}

}  // namespace linovex::capture
