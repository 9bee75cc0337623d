/*
 * Works out the folders and files the monitor uses and copies profile settings into the engine,
 * before and apart from any window. setUpProcessValues comes first: it derives the program folder
 * from the executable's path or the override, starts the language store on it, then looks up the
 * help and web folders and places the log and trace. readOptionsFromProfile and switchOnPhoneBook
 * then fill the engine and the shell's global values. Folder strings carry their final '/', since
 * names are appended directly, and an empty one means the current folder.
 */
#include "app/runtime/monitor_setup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/runtime/data_folders.h"
#include "dchannel/engine.h"
#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "lang/language_choice.h"
#include "phonebook/phone_book.h"
#include "util/files.h"
#include "util/profile_keys.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr std::size_t kPathLimit = 259;
// The phone book is only trusted when the sibling product's installation is complete.
constexpr int kPhoneBookMinimumVoiceFiles = 36;

// Counts bytes: a path of 300 keeps its first 259, a shorter one comes back unchanged.
std::string cutToPath(std::string s) {
    if (s.size() > kPathLimit) s.resize(kPathLimit);
    return s;
}

bool isWritableFolder(const std::string& folder) { return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0; }

// Ordinary, not hidden files of folder whose names in upper case begin with "OL" and hold ".PCM".
int countVoiceFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    // A folder that cannot be opened counts as 0 files, which is below the minimum and so leaves
    // the phone book as it was.
    if (dir == nullptr) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string upper = entry->d_name;
        if (upper.empty() || upper.front() == '.') continue;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // "ol7.pcm" counts, and so does "OL7.PCM.BAK", as ".PCM" may stand anywhere in the name;
        // "XOL7.PCM" does not.
        if (upper.rfind("OL", 0) != 0 || upper.find(".PCM") == std::string::npos) continue;
        struct stat st{};
        if (::stat((folder + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++count;
    }
    ::closedir(dir);
    return count;
}

// The folder holding the handbook of the chosen language; the program's folder when none
// does (the missing-file box then names it).
std::string helpFolderFor(const std::string& programFolder, const std::string& executableFolder) {
    // The file name depends on the language in use, so the language store must be started before
    // this runs.
    const std::string name = LS_Help(fetchText(texts::kHelpFileName));
    const std::string folder =
        folderHolding(dataFolders(programFolder, executableFolder, kHelpData, installedDataFolder()), name);
    return folder.empty() ? programFolder : folder;
}

}  // namespace

std::string programFolderOf(const std::string& executablePath) {
    const auto slash = executablePath.rfind('/');
    return slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
}

std::string dataFolderFor(const std::string& programFolder) {
    if (isWritableFolder(programFolder)) return programFolder;
    return userDataFolder(programFolder);
}

std::string userDataFolder(const std::string& fallback) {
    const std::string base = xdgBaseFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) return fallback;
    const std::string folder = base + "/linovex/";
    // With an error_code a failure does not throw; the folder's name is returned whether or not it
    // could be made.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string installedDataFolderOf(const std::string& executableFolder) {
    constexpr std::string_view kBin = "bin/";
    const std::string_view folder = executableFolder;
    // The size test must come first, or the subtraction would wrap for a folder shorter than
    // "bin/".
    if (folder.size() < kBin.size() || folder.substr(folder.size() - kBin.size()) != kBin) return {};
    // "bin/" must be a whole path component: "/usr/bin/" gives "/usr/share/linovex/", but
    // "/usr/sbin/" ends in the same four characters and is refused.
    if (folder.size() > kBin.size() && folder[folder.size() - kBin.size() - 1] != '/') return {};
    const std::string shared = std::string(folder.substr(0, folder.size() - kBin.size())) + "share/linovex/";
    std::error_code ec;
    return std::filesystem::is_directory(shared, ec) ? shared : std::string();
}

MonitorPaths setUpProcessValues(const std::string& executablePath, const std::optional<std::string>& folderOverride) {
    MonitorPaths paths;
    // An installed program (PREFIX/bin) keeps its data in PREFIX/share/linovex/, and the call
    // log and the trace in the user's data folder, never in the shared installation.
    const std::string installed = folderOverride ? std::string() : installedDataFolderOf(programFolderOf(executablePath));
    std::string program = folderOverride ? *folderOverride : installed.empty() ? programFolderOf(executablePath) : installed;
    // An empty folder stays empty, because adding '/' would turn the current folder into the root.
    if (!program.empty() && program.back() != '/') program += '/';
    paths.programFolder = cutToPath(program);
    const std::string executableFolder = programFolderOf(executablePath);
    startLanguageStore(paths.programFolder,
                       dataFolders(paths.programFolder, executableFolder, kLanguageData, installedDataFolder()),
                       messagesLocaleOfProcess());
    paths.phoneBookFolder = paths.programFolder;
    // value_or evaluates its argument even when the profile names a folder, so the handbook is
    // looked up either way.
    paths.helpFolder = cutToPath(
        profile::find(profile::keys::kHelpFolder).value_or(helpFolderFor(paths.programFolder, executableFolder)));
    paths.webFolder =
        folderHolding(dataFolders(paths.programFolder, executableFolder, kWebData, installedDataFolder()), "index.html");
    const std::string dataFolder =
        installed.empty() ? dataFolderFor(paths.programFolder) : userDataFolder(paths.programFolder);
    paths.tracePath = dataFolder + "TRACE.TXT";
    paths.logPath = dataFolder + "LINOVEX.TXT";
    return paths;
}

// Writes all six switches unconditionally, so command-line settings must be applied afterwards to
// prevail.
void readOptionsFromProfile(DChannelEngine& engine) {
    const profile::Switches switches = profile::readSwitches();
    engine.SoundOption = switches.sound ? 1 : 0;
    PopupInOption = switches.popupIn ? 1 : 0;
    PopupOutOption = switches.popupOut ? 1 : 0;
    engine.ClockOption = switches.clock ? 1 : 0;
    engine.LogOption = switches.log ? 1 : 0;
    engine.TraceOption = switches.trace ? 1 : 0;
}

bool switchOnPhoneBook(DChannelEngine& engine) {
    const std::string folder = cutToPath(profile::readString(profile::keys::kPhoneBookFolder));
    // A failed check does not switch the phone book off: one that is already active stays so, and
    // the result tells its present state.
    if (folder.empty() || !FILE_Exist(folder.c_str(), "TELBOOK.DAT")) return engine.PhoneBookActive != 0;
    // The folder is joined without a separator, as the installation writes it with one;
    // a value without the final '/' finds nothing and leaves the phone book off.
    if (countVoiceFiles(folder + "INTERN/") < kPhoneBookMinimumVoiceFiles) return engine.PhoneBookActive != 0;
    engine.PhoneBookActive = 1;
    engine.PhoneBookFolder = folder;
    // The list, date and time kept here are the ones the periodic check pass later hands to
    // NRLISTCheck with the same folder, so they must be updated together.
    engine.PhoneBook = NRLISTRead(folder.c_str(), folder.c_str(), engine.PhoneBook, &PhoneBookDate, &PhoneBookTime);
    return true;
}

}  // namespace linovex
