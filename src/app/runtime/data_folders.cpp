#include "app/runtime/data_folders.h"

#include <filesystem>
#include <system_error>

#include "util/files.h"

namespace linovex {

namespace {

std::string withSeparator(std::string folder) {
    if (folder.empty()) return "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::vector<std::string> dataFolders(const std::string& programFolder, std::string_view kind,
                                     const std::string& installedDataFolder) {
    const std::string program = withSeparator(programFolder);
    std::vector<std::string> folders{program, program + std::string(kind) + "/"};
    if (!installedDataFolder.empty()) folders.push_back(withSeparator(installedDataFolder) + std::string(kind) + "/");
    return folders;
}

std::string installedDataFolder() { return LINOVEX_INSTALLED_DATA_DIR; }

std::string folderHolding(const std::vector<std::string>& folders, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(resolveNoCase(folder + name), ec)) return folder;
    }
    return {};
}

}  // namespace linovex
