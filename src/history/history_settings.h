#pragma once
// The history's settings from the profile (section Linovex): History (on unless "0"),
// HistoryFile (LINOVEX.sqlite beside the call log when empty), HistoryDays (0 keeps every call).
#include <optional>
#include <string>

#include "history/history_writer.h"

namespace linovex::history {

// kHistoryFileName: the store's name beside the call log.
inline constexpr const char* kHistoryFileName = "LINOVEX.sqlite";

// readHistorySettings: the writer's settings, or nothing when the history is switched off. A
// HistoryDays that is no number of days is said in warning and every call kept.
std::optional<WriterSettings> readHistorySettings(const std::string& logFolder, std::string& warning);

// defaultHistoryPath: the store the monitor writes (the profile's HistoryFile, else beside the
// call log in logFolder).
std::string defaultHistoryPath(const std::string& logFolder);

}  // namespace linovex::history
