#pragma once
// The information elements of a Q.931 message, decoded once into values that the call
// table, the call texts and the trace all read. One table says, per identifier, what kind of
// element it is, its trace label and how many content octets it needs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dchannel/byte_reader.h"
#include "dchannel/q931.h"

namespace linovex {

enum class ElementKind : std::uint8_t {
    HexOnly,        // written as a labelled hex line of its whole content
    Bearer,         // bearer capability: information transfer capability
    Cause,          // cause value with its location
    Channel,        // channel identification: the B-channel
    Progress,       // progress description with its location
    Notification,   // notification description
    Display,        // display text
    DateTime,       // the network's date and time
    Number,         // a number with type, plan, screening and presentation
    HighLayer,      // high layer characteristics identification
    Facility,       // supplementary services (a hex line, then a summary)
};

// Where a number's record field is, for the call table.
enum class NumberRole : std::uint8_t { None, Called, Calling, Redirect };

// Where a number's digits begin.
enum class DigitsAt : std::uint8_t {
    None,
    Octet1,            // called party number: octets 1 to the end, no prefix
    AfterOctet3Group,  // after octet 3, or after octet 3a when octet 3 does not end the group
    AfterReason,       // redirecting number: after octet 3, 3a or the reason octet 3b
};

struct ElementDescriptor {
    std::uint8_t id;
    ElementKind kind;
    const char* label;         // the trace's label ("" when the lines carry their own)
    std::size_t minimum;       // content octets the call table needs to read a value
    std::size_t traceMinimum;  // content octets the trace needs to write any line
    NumberRole role;
    DigitsAt digits;
};

namespace element_table {
using K = ElementKind;
using R = NumberRole;
using D = DigitsAt;

// Q.931 4.5 (and ETS 300 207 for the redirection numbers): the elements the monitor reads,
// by identifier. Minimums count content octets.
inline constexpr std::array<ElementDescriptor, 20> kElements = {{
    {ie::BearerCapability, K::Bearer, "Bearer        ", 1, 2, R::None, D::None},
    {ie::Cause, K::Cause, "CAUSE        ", 2, 2, R::None, D::None},
    {ie::CallIdentity, K::HexOnly, "CALLIDENTITY  ", 0, 0, R::None, D::None},
    {ie::CallState, K::HexOnly, "CALLSTATE     ", 0, 0, R::None, D::None},
    {ie::ChannelIdentification, K::Channel, "B-Channel    ", 1, 1, R::None, D::None},
    {ie::Facility, K::Facility, "FACILITY INFO ", 0, 0, R::None, D::None},
    {ie::ProgressIndicator, K::Progress, "", 2, 2, R::None, D::None},
    {ie::NetworkSpecificFacilities, K::HexOnly, "NETFACILITY   ", 0, 0, R::None, D::None},
    {ie::NotificationIndicator, K::Notification, "NOTIFICATION  ", 0, 0, R::None, D::None},
    {ie::Display, K::Display, "DISPLAY      ", 0, 0, R::None, D::None},
    {ie::DateTime, K::DateTime, "DATE/TIME    ", 5, 5, R::None, D::None},
    {ie::KeypadFacility, K::HexOnly, "KEYPAD        ", 0, 0, R::None, D::None},
    {ie::Signal, K::HexOnly, "SIGNAL        ", 0, 0, R::None, D::None},
    {ie::ConnectedNumber, K::Number, "Called Party ", 3, 3, R::Called, D::AfterOctet3Group},
    {ie::CallingPartyNumber, K::Number, "Calling Party", 3, 3, R::Calling, D::AfterOctet3Group},
    {ie::CalledPartyNumber, K::Number, "Called Party ", 2, 2, R::Called, D::Octet1},
    {ie::RedirectingNumber, K::Number, "Redirected by ", 3, 3, R::Redirect, D::AfterReason},
    {ie::RedirectionNumber, K::Number, "Redirecting  ", 3, 3, R::Redirect, D::AfterOctet3Group},
    {ie::LowLayerCompatibility, K::HexOnly, "LLC           ", 0, 0, R::None, D::None},
    {ie::HighLayerCompatibility, K::HighLayer, "HLC           ", 2, 2, R::None, D::None},
}};

constexpr bool identifiersRise() {
    for (std::size_t i = 1; i < kElements.size(); ++i) {
        if (kElements[i - 1].id >= kElements[i].id) return false;
    }
    return true;
}
static_assert(identifiersRise(), "element table: identifiers rising");

// Where each identifier's row is, so that every element of every message finds its row at once.
inline constexpr std::uint8_t kNoRow = 0xFF;
inline constexpr std::array<std::uint8_t, 256> kRowOf = [] {
    std::array<std::uint8_t, 256> rows{};
    rows.fill(kNoRow);
    for (std::size_t i = 0; i < kElements.size(); ++i) rows[kElements[i].id] = static_cast<std::uint8_t>(i);
    return rows;
}();

}  // namespace element_table

// findElementDescriptor: the table's row for an identifier, or nullptr (an unknown element).
inline const ElementDescriptor* findElementDescriptor(std::uint8_t id) {
    const std::uint8_t row = element_table::kRowOf[id];
    return row == element_table::kNoRow ? nullptr : &element_table::kElements[row];
}

inline constexpr std::uint8_t kNoReason = 0xFF;

// NumberValue: what a number element says. The text is built for each reader's buffer.
struct NumberValue {
    NumberRole role = NumberRole::None;
    std::uint8_t octet3 = 0;           // type of number and numbering plan
    std::uint8_t octet3a = 0;          // screening and presentation (the next octet, whatever it is)
    std::uint8_t reason = kNoReason;   // reason for redirection, kNoReason when none
    std::size_t digitsFrom = 0;
    bool withPrefix = false;           // "00" / "0" before an international / national number
    // text: the number's text into out (capacity bytes with terminator), cut to fit and
    // ended at a zero octet; returns its length.
    std::size_t text(const ByteReader& content, char* out, std::size_t capacity) const {
        return buildNumberText(content, digitsFrom, withPrefix, out, capacity);
    }
};

struct CauseValue {
    bool present = false;     // the cause value octet is there
    std::uint8_t value = 0;   // the cause value octet, taken whole
    std::uint8_t location = 0;
};

// appendCauseValueText: the cause as the trace and the status line show it, appended to text:
// its CAPI info value (0x3400 + the value octet) in four hexadecimal digits, a blank and the
// value's text, e.g. "3490 aufgelegt". Nothing for a cause without a value octet.
void appendCauseValueText(std::string& text, const CauseValue& cause);

struct DateTimeValue {
    bool exact = false;       // exactly the five octets of year, month, day, hour and minute
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// DecodedElement: one element, its row of the table, and its values. A value is decoded when
// it is asked for, so a reader pays only for what it reads; every reader gets the same value.
struct DecodedElement {
    std::uint8_t id = 0;
    const ElementDescriptor* descriptor = nullptr;  // nullptr: an element the table does not know
    ByteReader content;
    bool readable = false;    // content reaches the descriptor's minimum
    bool traceable = false;   // content reaches the descriptor's trace minimum

