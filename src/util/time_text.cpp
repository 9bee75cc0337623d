#include "util/time_text.h"

#include <cstdio>

#include "util/clock.h"

namespace linovex {

char* formatDateString(char* buffer, const LocalTime& t, bool hundredths) {
    // Every field is reduced to two digits so that the text never outgrows its 21 bytes.
    const auto two = [](int v) { return ((v % 100) + 100) % 100; };
    if (hundredths) {
        std::snprintf(buffer, 21, "%02d.%02d.%02d %02d:%02d:%02d.%02d", two(t.day), two(t.month), two(t.year),
                      two(t.hour), two(t.minute), two(t.second), two(t.millisecond / 10));
    } else {
        std::snprintf(buffer, 21, "%02d.%02d.%02d %02d:%02d:%02d", two(t.day), two(t.month), two(t.year), two(t.hour),
                      two(t.minute), two(t.second));
    }
    return buffer;
}

}  // namespace linovex

char* TIME_GetAktDateString(char* buffer, bool hundredths) {
    return linovex::formatDateString(buffer, linovex::currentClock().localTime(), hundredths);
}
