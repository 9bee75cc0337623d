/*
 * Turns the profile's history keys into writer settings, first for the monitor's own file, then
 * for a server as a copy with another path. A bad value is told in warning and does not stop the
 * history.
 */
#include "history/history_settings.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "history/pg_db.h"
#include "util/profile_keys.h"

namespace linovex::history {

namespace {
constexpr int kMostDays = 1000000;
constexpr std::size_t kHostNameBytes = 256;
}

std::string defaultHistoryPath(const std::string& logFolder) {
    std::string file = profile::readString(profile::keys::kHistoryFile);
    // The two are joined as they stand, so logFolder needs its final '/'.
    return file.empty() ? logFolder + kHistoryFileName : file;
}

std::string monitorName(const std::string& logFolder) {
    std::string name = profile::readString(profile::keys::kHistoryMonitor);
    if (!name.empty()) return name;
    char host[kHostNameBytes] = {};
    // The last byte stays zero, so even a cut host name is terminated. On failure the name begins
    // with ':'.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    // The same folder however it was written (relative, with "..") gives the same name.
    std::error_code ec;
    std::string folder = std::filesystem::weakly_canonical(logFolder, ec).string();
    if (ec || folder.empty()) folder = logFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Host "alpha" with folder "/var/log/" gives "alpha:/var/log".
    return std::string(host) + ":" + folder;
}

std::optional<WriterSettings> readHistorySettings(const std::string& logFolder, std::string& warning) {
    if (!profile::readFlag(profile::keys::kHistory)) return std::nullopt;
    WriterSettings settings;
    settings.path = defaultHistoryPath(logFolder);
    settings.monitor = monitorName(logFolder);
    const std::string days = profile::readString(profile::keys::kHistoryDays);
    int value = 0;
    const auto [end, ec] = std::from_chars(days.data(), days.data() + days.size(), value);
    // The whole text must be the number: "30" passes, "30d" stops at the 'd' and is refused, as
    // are an empty text and a negative count.
    if (days.empty() || ec != std::errc{} || end != days.data() + days.size() || value < 0 || value > kMostDays) {
        warning = "HistoryDays=" + days + " is no number of days; the history keeps every call";
        value = 0;
    }
    settings.keepDays = value;
    return settings;
}

std::optional<WriterSettings> serverSettings(const WriterSettings& file, std::string& warning) {
    const std::string url = profile::readString(profile::keys::kHistoryUrl);
    if (url.empty()) return std::nullopt;
    if (!isServerUrl(url)) {
        // The text may already hold the HistoryDays warning, which is kept in front.
        if (!warning.empty()) warning += "; ";
        warning += "HistoryUrl names no PostgreSQL server (postgresql://... or postgres://...); it is not used";
        return std::nullopt;
    }
    // The copy keeps the monitor name and days, so both stores name the monitor alike.
    WriterSettings settings = file;
    settings.path = url;
    return settings;
}

}  // namespace linovex::history
