#include "capi/trace_control.h"

#include <algorithm>
#include <array>

namespace linovex::capi {
namespace {

// Manufacturer data structures of the requests, length byte first.
constexpr std::array<std::uint8_t, 5> kAvmTraceOn{0x04, 0x80, 0x0C, 0x00, 0x00};
constexpr std::array<std::uint8_t, 2> kAvmTraceOff{0x01, 0x00};
constexpr std::array<std::uint8_t, 3> kBerkomTraceOn{0x02, 0x21, 0x01};
constexpr std::array<std::uint8_t, 3> kBerkomTraceOff{0x02, 0x21, 0x00};

// AVM form: inside the manufacturer data, byte 0 is the length L, byte 2 the direction,
// and the L - 2 frame bytes start at byte 3.
constexpr std::size_t kAvmDirectionIndex = 2;
constexpr std::size_t kAvmFrameIndex = 3;
// Berkom form: read from the message itself, which has no Class and Function.
constexpr std::size_t kBerkomLengthOffset = 16;
constexpr std::size_t kBerkomFrameOffset = 19;
// The structure's length counts two bytes ahead of the frame.
constexpr std::size_t kFrameLengthBias = 2;

// frameAt: the frame of `length byte - 2` bytes at offset, cut to the bytes present.
std::span<const std::uint8_t> frameAt(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      std::uint8_t lengthByte) {
    if (offset >= bytes.size() || lengthByte < kFrameLengthBias) return {};
    const std::size_t wanted = lengthByte - kFrameLengthBias;
    return bytes.subspan(offset, std::min(wanted, bytes.size() - offset));
}

}  // namespace

OutgoingMessage traceRequest(TraceVariant variant, bool on, std::uint32_t controller, std::uint16_t applId) {
    OutgoingMessage out;
    cmsgHeader(out.record, applId, Command::Manufacturer, Subcommand::Request, 0, controller);
    if (variant == TraceVariant::Berkom) {
        out.record.manuId = kManuIdBerkom;
        out.record.manuData = on ? std::span<const std::uint8_t>(kBerkomTraceOn) : kBerkomTraceOff;
        out.keepClassFunction = false;
    } else {
        out.record.manuId = kManuIdAvm;
        out.record.manuClass = kAvmTraceClass;
        out.record.manuFunction = kAvmTraceFunction;
        out.record.manuData = on ? std::span<const std::uint8_t>(kAvmTraceOn) : kAvmTraceOff;
        out.keepClassFunction = true;
    }
    return out;
}

std::optional<OutgoingMessage> handleTraceIndication(const CapiMessage& indication,
                                                     std::span<const std::uint8_t> message,
                                                     std::uint16_t applId, CapiEvents& events) {
    const std::uint32_t controller = indication.address;
    if (indication.manuId == kManuIdAvm) {
        const auto data = indication.manuData;
        FrameDirection direction;
        if (data.size() > kAvmDirectionIndex) direction = data[kAvmDirectionIndex];
        const std::uint8_t length = data.empty() ? 0 : data[0];
        events.decodeFrame(controller, direction, frameAt(data, kAvmFrameIndex, length));
        return std::nullopt;
    }
    if (indication.manuId == kManuIdBerkom) {
        const std::uint8_t length = message.size() > kBerkomLengthOffset ? message[kBerkomLengthOffset] : 0;
        events.decodeFrame(controller, std::nullopt, frameAt(message, kBerkomFrameOffset, length));
        OutgoingMessage answer;
        cmsgHeader(answer.record, applId, Command::Manufacturer, Subcommand::Response, indication.messageNumber,
                   controller);
        answer.record.manuId = kManuIdBerkom;
        answer.keepClassFunction = false;
        return answer;
    }
    return std::nullopt;
}

}  // namespace linovex::capi
