#pragma once
// Internals of the language store shared by its translation units and its tests; not
// exported from the shared library.

#include <string>
#include <string_view>

namespace linovex::lang {

// resetLanguageStoreForTests: back to the state before LS_init (inactive, no file, no help
// letter, buffers cleared).
void resetLanguageStoreForTests();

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
