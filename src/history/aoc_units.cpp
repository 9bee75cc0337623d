#include "history/aoc_units.h"

#include "dchannel/byte_reader.h"

namespace linovex::history {

namespace {

// Q.932 8.2: the Facility element's protocol profile and its ROSE invoke component.
constexpr std::uint8_t kProfileMask = 0x1F;
constexpr std::uint8_t kSupplementaryServices = 0x11;
constexpr std::uint8_t kInvokeTag = 0xA1;
// BER tags of the argument (EN 300 182 AOCDChargingUnitInfo / AOCEChargingUnitInfo).
constexpr std::uint8_t kIntegerTag = 0x02;
constexpr std::uint8_t kSequenceTag = 0x30;
constexpr std::uint8_t kRecordedUnitsListTag = 0xA1;  // [1] IMPLICIT SEQUENCE OF RecordedUnits
constexpr std::uint8_t kFreeOfChargeTag = 0x81;       // [1] IMPLICIT NULL
// EN 300 182 operation values.
constexpr std::int64_t kAocdChargingUnit = 34;
constexpr std::int64_t kAoceChargingUnit = 36;
// BER lengths: short form, or long form of at most two octets (a Facility is short anyway).
constexpr std::uint8_t kLongLength = 0x80;
constexpr std::uint8_t kLengthOctetsMask = 0x7F;
constexpr std::size_t kMostLengthOctets = 2;
constexpr std::size_t kMostIntegerOctets = 4;  // NumberOfUnits is at most 16777215
constexpr unsigned kOctetBits = 8;

// Tlv: one BER element, its content as a reader of its own.
struct Tlv {
    std::uint8_t tag = 0;
    ByteReader content;
};

bool readTlv(ByteReader& in, Tlv& out) {
    std::uint8_t first = 0;
    if (!in.readU8(out.tag) || !in.readU8(first)) return false;
    std::size_t length = first;
    if ((first & kLongLength) != 0) {
        const std::size_t octets = first & kLengthOctetsMask;
        if (octets == 0 || octets > kMostLengthOctets) return false;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            std::uint8_t o = 0;
            if (!in.readU8(o)) return false;
            length = (length << kOctetBits) | o;
        }
    }
    return in.readSub(length, out.content);
}

std::optional<std::int64_t> integerOf(const Tlv& tlv) {
    ByteReader r = tlv.content;
    if (tlv.tag != kIntegerTag || r.empty() || r.remaining() > kMostIntegerOctets) return std::nullopt;
    std::int64_t value = 0;
    std::uint8_t o = 0;
    bool first = true;
    while (r.readU8(o)) {
        if (first && (o & kLongLength) != 0) return std::nullopt;  // negative: no count of units
        first = false;
        value = (value << kOctetBits) | o;
    }
    return value;
}

// unitsOfList: RecordedUnitsList, a SEQUENCE OF RecordedUnits whose first element is the
// number of units (or NULL "not available").
std::optional<std::int64_t> unitsOfList(ByteReader list) {
    std::int64_t sum = 0;
    bool any = false;
    Tlv recorded;
    while (!list.empty()) {
        if (!readTlv(list, recorded) || recorded.tag != kSequenceTag) return std::nullopt;
        Tlv number;
        if (!readTlv(recorded.content, number)) return std::nullopt;
        if (const auto units = integerOf(number)) {
            sum += *units;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return sum;
}

}  // namespace

std::optional<std::int64_t> aocUnits(std::span<const std::uint8_t> facility) {
    ByteReader in(facility);
    std::uint8_t profile = 0;
    if (!in.readU8(profile) || (profile & kProfileMask) != kSupplementaryServices) return std::nullopt;
    Tlv invoke;
    if (!readTlv(in, invoke) || invoke.tag != kInvokeTag) return std::nullopt;
    Tlv invokeId;
    Tlv operation;
    Tlv argument;
    if (!readTlv(invoke.content, invokeId) || !readTlv(invoke.content, operation) ||
        !readTlv(invoke.content, argument))
        return std::nullopt;
    const auto op = integerOf(operation);
    if (!op || (*op != kAocdChargingUnit && *op != kAoceChargingUnit)) return std::nullopt;
    if (argument.tag == kFreeOfChargeTag) return 0;
    if (argument.tag != kSequenceTag) return std::nullopt;
    Tlv list;
    if (!readTlv(argument.content, list) || list.tag != kRecordedUnitsListTag) return std::nullopt;
    return unitsOfList(list.content);
}

}  // namespace linovex::history
