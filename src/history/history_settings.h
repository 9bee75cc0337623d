#pragma once
// The history's settings from the profile (section Linovex): History (on unless "0"),
// HistoryFile (LINOVEX.sqlite beside the call log when empty), HistoryDays (0 keeps every call),
// HistoryUrl (a site's PostgreSQL server that gets the same rows as well), HistoryMonitor (the
// name each row gives its monitor).
#include <optional>
#include <string>

#include "history/history_writer.h"

namespace linovex::history {

// kHistoryFileName: the store's name beside the call log.
inline constexpr const char* kHistoryFileName = "LINOVEX.sqlite";

// readHistorySettings: the writer's settings of the monitor's own file, or nothing when the
// history is switched off. A HistoryDays that is no number of days is said in warning and
// every call kept.
std::optional<WriterSettings> readHistorySettings(const std::string& logFolder, std::string& warning);

// serverSettings: the settings of the second writer, to the server HistoryUrl names (the same
// monitor, days and call log as the file's); nothing when HistoryUrl is empty. A HistoryUrl
// that names no PostgreSQL server is said in warning and not used.
std::optional<WriterSettings> serverSettings(const WriterSettings& file, std::string& warning);

// defaultHistoryPath: the store the monitor writes (the profile's HistoryFile, else beside the
// call log in logFolder).
std::string defaultHistoryPath(const std::string& logFolder);

// monitorName: the profile's HistoryMonitor, else "HOST:FOLDER", the host name and the call
// log's folder (without its last '/'): one per monitor even with several on one host.
std::string monitorName(const std::string& logFolder);

}  // namespace linovex::history
