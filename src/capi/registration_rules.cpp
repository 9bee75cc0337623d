/*
 * Holds the decisions and texts around registering with CAPI as functions without state of their
 * own. The raw version numbers are reduced first; the reduced values then feed both the acceptance
 * check and the version text. The manufacturer string selects the trace form and the way its
 * version is printed, and the profile bytes yield the controller count.
 */
#include "capi/registration_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "util/text.h"

namespace linovex::capi {
namespace {

constexpr std::uint32_t kLow16 = 0xFFFF;
constexpr std::uint32_t kAcceptedCapiMajor = 2;
constexpr std::uint32_t kAcceptedCapiMinor = 0;
constexpr unsigned kNibbleBits = 4;
constexpr std::uint32_t kNibbleMask = 0x0F;

// Manufacturers whose version numbers are shown as they are (case distinction).
constexpr std::array<std::string_view, 3> kPlainVersionMakers{"Berkom", "Gerdes", "Formula"};
constexpr std::string_view kBerkom = "Berkom";
// Accepted drivers, compared with the upper-case text.
constexpr std::array<std::string_view, 4> kAcceptedMakers{"AVM", "BERKOM", "GERDES", "FORMULA"};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The %d conversions need an int; a value reduced to 16 bits is at most 65535 and fits.
int asInt(std::uint32_t v) { return static_cast<int>(v); }

}  // namespace

DriverVersion reduceVersion(std::uint32_t capiMajor, std::uint32_t capiMinor, std::uint32_t manufacturerMajor,
                            std::uint32_t manufacturerMinor) {
    // Drops the upper half of each value: 0x00010002 becomes 2.
    return {capiMajor & kLow16, capiMinor & kLow16, manufacturerMajor & kLow16, manufacturerMinor & kLow16};
}

bool isCapiVersionAccepted(const DriverVersion& version) {
    return version.capiMajor == kAcceptedCapiMajor && version.capiMinor == kAcceptedCapiMinor;
}

TraceVariant traceVariantFor(std::string_view manufacturer) {
    return contains(manufacturer, kBerkom) ? TraceVariant::Berkom : TraceVariant::Avm;
}

std::string versionText(std::string_view manufacturer, const DriverVersion& v) {
    char text[64];
    const bool plain = std::any_of(kPlainVersionMakers.begin(), kPlainVersionMakers.end(),
                                   [&](std::string_view maker) { return contains(manufacturer, maker); });
    if (plain) {
        std::snprintf(text, sizeof text, " Capi %d.%d (V%d.%d)", asInt(v.capiMajor), asInt(v.capiMinor),
                      asInt(v.manufacturerMajor), asInt(v.manufacturerMinor));
    } else {
        // Each nibble is printed as a decimal number: major 0x03 and minor 0x11 give "V0.311",
        // while a nibble of 0x0A would print as 10. Bits above the low eight do not appear in this
        // form.
        std::snprintf(text, sizeof text, " Capi %d.%d (V%d.%d%d%d)", asInt(v.capiMajor), asInt(v.capiMinor),
                      asInt((v.manufacturerMajor >> kNibbleBits) & kNibbleMask),
                      asInt(v.manufacturerMajor & kNibbleMask),
                      asInt((v.manufacturerMinor >> kNibbleBits) & kNibbleMask),
                      asInt(v.manufacturerMinor & kNibbleMask));
    }
    return text;
}

std::string statusText(std::string_view manufacturer, const DriverVersion& version) {
    std::string text(manufacturer);
    text += versionText(manufacturer, version);
    // One character is left for the terminator: a text of 100 characters or more is cut to 99.
    if (text.size() >= kStatusTextCapacity) text.resize(kStatusTextCapacity - 1);
    return text;
}

bool isDriverAccepted(std::string_view text) {
    std::string upper(text);
    // Converts just a to z, independent of the locale, so other bytes such as Windows-1252 umlauts
    // stay unchanged.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return std::any_of(kAcceptedMakers.begin(), kAcceptedMakers.end(),
                       [&](std::string_view maker) { return contains(upper, maker); });
}

ControllerCounts controllerCountsFromProfile(std::span<const std::uint8_t> profile) {
    if (profile.size() < 2) return {};
    // Low byte first: the bytes 0x02 0x00 give 2, and 0x00 0x01 give 256, which is capped to 8
    // while installed keeps 256.
    const int installed = profile[0] | (profile[1] << 8);
    return {installed, std::min(installed, kMaxControllers)};
}

std::string registrationErrorText(std::string_view text, unsigned long errorCode) {
    // The view need not end in a null character, which %s requires, so it is copied.
    const std::string head(text);
    // The first pass measures the text without writing. The second needs one more byte for the
    // terminator, which the final resize removes again.
    const int needed = std::snprintf(nullptr, 0, "%s %lXh", head.c_str(), errorCode);
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%s %lXh", head.c_str(), errorCode);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

}  // namespace linovex::capi
