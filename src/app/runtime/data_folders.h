#pragma once
// Where the monitor finds the data it ships (the handbook, the language files): in the program
// folder, in a folder of their kind in it (PREFIX/share/linovex/<kind> of an installed program),
// in that folder beside the executable (the build tree's copy), then in the data folder the
// build was made to be installed to.

#include <string>
#include <string_view>
#include <vector>

namespace linovex {

// The kinds of shipped data, each a sub-folder of the data folder.
inline constexpr std::string_view kHelpData = "help";
inline constexpr std::string_view kLanguageData = "lang";
inline constexpr std::string_view kWebData = "web";  // the web view's page

// dataFolders: programFolder, programFolder + kind + "/", executableFolder + kind + "/" (the
// build tree's copy beside the program when --folder moved the program folder away), then
// installedDataFolder + "/" + kind + "/"; each ending in '/' ("" is the current folder, "./"),
// none twice. An empty executableFolder or installedDataFolder adds none.
std::vector<std::string> dataFolders(const std::string& programFolder, const std::string& executableFolder,
                                     std::string_view kind, const std::string& installedDataFolder);

// installedDataFolder: the data folder this build is installed to (PREFIX/share/linovex).
std::string installedDataFolder();

// folderHolding: the first of folders that holds an ordinary file named name (matched
// without regard to case, as language and help names are); "" when none does or name is
// empty or holds a '/'.
std::string folderHolding(const std::vector<std::string>& folders, const std::string& name);

}  // namespace linovex
