#include "numbers/number_reader.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <utility>

namespace linovex {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

// A line's number is at most what a called-party element holds; anything longer is no number.
constexpr std::size_t kMaxDigits = 32;
// Where an international number's digits start after the "00" the line gives it.
constexpr std::size_t kInternationalPrefix = 2;

// The kinds of number, by libphonenumber's type; the keys are what events and hooks carry.
struct TypeRow {
    PhoneNumberUtil::PhoneNumberType type;
    const char* key;
};
constexpr std::array kTypes{
    TypeRow{PhoneNumberUtil::FIXED_LINE, "fixed_line"},
    TypeRow{PhoneNumberUtil::MOBILE, "mobile"},
    TypeRow{PhoneNumberUtil::FIXED_LINE_OR_MOBILE, "fixed_line_or_mobile"},
    TypeRow{PhoneNumberUtil::TOLL_FREE, "toll_free"},
    TypeRow{PhoneNumberUtil::PREMIUM_RATE, "premium_rate"},
    TypeRow{PhoneNumberUtil::SHARED_COST, "shared_cost"},
    TypeRow{PhoneNumberUtil::VOIP, "voip"},
    TypeRow{PhoneNumberUtil::PERSONAL_NUMBER, "personal"},
    TypeRow{PhoneNumberUtil::PAGER, "pager"},
    TypeRow{PhoneNumberUtil::UAN, "uan"},
    TypeRow{PhoneNumberUtil::VOICEMAIL, "voicemail"},
    TypeRow{PhoneNumberUtil::UNKNOWN, "unknown"},
};
constexpr auto kTypeKeys = [] {
    std::array<const char*, kTypes.size()> keys{};
    for (std::size_t i = 0; i < kTypes.size(); ++i) keys[i] = kTypes[i].key;
    return keys;
}();

const char* typeKey(PhoneNumberUtil::PhoneNumberType type) {
    for (const TypeRow& row : kTypes) {
        if (row.type == type) return row.key;
    }
    return "unknown";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
    for (const char c : s) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// Written: a number as people write it reduced to its digits, with whether it began with '+';
// nullopt-like empty digits for anything but digits and the usual separators.
struct Written {
    bool plus = false;
    std::string digits;
};

Written writtenDigits(std::string_view text) {
    Written w;
    bool seenDigit = false;
    for (const char c : text) {
        if (isDigit(c)) {
            w.digits += c;
            seenDigit = true;
        } else if (c == '+' && !seenDigit && !w.plus) {
            w.plus = true;
        } else if (c != ' ' && c != '\t' && c != '-' && c != '/' && c != '(' && c != ')' && c != '.') {
            return {};
        }
        if (w.digits.size() > kMaxDigits) return {};
    }
    return w;
}

}  // namespace

const char* const* numberTypeKeys(std::size_t& count) {
    count = kTypeKeys.size();
    return kTypeKeys.data();
}

struct NumberReader::Impl {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumberOfflineGeocoder geocoder;
    icu::Locale locale;
    std::string countryName;  // of the own region in the language of the places
    std::string nationalPrefix;
    std::string areaDigits;  // the own area code without the national prefix
    int countryCode = 0;
    std::string country;

    // parse: a written number as a valid number of the data; false when it is none.
    bool parse(std::string_view written, PhoneNumber& number) const;
};

NumberReader::NumberReader(NumberReaderOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.locale = icu::Locale(options_.language.c_str());
    icu::UnicodeString name;
    icu::Locale("", options_.country.c_str()).getDisplayCountry(m.locale, name);
    name.toUTF8String(m.countryName);
    m.country = options_.country;
    m.countryCode = m.util.GetCountryCodeForRegion(options_.country);
    m.util.GetNddPrefixForRegion(options_.country, true, &m.nationalPrefix);
    const Written area = writtenDigits(options_.areaCode);
    m.areaDigits = area.plus ? std::string() : area.digits;
    if (!m.nationalPrefix.empty() && m.areaDigits.starts_with(m.nationalPrefix)) {
        m.areaDigits.erase(0, m.nationalPrefix.size());
    }
}

NumberReader::~NumberReader() = default;

NumberFacts NumberReader::read(std::string_view lineNumber) {
    if (lineNumber.empty() || lineNumber.size() > kMaxDigits || !allDigits(lineNumber)) return {};
    const std::string key(lineNumber);
    if (const auto it = index_.find(key); it != index_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second);
        return it->second->second;
    }
    NumberFacts facts = compute(lineNumber);
    if (options_.cacheSize == 0) return facts;
    if (recent_.size() >= options_.cacheSize) {
        index_.erase(recent_.back().first);
        recent_.pop_back();
    }
    recent_.emplace_front(key, facts);
    index_[key] = recent_.begin();
    return facts;
}

NumberFacts NumberReader::compute(std::string_view digits) const {
    const Impl& m = *impl_;
    PhoneNumber number;
    if (!m.parse(digits, number)) return {};
    NumberFacts facts;
    m.util.Format(number, PhoneNumberUtil::E164, &facts.e164);
    facts.type = typeKey(m.util.GetNumberType(number));
    facts.place = m.geocoder.GetDescriptionForNumber(number, m.locale, options_.country);
    // For a number of the own country without a place the data names the country, which
    // tells nothing here.
    if (number.country_code() == m.countryCode && facts.place == m.countryName) facts.place.clear();
    return facts;
}

std::string NumberReader::e164Of(std::string_view written) const {
    PhoneNumber number;
    if (!impl_->parse(written, number)) return {};
    std::string out;
    impl_->util.Format(number, PhoneNumberUtil::E164, &out);
    return out;
}

bool NumberReader::Impl::parse(std::string_view written, PhoneNumber& number) const {
    const Impl& m = *this;
    const Written w = writtenDigits(written);
    if (w.digits.empty()) return false;
    std::string text;
    if (w.plus) {
        text = "+" + w.digits;
    } else if (w.digits.size() > kInternationalPrefix && w.digits.starts_with("00")) {
        text = "+" + w.digits.substr(kInternationalPrefix);
    } else if (!m.nationalPrefix.empty() && w.digits.starts_with(m.nationalPrefix)) {
        text = w.digits;
    } else if (!m.areaDigits.empty()) {
        // A local number: the own area code before it, as the exchange reads it.
        text = m.nationalPrefix + m.areaDigits + w.digits;
    } else {
        return false;
    }
    return m.util.Parse(text, country, &number) == PhoneNumberUtil::NO_PARSING_ERROR && m.util.IsValidNumber(number);
}

std::string NumberReader::e164PrefixOf(std::string_view written) const {
    const Impl& m = *impl_;
    const Written w = writtenDigits(written);
    if (w.digits.empty()) return {};
    std::string out;
    if (w.plus) {
        out = "+" + w.digits;
    } else if (w.digits.size() > kInternationalPrefix && w.digits.starts_with("00")) {
        out = "+" + w.digits.substr(kInternationalPrefix);
    } else if (!m.nationalPrefix.empty() && w.digits.starts_with(m.nationalPrefix) && m.countryCode != 0) {
        out = "+" + std::to_string(m.countryCode) + w.digits.substr(m.nationalPrefix.size());
    } else if (!m.areaDigits.empty() && m.countryCode != 0) {
        out = "+" + std::to_string(m.countryCode) + m.areaDigits + w.digits;
    } else {
        return {};
    }
    // A country code alone would name half the world's numbers.
    constexpr std::size_t kShortest = 5;
    return out.size() >= kShortest ? out : std::string();
}

}  // namespace linovex
