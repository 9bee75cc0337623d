#include "lang/language_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr const char* kExtension = "LX";
constexpr const char* kBuiltInLanguage = "<deutsch>";

struct LocaleLanguage {
    std::string_view code;  // ISO 639-1, as the locale starts
    std::string_view name;  // the language file's name
};

// Languages a translation may be shipped for; a file of one of these names is found by the
// locale alone. Norwegian has two codes for one file.
constexpr std::array<LocaleLanguage, 15> kLocaleLanguages{{
    {"cs", "Czech"},      {"da", "Danish"},     {"en", "English"}, {"es", "Spanish"},    {"fi", "Finnish"},
    {"fr", "French"},     {"hu", "Hungarian"},  {"it", "Italian"}, {"nb", "Norwegian"},  {"nl", "Dutch"},
    {"nn", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"}, {"sv", "Swedish"}, {"tr", "Turkish"},
}};

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

// The language code: the locale up to its territory, code set or modifier, in lower case.
std::string languageCode(std::string_view locale) {
    const std::size_t end = locale.find_first_of("_.@");
    std::string code(locale.substr(0, end));
    std::transform(code.begin(), code.end(), code.begin(), asciiLower);
    return code;
}

}  // namespace

std::string messagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (isSet(value)) return value;
    }
    return {};
}

std::string messagesLocaleOfProcess() {
    return messagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool isGermanLocale(std::string_view locale) { return languageCode(locale) == "de"; }

std::string languageOfLocale(std::string_view locale) {
    const std::string code = languageCode(locale);
    const auto row = std::find_if(kLocaleLanguages.begin(), kLocaleLanguages.end(),
                                  [&code](const LocaleLanguage& l) { return l.code == code; });
    return row != kLocaleLanguages.end() ? std::string(row->name) : std::string();
}

std::string languageCodeInUse() {
    if (!LS_isActive()) return "de";
    const std::string stem = std::filesystem::path(lang::languageFilePath()).stem().string();
    const auto row = std::find_if(kLocaleLanguages.begin(), kLocaleLanguages.end(),
                                  [&stem](const LocaleLanguage& l) { return equalsNoCase(l.name, stem); });
    return row != kLocaleLanguages.end() ? std::string(row->code) : std::string();
}

bool startLanguageStore(const std::string& settingsFolder, const std::vector<std::string>& folders,
                        std::string_view locale) {
    lang::LanguageSetting setting = lang::languageSetting(settingsFolder);
    if (setting.open) {
        if (std::string fromLocale = languageOfLocale(locale); !fromLocale.empty()) setting.name = std::move(fromLocale);
    }
    if (lang::namesLanguageFile(setting.name)) {
        for (const std::string& folder : folders) {
            if (LS_init(folder.c_str(), kExtension, setting.name.c_str(), false)) return true;
        }
    }
    // No file: the store inactive, as LS_init leaves it for a built-in choice.
    return LS_init(settingsFolder.c_str(), kExtension, kBuiltInLanguage, false);
}

}  // namespace linovex
