#include "util/time_text.h"

#include "util/clock.h"

namespace linovex {

namespace {

// Every field is reduced to two digits so that the text never outgrows its 21 bytes.
// Written by hand: the trace puts this head on every frame line.
char* putTwoDigits(char* out, int value) {
    constexpr int kHundred = 100;
    const int v = value >= 0 && value < kHundred ? value : ((value % kHundred) + kHundred) % kHundred;
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

}  // namespace

char* formatDateString(char* buffer, const LocalTime& t, bool hundredths) {
    char* p = buffer;
    p = putTwoDigits(p, t.day);
    *p++ = '.';
    p = putTwoDigits(p, t.month);
    *p++ = '.';
    p = putTwoDigits(p, t.year);
    *p++ = ' ';
    p = putTwoDigits(p, t.hour);
    *p++ = ':';
    p = putTwoDigits(p, t.minute);
    *p++ = ':';
    p = putTwoDigits(p, t.second);
    if (hundredths) {
        *p++ = '.';
        p = putTwoDigits(p, t.millisecond / 10);
    }
    *p = '\0';
    return buffer;
}

}  // namespace linovex

char* TIME_GetAktDateString(char* buffer, bool hundredths) {
    // An exported function has no clock to be given: it reads the machine's. The monitor
    // itself formats its own clock's time with formatDateString.
    linovex::SystemClock machine;
    return linovex::formatDateString(buffer, machine.localTime(), hundredths);
}
