/*
 * Lists the folders that may hold shipped data and finds the first one with a given file. The
 * order is the precedence: a file in an earlier folder hides its namesake in a later one.
 */
#include "app/runtime/data_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/files.h"

namespace linovex {

namespace {

std::string withSeparator(std::string folder) {
    // Adding a slash to an empty name would give the root folder.
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::vector<std::string> dataFolders(const std::string& programFolder, const std::string& executableFolder,
                                     std::string_view kind, const std::string& installedDataFolder) {
    const std::string program = withSeparator(programFolder);
    const std::string sub = std::string(kind) + "/";
    std::vector<std::string> folders{program, program + sub};
    const auto add = [&folders](const std::string& folder) {
        // Folders are compared as text, so two spellings of one folder both stay.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    if (!executableFolder.empty()) add(withSeparator(executableFolder) + sub);
    if (!installedDataFolder.empty()) add(withSeparator(installedDataFolder) + sub);
    return folders;
}

std::string installedDataFolder() { return LINOVEX_INSTALLED_DATA_DIR; }

std::string folderHolding(const std::vector<std::string>& folders, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const std::string& folder : folders) {
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as no match instead of
        // throwing, and the search goes on.
        if (std::filesystem::is_regular_file(resolveNoCase(folder + name), ec)) return folder;
    }
    return {};
}

}  // namespace linovex
