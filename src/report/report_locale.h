#pragma once
// How the report's text and html formats show dates, counts and captions: German or English,
// by the locale. CSV and JSON stay as programs read them (ISO 8601, plain numbers).
#include <cstdint>
#include <string>
#include <string_view>

namespace linovex::report {

struct ReportLocale {
    bool germanDates = false;  // 04.01.2027, 1.234; else 2027-01-04, 1,234
    bool germanTexts = false;  // captions and words
};

// reportLocale: dates and numbers by LC_ALL, else LC_TIME, else LANG; captions by LC_ALL,
// else LC_MESSAGES, else LANG, as the monitor chooses its language (the first one set and not
// empty counts; null is unset). A locale whose language is "de" is German.
ReportLocale reportLocale(const char* lcAll, const char* lcTime, const char* lcMessages, const char* lang);
ReportLocale reportLocaleOfProcess();

// tr: the English or the German caption.
inline const char* tr(const ReportLocale& locale, const char* english, const char* german) {
    return locale.germanTexts ? german : english;
}

// localDate: "YYYY-MM-DD" as "DD.MM.YYYY" or unchanged; other text unchanged.
std::string localDate(const ReportLocale& locale, std::string_view isoDate);
// localDayOfMonth: the short date of a chart's axis: "DD.MM." or "MM-DD".
std::string localDayOfMonth(const ReportLocale& locale, std::string_view isoDate);
// localMonth: "YYYY-MM" as "MM.YYYY" or unchanged.
std::string localMonth(const ReportLocale& locale, std::string_view isoMonth);
// localDateTime: "YYYY-MM-DDTHH:MM:SS" as "DD.MM.YYYY HH:MM:SS" or "YYYY-MM-DD HH:MM:SS".
std::string localDateTime(const ReportLocale& locale, std::string_view localTime);
// localCount: a count with its thousands grouped: "1.234.567" or "1,234,567".
std::string localCount(const ReportLocale& locale, std::int64_t count);

}  // namespace linovex::report
