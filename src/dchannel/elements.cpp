#include "dchannel/elements.h"

#include <array>

#include "isdn/code_texts.h"
#include "dchannel/hex_text.h"

namespace linovex {

namespace {

constexpr std::size_t kReasonOffset = 2;

using K = ElementKind;
using D = DigitsAt;

NumberValue numberOf(const ElementDescriptor& d, const ByteReader& c) {
    NumberValue n;
    n.role = d.role;
    n.octet3 = c.octetOr(0, 0);
    n.octet3a = c.octetOr(1, 0);
    switch (d.digits) {
        case D::Octet1:
            n.digitsFrom = 1;
            n.withPrefix = false;
            break;
        case D::AfterReason:
            n.digitsFrom = redirectingDigitsOffset(c);
            n.withPrefix = true;
            // Digits starting at offset 2 or lower mean that octet 2 is no reason octet, so reason
            // stays kNoReason.
            if (n.digitsFrom > kReasonOffset) n.reason = c.octetOr(kReasonOffset, kNoReason);
            break;
        default:
            n.digitsFrom = numberDigitsOffset(c);
            n.withPrefix = true;
            break;
    }
    return n;
}

CauseValue causeOf(const ByteReader& c) {
    CauseValue cause;
    const std::uint8_t octet3 = c.octetOr(0, 0);
    cause.location = octet3 & kLocationMask;
    // The cause value follows octet 3, or octet 3a (recommendation) when octet 3 does not end the group.
    const std::size_t valueOffset = (octet3 & kExtensionBit) != 0 ? 1 : 2;
    cause.present = c.octetAt(valueOffset, cause.value);
    return cause;
}

DateTimeValue dateTimeOf(const ByteReader& c) {
    constexpr std::size_t kOctets = 5;
    DateTimeValue t;
    // A longer element also fails this test, though its first five octets are still taken below.
    t.exact = c.remaining() == kOctets;
    t.year = c.octetOr(0, 0);
    t.month = c.octetOr(1, 0);
    t.day = c.octetOr(2, 0);
    t.hour = c.octetOr(3, 0);
    t.minute = c.octetOr(4, 0);
    return t;
}

}  // namespace

CauseValue DecodedElement::cause() const { return causeOf(content); }

NumberValue DecodedElement::number() const {
    return descriptor != nullptr && descriptor->kind == K::Number ? numberOf(*descriptor, content) : NumberValue{};
}

DateTimeValue DecodedElement::dateTime() const { return dateTimeOf(content); }

void appendCauseValueText(std::string& text, const CauseValue& cause) {
    if (!cause.present) return;
    const std::uint32_t value = kCauseInfoClass + cause.value;
    char digits[4];
    putHex(digits, value, static_cast<int>(sizeof digits));
    text.append(digits, sizeof digits);
    text += ' ';
    text += CauseText(cause.value);
}

std::string firstCauseText(std::span<const std::uint8_t> elements) {
    std::string text;
    forEachDecodedElement(elements, [&text](const DecodedElement& e) {
        // The empty text doubles as the "not found yet" flag. A readable cause can still lack its
        // value: content 00 90 puts it at offset 2, past the end, so nothing is appended and the
        // next cause is tried.
        if (text.empty() && e.kind() == K::Cause && e.readable) appendCauseValueText(text, e.cause());
    });
    return text;
}

}  // namespace linovex
