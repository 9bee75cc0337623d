#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dchannel/byte_reader.h"

namespace linovex {

// Q.931 message types (Q.931 4.4 and the national additions seen on the line).
enum class MessageType : std::uint8_t {
    Alerting = 0x01,
    CallProceeding = 0x02,
    Progress = 0x03,
    Setup = 0x05,
    Connect = 0x07,
    SetupAck = 0x0D,
    ConnectAck = 0x0F,
    UserInfo = 0x20,
    SuspendReject = 0x21,
    ResumeReject = 0x22,
    Hold = 0x24,
    Suspend = 0x25,
    Resume = 0x26,
    HoldAck = 0x28,
    SuspendAck = 0x2D,
    ResumeAck = 0x2E,
    Retrieve = 0x31,
    RetrieveAck = 0x33,
    Disconnect = 0x45,
    Restart = 0x46,
    Release = 0x4D,
    RestartAck = 0x4E,
    ReleaseComplete = 0x5A,
    Facility = 0x62,
    Notify = 0x6E,
    StatusEnquiry = 0x75,
    CongestionControl = 0x79,
    Information = 0x7B,
    Status = 0x7D,
};

// isClearingMessage: DISCONNECT, RELEASE or RELEASE COMPLETE, the messages that end a call.
constexpr bool isClearingMessage(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(MessageType::Disconnect) ||
           type == static_cast<std::uint8_t>(MessageType::Release) ||
           type == static_cast<std::uint8_t>(MessageType::ReleaseComplete);
}

// Information element identifiers of codeset 0 (Q.931 4.5).
namespace ie {
inline constexpr std::uint8_t BearerCapability = 0x04;
inline constexpr std::uint8_t Cause = 0x08;
inline constexpr std::uint8_t CallIdentity = 0x10;
inline constexpr std::uint8_t CallState = 0x14;
inline constexpr std::uint8_t ChannelIdentification = 0x18;
inline constexpr std::uint8_t Facility = 0x1C;
inline constexpr std::uint8_t ProgressIndicator = 0x1E;
inline constexpr std::uint8_t NetworkSpecificFacilities = 0x20;
inline constexpr std::uint8_t NotificationIndicator = 0x27;
inline constexpr std::uint8_t Display = 0x28;
inline constexpr std::uint8_t DateTime = 0x29;
inline constexpr std::uint8_t KeypadFacility = 0x2C;
inline constexpr std::uint8_t Signal = 0x34;
inline constexpr std::uint8_t ConnectedNumber = 0x4C;
inline constexpr std::uint8_t CallingPartyNumber = 0x6C;
inline constexpr std::uint8_t CalledPartyNumber = 0x70;
inline constexpr std::uint8_t RedirectingNumber = 0x74;
inline constexpr std::uint8_t RedirectionNumber = 0x76;
inline constexpr std::uint8_t LowLayerCompatibility = 0x7C;
inline constexpr std::uint8_t HighLayerCompatibility = 0x7D;
}  // namespace ie

// Octet masks shared by the call table, the call texts and the trace.
inline constexpr std::uint8_t kExtensionBit = 0x80;       // bit 8: last octet of a group / single-octet element
inline constexpr std::uint8_t kTypeOfNumberMask = 0x70;
inline constexpr std::uint8_t kTypeInternational = 0x10;
inline constexpr std::uint8_t kTypeNational = 0x20;
inline constexpr std::uint8_t kTransferCapabilityMask = 0x1F;
inline constexpr std::uint8_t kChannelMask = 0x03;
inline constexpr std::uint8_t kHlcMask = 0x7F;
inline constexpr std::uint8_t kLocationMask = 0x0F;
inline constexpr std::uint16_t kCauseInfoClass = 0x3400;  // Q.850 causes as CAPI info values

// InformationElement: one element of a message; content ends where the element ends.
struct InformationElement {
    std::uint8_t id = 0;
    ByteReader content;
};

// forEachElement: the one walk over a message's elements that the call table, the cause
// text and the trace share. While more than 2 octets remain: a single-octet element (bit 8
// set) is passed over; any other is identifier, length, content, its length cut to what
// remains, and is handed to visit. Nothing outside elements is ever read.
template <typename Visit>
void forEachElement(std::span<const std::uint8_t> elements, Visit&& visit) {
    constexpr std::size_t kHeaderOctets = 2;  // identifier and length
    ByteReader reader(elements);
    while (reader.remaining() > kHeaderOctets) {
        std::uint8_t id = 0;
        reader.readU8(id);
        if ((id & kExtensionBit) != 0) continue;
        std::uint8_t stated = 0;
        reader.readU8(stated);
        const std::size_t length = stated < reader.remaining() ? stated : reader.remaining();
        InformationElement element{id, {}};
        reader.readSub(length, element.content);
        visit(element);
    }
}

// buildNumberText: writes the number of an element into out (capacity bytes with the
// terminator): "00" for an international and "0" for a national type of number (octet 0)
// when withPrefix, then the digits from octet digitsFrom to the end. The text is cut to
// fit and ends at a zero octet, as a C text does. Returns its length.
std::size_t buildNumberText(const ByteReader& content, std::size_t digitsFrom, bool withPrefix, char* out,
                            std::size_t capacity);

// copyContentText: the octets from offset on as a zero-terminated text in out, cut to fit
// and ended at a zero octet. Returns its length.
std::size_t copyContentText(const ByteReader& content, std::size_t offset, char* out, std::size_t capacity);

// numberDigitsOffset: where the digits of a calling, connected or redirection number begin:
// after octet 3 when it ends the group (bit 8 set: no screening octet 3a, as terminals often
// send their own number), else after octet 3a.
std::size_t numberDigitsOffset(const ByteReader& content);

// redirectingDigitsOffset: where the digits of a redirecting number begin: after octet 3
// when it ends the group, after octet 3a when that ends it, else after the reason octet 3b.
std::size_t redirectingDigitsOffset(const ByteReader& content);

}  // namespace linovex
