#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linovex {

// Initialisation files read and written with the Windows profile rules: section and key
// names compare without regard to case, blanks around a value are dropped, one pair of
// enclosing quotes (" or ') is dropped, lines beginning with ';' are comments, and the first
// occurrence of a section or key wins. The file name's last part is matched without regard
// to case in its folder. Every function reads the file anew (no cache).
namespace ini {

// find: the value of key in section of the file, or nothing when file, section or key is missing.
std::optional<std::string> find(const std::string& path, std::string_view section, std::string_view key);
// readString: the value, or def when file, section or key is missing.
std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view def);
// readInt: the leading decimal number of the value (optional sign), 0 when the value has none,
// def when the key is missing.
long readInt(const std::string& path, std::string_view section, std::string_view key, long def);
// sectionKeys: the keys of the section in file order (empty when file or section is missing).
std::vector<std::string> sectionKeys(const std::string& path, std::string_view section);
// writeString: sets key=value in section, creating file, section and key as needed and
// keeping every other line byte for byte. The file is replaced atomically. False on an I/O error.
bool writeString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);

// The same rules over text already in memory (for tests and for callers that read once).
std::optional<std::string> findIn(std::string_view text, std::string_view section, std::string_view key);
std::vector<std::string> sectionKeysIn(std::string_view text, std::string_view section);
std::string withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace ini

// User profile: one INI file, $LINOVEX_PROFILE, else $XDG_CONFIG_HOME/linovex/profile.ini,
// else ~/.config/linovex/profile.ini. Its sections and fixed keys: util/profile_keys.h.
namespace profile {

std::string path();
std::optional<std::string> find(std::string_view section, std::string_view key);
std::string readString(std::string_view section, std::string_view key, std::string_view def);
long readInt(std::string_view section, std::string_view key, long def);
// readFlag: on when the value's first character is '1'; def when the key is missing.
bool readFlag(std::string_view section, std::string_view key, bool def);
// writeString: writes the key, creating the profile's folder when needed. False on an I/O error.
bool writeString(std::string_view section, std::string_view key, std::string_view value);
// writeFlag: writes "1" or "0".
bool writeFlag(std::string_view section, std::string_view key, bool on);

}  // namespace profile

}  // namespace linovex
