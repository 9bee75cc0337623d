#pragma once
// What the monitor fixes at start-up and reads from the profile, without any window.
#include <cstdint>
#include <optional>
#include <string>

#include "app/runtime/monitor_paths.h"

namespace linovex {

class DChannelEngine;

// Values of the running monitor that the shell keeps (user-interface thread only).
inline std::uint8_t PopupInOption = 0;
inline std::uint8_t PopupOutOption = 0;
inline std::uint16_t PhoneBookDate = 0;  // packed DOS date and time of the phone book file read last
inline std::uint16_t PhoneBookTime = 0;

// programFolderOf: the folder of an executable path up to and including its last '/',
// or "" (the current folder) when the path has none.
std::string programFolderOf(const std::string& executablePath);

// dataFolderFor: where the call log and the trace lie: programFolder when it is writable,
// else $XDG_DATA_HOME/linovex/ (~/.local/share/linovex/), created on demand.
std::string dataFolderFor(const std::string& programFolder);

// userDataFolder: $XDG_DATA_HOME/linovex/ (~/.local/share/linovex/), created on demand;
// fallback when neither names a folder.
std::string userDataFolder(const std::string& fallback);

// installedDataFolderOf: PREFIX/share/linovex/ for an executable in PREFIX/bin/ when that
// folder exists; "" otherwise (a build tree, a folder of its own).
std::string installedDataFolderOf(const std::string& executableFolder);

// setUpProcessValues: the entry function's work: the language store (startLanguageStore: the
// settings, else the locale; the files looked up by dataFolders(..., "lang", ...)), and the
// monitor's paths: the program folder (the executable's folder, or folderOverride), the
// phone-book folder, the help folder (profile key ZelHelp, else the first of dataFolders(...,
// "help", ...) holding the handbook of the chosen language, else the program folder), the
// trace and the call log.
MonitorPaths setUpProcessValues(const std::string& executablePath, const std::optional<std::string>& folderOverride);

// readOptionsFromProfile: the engine's SoundOption, ClockOption, LogOption and TraceOption,
// and PopupInOption, PopupOutOption from the profile's switches (util/profile_keys.h).
void readOptionsFromProfile(DChannelEngine& engine);

// switchOnPhoneBook: the phone-book switch: when the folder of key OLAll32 (section
// Kestrova) holds TELBOOK.DAT and more than 35 files OL*.PCM* in its INTERN folder, sets
// the engine's PhoneBookActive and PhoneBookFolder and reads its phone book. Returns
// PhoneBookActive.
bool switchOnPhoneBook(DChannelEngine& engine);

}  // namespace linovex
