#include "dchannel/elements.h"

#include <array>

namespace linovex {

namespace {

using K = ElementKind;
using R = NumberRole;
using D = DigitsAt;

// Q.931 4.5 (and ETS 300 207 for the redirection numbers): the elements the monitor reads,
// by identifier. Minimums count content octets.
constexpr std::array<ElementDescriptor, 20> kElements = {{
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

constexpr std::uint8_t kProgressDescriptionMask = 0x7F;
constexpr std::size_t kReasonOffset = 2;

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
    t.exact = c.remaining() == kOctets;
    t.year = c.octetOr(0, 0);
    t.month = c.octetOr(1, 0);
    t.day = c.octetOr(2, 0);
    t.hour = c.octetOr(3, 0);
    t.minute = c.octetOr(4, 0);
    return t;
}

}  // namespace

const ElementDescriptor* findElementDescriptor(std::uint8_t id) {
    for (const ElementDescriptor& d : kElements) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

DecodedElement decodeElement(const InformationElement& element) {
    DecodedElement e;
    e.id = element.id;
    e.content = element.content;
    e.descriptor = findElementDescriptor(element.id);
    if (e.descriptor == nullptr) return e;
    const ByteReader& c = element.content;
    const std::size_t size = c.remaining();
    e.readable = size >= e.descriptor->minimum;
    e.traceable = size >= e.descriptor->traceMinimum;
    switch (e.descriptor->kind) {
        case K::Bearer: e.code = c.octetOr(0, 0) & kTransferCapabilityMask; break;
        case K::Channel: e.code = c.octetOr(0, 0) & kChannelMask; break;
        case K::HighLayer: e.code = c.octetOr(1, 0) & kHlcMask; break;
        case K::Progress:
            e.code = c.octetOr(1, 0) & kProgressDescriptionMask;
            e.location = c.octetOr(0, 0) & kLocationMask;
            break;
        case K::Notification: e.code = c.octetOr(0, 0); break;
        case K::Cause: e.cause = causeOf(c); break;
        case K::Number: e.number = numberOf(*e.descriptor, c); break;
        case K::DateTime: e.dateTime = dateTimeOf(c); break;
        case K::HexOnly:
        case K::Display:
        case K::Facility: break;
    }
    return e;
}

}  // namespace linovex
