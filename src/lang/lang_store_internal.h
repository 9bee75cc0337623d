#pragma once
// Internals of the language store shared by its translation units and its tests; not
// exported from the shared library.

#include <string>
#include <string_view>

namespace linovex::lang {

// resetLanguageStoreForTests: back to the state before LS_init (inactive, no file, no help
// letter, buffers cleared).
void resetLanguageStoreForTests();

// LanguageSetting: the language the shared settings file (ORBALINK.INI in folder) and the
// user profile name; open when it is a built-in choice ("<...") that the user never made, so
// that another rule (the first file, the locale) may still choose.
struct LanguageSetting {
    std::string name;
    bool open = false;
};
LanguageSetting languageSetting(const std::string& folder);

// namesLanguageFile: a language name names a file of a folder; an empty name, one of the
// built-in ("<...") or one that reaches into another folder names none.
bool namesLanguageFile(std::string_view name);

// languageFilePath: the language file in use, "" while the store is inactive.
const std::string& languageFilePath();

// readLanguageValue: puts the raw value of key in section of the language file into value,
// cut at its first zero byte and at 511 characters. False (value untouched) when the section
// has no name or the file or key is missing.
bool readLanguageValue(std::string_view section, const std::string& key, std::string& value);

// collectText: the text-collection form of LSS for an active store (see text_collection.cpp).
const char* collectText(int section, int number, const char* builtIn, char* buffer, int colonRule,
                        bool removeAmpersand);

// reportCollectionError: shows the collection mode's error box; on Linux its title and text
// go to standard error.
void reportCollectionError(std::string_view title, std::string_view text);

// The maximum number of characters a fetched text keeps.
inline constexpr std::size_t kMaxTextLength = 511;

}  // namespace linovex::lang
