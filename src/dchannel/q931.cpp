/*
 * Turns number and text octets of an information element into zero-terminated texts in a caller's
 * buffer. The two offset functions read the extension bits to find where the digits begin.
 * buildNumberText takes such an offset, writes the prefix and leaves the digits and the terminator
 * to copyContentText.
 */
#include "dchannel/q931.h"

namespace linovex {

namespace {

constexpr std::size_t kTypeOctet = 0;
constexpr std::size_t kPresentationOctet = 1;

// Stops one short of capacity to leave room for the terminator, which it does not write itself.
std::size_t appendText(std::string_view text, char* out, std::size_t length, std::size_t capacity) {
    for (const char c : text) {
        if (length + 1 >= capacity) break;
        out[length++] = c;
    }
    return length;
}

}  // namespace

std::size_t copyContentText(const ByteReader& content, std::size_t offset, char* out, std::size_t capacity) {
    std::size_t length = 0;
    if (capacity == 0) return 0;
    std::uint8_t octet = 0;
    for (std::size_t i = offset; length + 1 < capacity && content.octetAt(i, octet) && octet != 0; ++i) {
        out[length++] = static_cast<char>(octet);
    }
    out[length] = '\0';
    return length;
}

std::size_t buildNumberText(const ByteReader& content, std::size_t digitsFrom, bool withPrefix, char* out,
                            std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t length = 0;
    if (withPrefix) {
        const std::uint8_t type = content.octetOr(kTypeOctet, 0) & kTypeOfNumberMask;
        if (type == kTypeInternational) length = appendText("00", out, length, capacity);
        else if (type == kTypeNational) length = appendText("0", out, length, capacity);
    }
    // The digits get what the prefix left: with capacity 4 and "00" written, capacity - length is
    // 2, so one digit and the zero fit.
    return length + copyContentText(content, digitsFrom, out + length, capacity - length);
}

namespace {
constexpr std::size_t kDigitsAfterOctet3 = 1;
constexpr std::size_t kDigitsAfterOctet3a = 2;
constexpr std::size_t kDigitsAfterReason = 3;

bool octet3EndsGroup(const ByteReader& content) { return (content.octetOr(kTypeOctet, 0) & kExtensionBit) != 0; }
}  // namespace

std::size_t numberDigitsOffset(const ByteReader& content) {
    return octet3EndsGroup(content) ? kDigitsAfterOctet3 : kDigitsAfterOctet3a;
}

std::size_t redirectingDigitsOffset(const ByteReader& content) {
    if (octet3EndsGroup(content)) return kDigitsAfterOctet3;
    // With octets 0x21 0x01 0x83 neither of the first two has bit 8 set, so the digits begin at 3.
    return (content.octetOr(kPresentationOctet, 0) & kExtensionBit) != 0 ? kDigitsAfterOctet3a : kDigitsAfterReason;
}

}  // namespace linovex
