#pragma once
// The command line of linovex-report.
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace linovex::report {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;  // the store or the call log cannot be read
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnwritable = 3;  // the store or the output cannot be written

enum class Action { List, Summary, Import, Rebuild, Help, Version, Lookup };
enum class Format { Text, Csv, Json, Html };
enum class SummaryKind { Day, Week, Month, Hour, Msn, Number, Cause, Monitor };

struct ReportOptions {
    Action action = Action::List;
    std::optional<std::string> db;       // --db FILE or URL; else the monitor's store
    std::optional<std::string> monitor;  // --monitor NAME: its calls only, or the name an import gives
    std::string logPath;                 // --import FILE, or --rebuild's --log FILE
    std::string lookup;                  // --lookup NUMBER
    Format format = Format::Text;
    SummaryKind summary = SummaryKind::Day;
    history::CallFilter filter;
};

// parseArguments: the options of args (without the program name); today is the local date
// "YYYY-MM-DD" the periods count from. False with error set on a wrong argument.
bool parseArguments(const std::vector<std::string>& args, const std::string& today, ReportOptions& options,
                    std::string& error);

// periodRange: the first day and the day after the last ("YYYY-MM-DD") of a period word
// (today, yesterday, week, month, year) or a date, counted from today; false when word is neither.
bool periodRange(const std::string& word, const std::string& today, std::string& from, std::string& to);

// summaryName: "day", "week", ... as --summary takes it.
const char* summaryName(SummaryKind kind);

std::string usageText();

}  // namespace linovex::report
