/*
 * Selects at most one language file and answers text requests from it, falling back to the
 * caller's built-in text. LS_init settles the language name, checks the file and fills the single
 * shared state; LSS and LS_Help then read that state. Until LS_init has succeeded, LSS returns the
 * built-in texts and LS_Help the names it was given. Results lie in fixed buffers of that state,
 * so a later fetch into the same buffer or a new LS_init overwrites them.
 */
#include "lang/lang_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lang/lang_store_internal.h"
#include "lang/lang_text_rules.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex::lang {

namespace {

// Fixed when the monitor is built: the collection mode turns a run of the monitor into a
// complete language file for translation. Off in the delivered program.
#ifdef LINOVEX_LANG_COLLECT
constexpr bool kTextCollection = true;
#else
constexpr bool kTextCollection = false;
#endif

constexpr std::string_view kSharedSettingsFile = "ORBALINK.INI";
constexpr std::string_view kSharedSettingsSection = "Common";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::string_view kProfileSection = "Kestrova";
constexpr std::string_view kDefaultLanguage = "<deutsch>";
// A name that starts with this mark, such as the default "<deutsch>", stands for the built-in
// texts and never leads to a file.
constexpr char kBuiltInLanguageMark = '<';
constexpr std::string_view kLanguageFileSection = "Common";
constexpr std::string_view kHelpKey = "Help";
constexpr std::size_t kHelpValueLength = 9;

// active and languageFile are set together, after the file has been checked. A helpLetter of '\0'
// means that help file names stay unchanged.
struct StoreState {
    bool active = false;
    std::string languageFile;
    char helpLetter = '\0';
    std::array<std::array<char, kResultBufferSize>, kResultBufferCount> results{};
    std::array<char, kHelpNameSize> helpName{};
};

// Created at first use, so a call made during static initialisation also finds a constructed
// state.
StoreState& store() {
    static StoreState state;
    return state;
}

// Any number outside kResultBuffer2 to kResultBuffer4 gets the first buffer, so a wrong number
// cannot index past the array.
char* resultBuffer(int buffer) {
    const int index = (buffer >= kResultBuffer2 && buffer <= kResultBuffer4) ? buffer - 1 : 0;
    return store().results[static_cast<std::size_t>(index)].data();
}

// The error_code form makes a missing or unreadable path count as "no" instead of throwing.
bool isOrdinaryFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Takes the extension without its dot and wants at least one character before the dot: "a.lng"
// matches "lng", ".lng" does not. The size test also keeps the subtraction from wrapping on short
// names.
bool hasExtensionNoCase(std::string_view name, std::string_view extension) {
    const std::size_t suffix = extension.size() + 1;
    return name.size() > suffix && name[name.size() - suffix] == '.' &&
           equalsNoCase(name.substr(name.size() - extension.size()), extension);
}

// The language files of the folder: ordinary files, not hidden, with the extension in any
// case. Ordered by name without regard to case, so that "the first one the listing yields"
// is the same on every machine.
std::optional<std::string> firstLanguageFile(const std::string& folder, std::string_view extension) {
    std::vector<std::string> names;
    std::error_code ec;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    // A folder that cannot be opened ends the loop at once and yields no file; an error part-way
    // keeps the names found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !hasExtensionNoCase(name, extension)) continue;
        if (isOrdinaryFile(it->path())) names.push_back(name);
    }
    if (names.empty()) return std::nullopt;
    const auto first = std::min_element(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), asciiLower);
            return s;
        };
        const std::string la = lower(a), lb = lower(b);
        // Names that differ only in case are ordered by their bytes, so "A.lng" comes before
        // "a.lng" and the choice does not depend on the listing order.
        return la != lb ? la < lb : a < b;
    });
    return *first;
}

// The language name by the shared settings file and the user profile (steps without an
// explicit name).
std::string chooseLanguageName(const std::string& folder, std::string_view extension, bool pickFirst) {
    LanguageSetting setting = languageSetting(folder);
    if (setting.open && pickFirst) {
        // Only the part before the first dot is kept, since LS_init appends the extension again.
        // If no file is found, the built-in name stays and LS_init returns false.
        if (const auto file = firstLanguageFile(folder, extension)) setting.name = file->substr(0, file->find('.'));
    }
    return setting.name;
}

