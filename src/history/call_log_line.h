#pragma once
// parseCallLogLine: one line of the call log LINOVEX.TXT as the monitor writes it:
//   dd.mm.yyyy,hh:mm:ss,MM:SS,service,<|>,[controller-]own[<redirect],remote[>redirect][,name]
// (the time is the SETUP's, or the connection's for an answered call; MM:SS the connected
// time, minutes at least two digits). Texts are 8-bit Windows-1252 and come back as UTF-8.
#include <optional>
#include <string_view>

#include "history/history_call.h"

namespace linovex::history {

// parseCallLogLine: the call of one line (its end, CR LF or LF, already cut off), or nothing
// when the line is not exactly a call-log line. logLine holds the line as UTF-8.
std::optional<HistoryCall> parseCallLogLine(std::string_view line);

// logLineKey: the form a written log line takes in the store (line end cut, UTF-8).
std::string logLineKey(std::string_view writtenLine);

}  // namespace linovex::history
