#pragma once
// NumberDirectory: what the monitor knows of a remote number besides the phone book: its
// facts (NumberReader) and the contact that names it (ContactBook), set up from the profile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/contact_book.h"
#include "numbers/number_reader.h"

namespace linovex {

// NumberSettings: the profile's keys Country, AreaCode and Contacts (section Linovex).
struct NumberSettings {
    std::string country;  // never empty once read
    std::string areaCode;
    std::vector<std::string> contacts;
};

// regionOfLocale: the territory of a locale ("de_AT.UTF-8" gives "AT"), upper case; "" when
// it names none ("C", "POSIX", "de").
std::string regionOfLocale(std::string_view locale);

// readNumberSettings: the keys of the user profile; the country by the key, else by the
// locale's territory, else "DE".
NumberSettings readNumberSettings(std::string_view locale);

// NumberDescription: the facts of a number and the contact entry that names it, if any.
struct NumberDescription {
    NumberFacts facts;
    std::optional<ContactMatch> contact;
};

class NumberDirectory {
public:
    // language: of the places ("de" or "en").
    NumberDirectory(const NumberSettings& settings, std::string language);

    // describe: the number as the line shows it. The contacts are those of the last check.
    NumberDescription describe(std::string_view lineNumber);
    // check: reads changed contact files now and then (ContactBook::check); what to say.
    std::vector<std::string> check(std::uint32_t tickMs) { return contacts_.check(tickMs); }

    const NumberSettings& settings() const { return settings_; }
    NumberReader& reader() { return reader_; }
    ContactBook& contacts() { return contacts_; }

private:
    NumberSettings settings_;
    NumberReader reader_;
    ContactBook contacts_;
};

}  // namespace linovex
