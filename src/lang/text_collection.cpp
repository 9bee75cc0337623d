// The text-collection mode of the language store: run with an empty language file, the
// monitor writes every built-in text it asks for into that file, so that a complete file
// for translation arises. Every text it shows is upper-cased to mark it as collected.

#include <cstdio>
#include <cstring>
#include <string>

#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "lang/lang_text_rules.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex::lang {

namespace {

constexpr std::string_view kCollectionErrorTitle = "Erzeugungsfehler im Resource-File";

// "[%s]\r\n%s=%s": section name, key, built-in text.
std::string collectionErrorText(std::string_view section, const std::string& key, std::string_view builtIn) {
    std::string text = "[";
    text += section;
    text += "]\r\n";
    text += key;
    text += '=';
    text += builtIn;
    return text;
}

}  // namespace

void reportCollectionError(std::string_view title, std::string_view text) {
    std::string message(title);
    message += '\n';
    message += text;
    message += '\n';
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
}

const char* collectText(int section, int number, const char* builtIn, char* buffer, int colonRule,
                        bool removeAmpersand) {
    const std::string_view name = sectionName(section);
    const std::string key = textKey(number);
    std::string text;
    readLanguageValue(name, key, text);
    decodeEscapes(text);

    if (!text.empty() && text != builtIn) {
        // The file says something else than the program: the file is not a collection of
        // this program's texts. Show which text disagrees and keep the program's own.
        reportCollectionError(kCollectionErrorTitle, collectionErrorText(name, key, builtIn));
        return builtIn;
    }
    if (text.empty()) {
        if (!name.empty()) ini::writeString(languageFilePath(), name, key, encodeEscapes(builtIn));
        text.assign(builtIn, strnlen(builtIn, kMaxTextLength));
    }
    applyColonRule(text, colonRule, kMaxTextLength);
    if (removeAmpersand) removeFirstAmpersand(text);
    markCollected(text);
    copyBounded(buffer, kResultBufferSize, text);
    return buffer;
}

}  // namespace linovex::lang
