/*
 * Turns dates, months, times and counts into the form of the chosen locale. Two flags carry the
 * choice: dates and counts follow one, captions the other, so a report may mix both languages. The
 * date functions check the shape of their input and hand other text back as it came.
 */
#include "report/report_locale.h"

#include <cstdlib>

#include "history/local_dates.h"
#include "lang/language_choice.h"

namespace linovex::report {

namespace {

std::string firstSet(const char* a, const char* b, const char* c) {
    for (const char* v : {a, b, c}) {
        if (v != nullptr && *v != '\0') return v;
    }
    return "";
}

bool isDate(std::string_view text) { return text.size() == 10 && history::parseDate(text).has_value(); }

}  // namespace

ReportLocale reportLocale(const char* lcAll, const char* lcTime, const char* lcMessages, const char* lang) {
    ReportLocale l;
    l.germanDates = isGermanLocale(firstSet(lcAll, lcTime, lang));
    l.germanTexts = isGermanLocale(messagesLocale(lcAll, lcMessages, lang));
    return l;
}

ReportLocale reportLocaleOfProcess() {
    return reportLocale(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"));
}

std::string localDate(const ReportLocale& locale, std::string_view d) {
    if (!locale.germanDates || !isDate(d)) return std::string(d);
    std::string out;
    out.append(d.substr(8, 2)).append(".").append(d.substr(5, 2)).append(".").append(d.substr(0, 4));
    return out;
}

std::string localDayOfMonth(const ReportLocale& locale, std::string_view d) {
    if (!isDate(d)) return std::string(d);
    if (!locale.germanDates) return std::string(d.substr(5, 5));
    std::string out;
    out.append(d.substr(8, 2)).append(".").append(d.substr(5, 2)).append(".");
    return out;
}

std::string localMonth(const ReportLocale& locale, std::string_view m) {
    // Only the length and the hyphen are checked: 2027-01 gives 01.2027, and a key of another
    // shape stays as it is.
    if (!locale.germanDates || m.size() != 7 || m[4] != '-') return std::string(m);
    std::string out;
    out.append(m.substr(5, 2)).append(".").append(m.substr(0, 4));
    return out;
}

std::string localDateTime(const ReportLocale& locale, std::string_view t) {
    // Index 10 is where the T stands behind a ten-character date; the time after it is copied as
    // it is.
    if (t.size() < 11 || t[10] != 'T') return std::string(t);
    return localDate(locale, t.substr(0, 10)) + " " + std::string(t.substr(11));
}

std::string localCount(const ReportLocale& locale, std::int64_t count) {
    // The sign is set apart, so the grouping below counts digits only.
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string out = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right: 1234567 has 7 digits, so a separator goes before index 1 and
        // index 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += locale.germanDates ? '.' : ',';
        out += digits[i];
    }
    return out;
}

}  // namespace linovex::report
