#pragma once
// The information elements of a Q.931 message, decoded once into values that the call
// table, the call texts and the trace all read. One table says, per identifier, what kind of
// element it is, its trace label and how many content octets it needs.
#include <cstddef>
#include <cstdint>
#include <span>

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

// findElementDescriptor: the table's row for an identifier, or nullptr (an unknown element).
const ElementDescriptor* findElementDescriptor(std::uint8_t id);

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

struct DateTimeValue {
    bool exact = false;       // exactly the five octets of year, month, day, hour and minute
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// DecodedElement: one element with its values. Only the values of its kind are filled.
struct DecodedElement {
    std::uint8_t id = 0;
    const ElementDescriptor* descriptor = nullptr;  // nullptr: an element the table does not know
    ByteReader content;
    bool readable = false;    // content reaches the descriptor's minimum
    bool traceable = false;   // content reaches the descriptor's trace minimum
    std::uint8_t code = 0;    // bearer capability, B-channel, HLC, progress or notification description
    std::uint8_t location = 0;  // of a progress indicator
    CauseValue cause;
    NumberValue number;
    DateTimeValue dateTime;

    ElementKind kind() const { return descriptor != nullptr ? descriptor->kind : ElementKind::HexOnly; }
};

// decodeElement: the values of one element; reads nothing outside its content.
DecodedElement decodeElement(const InformationElement& element);

// forEachDecodedElement: the element walk of forEachElement, each element decoded.
template <typename Visit>
void forEachDecodedElement(std::span<const std::uint8_t> elements, Visit&& visit) {
    forEachElement(elements, [&visit](const InformationElement& element) { visit(decodeElement(element)); });
}

}  // namespace linovex
