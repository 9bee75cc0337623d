#pragma once
// Which language file a Linux user gets when neither the installation nor the user names a
// language: the locale of messages decides, as a desktop user expects, where the store itself
// would take the first language file of its folder. German locales keep the built-in texts;
// another language takes its file when one is installed, else the built-in texts too.

#include <string>
#include <string_view>
#include <vector>

namespace linovex {

// messagesLocale: the locale that names the language of messages: LC_ALL, else LC_MESSAGES,
// else LANG, the first one set and not empty; "" when none is (null counts as unset).
std::string messagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

// messagesLocaleOfProcess: messagesLocale of this process's environment.
std::string messagesLocaleOfProcess();

// languageOfLocale: the language name (a language file's name without its extension) for a
// locale such as "en_GB.UTF-8" or "fr_CH@euro": "English", "French", ... by the locale's
// language code; "" for German locales, for "C" and "POSIX", and for a code the table lacks.
std::string languageOfLocale(std::string_view locale);

// isGermanLocale: the locale's language code is "de" (the built-in texts are its texts).
bool isGermanLocale(std::string_view locale);

// languageCodeInUse: the language code of the texts shown: "de" while the store shows the
// built-in texts, the code of the language file's name by the table above, "" for a name the
// table lacks. For the toolkit's own dialog texts, which go by code.
std::string languageCodeInUse();

// startLanguageStore: LS_init for the monitor. The shared settings file lies in
// settingsFolder; a language named there or in the profile is used as the store would use
// it; left open, the locale's language is taken. The language file is looked for in each of
// folders in turn. True when a language file is in use.
bool startLanguageStore(const std::string& settingsFolder, const std::vector<std::string>& folders,
                        std::string_view locale);

}  // namespace linovex
