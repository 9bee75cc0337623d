/*
 * Turns the profile's keys and a locale name into settings and builds the number look-up from
 * them. The reader gives a number's E.164 form, and the contacts are searched by that form.
 * Country and area code reach the reader only at construction.
 */
#include "numbers/number_directory.h"

#include "util/profile_keys.h"
#include "util/text.h"

namespace linovex {

std::string regionOfLocale(std::string_view locale) {
    const auto underscore = locale.find('_');
    if (underscore == std::string_view::npos) return {};
    std::string region;
    for (std::size_t i = underscore + 1; i < locale.size(); ++i) {
        const char c = locale[i];
        if (c >= 'a' && c <= 'z') region += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') region += c;
        else break;
    }
    // "de_at.UTF-8" stops at the dot with "AT"; "es_419" stops at once and gives "".
    return region.size() == 2 ? region : std::string();
}

NumberSettings readNumberSettings(std::string_view locale) {
    NumberSettings s;
    s.country = std::string(trimBlanks(profile::readString(profile::keys::kCountry)));
    for (char& c : s.country) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (s.country.empty()) s.country = regionOfLocale(locale);
    if (s.country.empty()) s.country = "DE";
    s.areaCode = std::string(trimBlanks(profile::readString(profile::keys::kAreaCode)));
    s.contacts = splitContactFiles(profile::readString(profile::keys::kContacts));
    return s;
}

// reader_ must stay declared before contacts_, which is constructed from it.
NumberDirectory::NumberDirectory(const NumberSettings& settings, std::string language)
    : settings_(settings),
      reader_({.country = settings.country, .areaCode = settings.areaCode, .language = std::move(language)}),
      contacts_(reader_) {
    contacts_.setFiles(settings_.contacts);
}

NumberDescription NumberDirectory::describe(std::string_view lineNumber) {
    NumberDescription d;
    d.facts = reader_.read(lineNumber);
    // An internal or suppressed number has an empty e164, and the search still runs with it.
    d.contact = contacts_.find(d.facts.e164);
    return d;
}

}  // namespace linovex
