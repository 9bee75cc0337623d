#pragma once
// readCallLog: the calls of a call log file, for an import or the store's catch-up. Lines are
// read with a bound on their length; a line that is not exactly a call-log line is counted,
// never guessed at.
#include <cstddef>
#include <string>
#include <vector>

#include "history/history_call.h"

namespace linovex::history {

struct ImportCounts {
    std::size_t added = 0;
    std::size_t alreadyThere = 0;      // the store had the call (the same line)
    std::size_t notCallLines = 0;
    std::vector<std::size_t> notCallLineNumbers;  // the first few, 1-based
};

// kLongestLogLine: longer lines are no call-log lines (two numbers and a name are far shorter).
inline constexpr std::size_t kLongestLogLine = 4096;
inline constexpr std::size_t kLinesNamed = 10;

// readCallLog: the calls of the file at path (a regular file). False with error set when it
// cannot be read.
bool readCallLog(const std::string& path, std::vector<HistoryCall>& calls, ImportCounts& counts,
                 std::string& error);

}  // namespace linovex::history