std::string cutAtZero(std::string text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace

// The user profile overrides the shared settings file. The setting is open when "<deutsch>" comes
// from the default or the shared file and the profile has no entry. The same name in the profile
// is a choice, and picking the first file must not replace it.
LanguageSetting languageSetting(const std::string& folder) {
    LanguageSetting setting;
    setting.name = ini::readString(joinPath(folder, std::string(kSharedSettingsFile)), kSharedSettingsSection,
                                   kLanguageKey, kDefaultLanguage);
    const std::optional<std::string> userChoice = profile::find(kProfileSection, kLanguageKey);
    if (userChoice) setting.name = *userChoice;
    const bool userChoseNothing = !userChoice || userChoice->empty();
    setting.open = !setting.name.empty() && setting.name.front() == kBuiltInLanguageMark && userChoseNothing;
    return setting;
}

// A '/' would let the joined path leave the language folder, so such a name is refused like an
// empty one.
bool namesLanguageFile(std::string_view name) {
    return !name.empty() && name.front() != kBuiltInLanguageMark && name.find('/') == std::string_view::npos;
}

void resetLanguageStoreForTests() { store() = StoreState{}; }

const std::string& languageFilePath() { return store().languageFile; }

// Leaves value untouched when it returns false, which lets LSS put in the built-in text. A found
// but empty value counts as found.
bool readLanguageValue(std::string_view section, const std::string& key, std::string& value) {
    if (section.empty()) return false;
    std::optional<std::string> found = ini::find(store().languageFile, section, key);
    if (!found) return false;
    // Cut at the zero first: the result is later read as a C string, and bytes behind the zero
    // would never show.
    value = cutAtZero(std::move(*found));
    if (value.size() > kMaxTextLength) value.resize(kMaxTextLength);
    return true;
}

}  // namespace linovex::lang

using namespace linovex;
using namespace linovex::lang;

bool LS_init(const char* folder, const char* extension, const char* language, bool pickFirst) {
    StoreState& state = store();
    // Reset before any check, so a failed call leaves the store inactive rather than on the
    // previous file.
    state = StoreState{};
    const std::string folderText = folder != nullptr ? folder : "";
    const std::string extensionText = extension != nullptr ? extension : "";
    // An explicit language skips the settings file, the profile and the folder search.
    const std::string name = (language != nullptr && *language != '\0')
                                 ? std::string(language)
                                 : chooseLanguageName(folderText, extensionText, pickFirst);
    if (!namesLanguageFile(name)) return false;

    const std::string path = resolveNoCase(joinPath(folderText, name + "." + extensionText));
    if (!isOrdinaryFile(path)) return false;

    state.active = true;
    state.languageFile = path;
    const std::string help =
        ini::readString(path, kLanguageFileSection, kHelpKey, "").substr(0, kHelpValueLength);
    state.helpLetter = help.empty() ? '\0' : help.front();
    return true;
}

const char* LSS(int section, int number, const char* builtIn, int buffer, int colonRule, bool removeAmpersand) {
    const char* builtInText = builtIn != nullptr ? builtIn : "";
    // Without a language file the caller gets its own pointer back: no buffer is written, and the
    // escape, colon and ampersand steps do not run.
    if (!store().active) return builtInText;
    char* out = resultBuffer(buffer);
    // LSS is no template, so the compiler checks this branch even with collection off, and
    // collectText must stay declared.
    if constexpr (kTextCollection) {
        return collectText(section, number, builtInText, out, colonRule, removeAmpersand);
    }
    std::string text;
    if (!readLanguageValue(sectionName(section), textKey(number), text)) {
        // The fallback gets the same length limit as a text from the file and then passes through
        // the same steps.
        text.assign(builtInText, strnlen(builtInText, kMaxTextLength));
    }
    // Escapes are decoded first, so the colon and ampersand steps work on the final characters.
    decodeEscapes(text);
    applyColonRule(text, colonRule, kMaxTextLength);
    if (removeAmpersand) removeFirstAmpersand(text);
    copyBounded(out, kResultBufferSize, text);
    return out;
}

// Puts the help letter before the first dot: with letter 'e', "LINOVEX.HTM" becomes
// "LINOVEXe.HTM". The result is either the caller's own pointer or the one shared name buffer,
// which the next such call overwrites.
const char* LS_Help(const char* fileName) {
    const StoreState& state = store();
    if (fileName == nullptr || state.helpLetter == '\0') return fileName;
    const std::string_view name(fileName);
    const std::size_t point = name.find('.');
    if (point == std::string_view::npos) return fileName;
    std::string result(name.substr(0, point));
    result += state.helpLetter;
    result += name.substr(point);
    // A length equal to the buffer size is already too long, because the terminator needs a byte.
    if (result.size() >= kHelpNameSize) return fileName;  // a cut name would name another file
    char* out = store().helpName.data();
    copyBounded(out, kHelpNameSize, result);
    return out;
}

bool LS_isActive() { return store().active; }
