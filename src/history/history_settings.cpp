#include "history/history_settings.h"

#include <charconv>

#include "util/profile_keys.h"

namespace linovex::history {

namespace {
constexpr int kMostDays = 1000000;
}

std::string defaultHistoryPath(const std::string& logFolder) {
    std::string file = profile::readString(profile::keys::kHistoryFile);
    return file.empty() ? logFolder + kHistoryFileName : file;
}

std::optional<WriterSettings> readHistorySettings(const std::string& logFolder, std::string& warning) {
    if (!profile::readFlag(profile::keys::kHistory)) return std::nullopt;
    WriterSettings settings;
    settings.path = defaultHistoryPath(logFolder);
    const std::string days = profile::readString(profile::keys::kHistoryDays);
    int value = 0;
    const auto [end, ec] = std::from_chars(days.data(), days.data() + days.size(), value);
    if (days.empty() || ec != std::errc{} || end != days.data() + days.size() || value < 0 || value > kMostDays) {
        warning = "HistoryDays=" + days + " is no number of days; the history keeps every call";
        value = 0;
    }
    settings.keepDays = value;
    return settings;
}

}  // namespace linovex::history