    ElementKind kind() const { return descriptor != nullptr ? descriptor->kind : ElementKind::HexOnly; }
    // code: the bearer capability, B-channel, HLC, progress or notification description.
    std::uint8_t code() const {
        constexpr std::uint8_t kProgressDescriptionMask = 0x7F;
        switch (kind()) {
            case ElementKind::Bearer: return content.octetOr(0, 0) & kTransferCapabilityMask;
            case ElementKind::Channel: return content.octetOr(0, 0) & kChannelMask;
            case ElementKind::HighLayer: return content.octetOr(1, 0) & kHlcMask;
            case ElementKind::Progress: return content.octetOr(1, 0) & kProgressDescriptionMask;
            case ElementKind::Notification: return content.octetOr(0, 0);
            default: return 0;
        }
    }
    // location: of a progress indicator.
    std::uint8_t location() const { return content.octetOr(0, 0) & kLocationMask; }
    CauseValue cause() const;
    NumberValue number() const;
    DateTimeValue dateTime() const;
};

// decodeElement: the element with its row of the table; reads nothing outside its content.
inline DecodedElement decodeElement(const InformationElement& element) {
    DecodedElement e;
    e.id = element.id;
    e.content = element.content;
    e.descriptor = findElementDescriptor(element.id);
    if (e.descriptor == nullptr) return e;
    const std::size_t size = element.content.remaining();
    e.readable = size >= e.descriptor->minimum;
    e.traceable = size >= e.descriptor->traceMinimum;
    return e;
}

// forEachDecodedElement: the element walk of forEachElement, each element decoded.
template <typename Visit>
void forEachDecodedElement(std::span<const std::uint8_t> elements, Visit&& visit) {
    forEachElement(elements, [&visit](const InformationElement& element) { visit(decodeElement(element)); });
}

// firstCauseText: appendCauseValueText of the first cause element of a message's elements
// that has a value; empty when none has.
std::string firstCauseText(std::span<const std::uint8_t> elements);

}  // namespace linovex
