#pragma once
// NumberReader: a remote number as the line shows it, read as people read it: its E.164
// form, its place and its kind, from libphonenumber's offline data. The line gives national
// numbers with the national prefix ("0301234567"), international ones with "00"
// ("0041446681800"), and local ones without the area code ("1234567"); an internal or short
// number, a suppressed one and anything the data does not know as a valid number give empty
// facts, never a guess.
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace linovex {

// NumberFacts: empty strings when the number cannot be told. place is UTF-8; type is a key
// (see numberTypeKeys).
struct NumberFacts {
    std::string e164;   // "+49301234567"
    std::string place;  // "Berlin"; a foreign number's country; empty for a number of the
                        // own country that has no place (a mobile one)
    std::string type;   // "fixed_line", "mobile", ...
    bool operator==(const NumberFacts&) const = default;
};

// numberTypeKeys: every key NumberFacts::type may hold besides "": "fixed_line", "mobile",
// "fixed_line_or_mobile", "toll_free", "premium_rate", "shared_cost", "voip", "personal",
// "pager", "uan", "voicemail", "unknown".
const char* const* numberTypeKeys(std::size_t& count);

struct NumberReaderOptions {
    std::string country = "DE";  // ISO 3166 region of the line ("DE", "AT", ...)
    std::string areaCode;        // the own area code ("030" or "30"); empty: local numbers unknown
    std::string language = "de";  // of the place names: "de" or "en" (others as the data has them)
    std::size_t cacheSize = 256;  // numbers remembered (least recently used go first)
};

class NumberReader {
public:
    explicit NumberReader(NumberReaderOptions options = {});
    ~NumberReader();
    NumberReader(const NumberReader&) = delete;
    NumberReader& operator=(const NumberReader&) = delete;

    const NumberReaderOptions& options() const { return options_; }

    // read: the facts of a number as the line shows it (digits only; anything else gives
    // empty facts). Remembered, so the same number again costs a look-up.
    NumberFacts read(std::string_view lineNumber);

    // e164Of: a number as people write it ("030 1234567", "+49 (30) 123-4567",
    // "0049301234567", "1234567" with the area code known) in E.164, "" when it is no valid
    // number.
    std::string e164Of(std::string_view written) const;
    // e164PrefixOf: the leading part of a number ("+49 30 1234", "0301234") as the leading
    // part of E.164 numbers ("+49301234"), "" when it has no digits after the country code.
    // Not checked against the data: a switchboard's prefix is no number of its own.
    std::string e164PrefixOf(std::string_view written) const;

private:
    struct Impl;
    NumberFacts compute(std::string_view digits) const;

    NumberReaderOptions options_;
    std::unique_ptr<Impl> impl_;
    // The cache: most recently used first.
    std::list<std::pair<std::string, NumberFacts>> recent_;
    std::unordered_map<std::string, std::list<std::pair<std::string, NumberFacts>>::iterator> index_;
};

}  // namespace linovex
