#pragma once
// The direction byte of the driver's D-channel trace and what it means for a frame.
#include <cstdint>
#include <optional>

namespace linovex {

inline constexpr std::uint8_t kDirectionUnknown = 0;
inline constexpr std::uint8_t kDirectionFromNetwork = 4;
inline constexpr std::uint8_t kDirectionFromUser = 8;

// frameDirectionFlagFor: FrameDirectionFlag for a direction byte: 1 for a frame sent by
// this side (8), else 0.
constexpr int frameDirectionFlagFor(std::uint8_t directionByte) { return directionByte == kDirectionFromUser ? 1 : 0; }

// traceDirectionCharFor: TraceDirectionChar for a direction byte: '>' for a frame from the
// network (4), else '<'.
constexpr char traceDirectionCharFor(std::uint8_t directionByte) {
    return directionByte == kDirectionFromNetwork ? '>' : '<';
}

// A frame's direction as the driver gave it; empty when the trace form carries none (the
// frame then keeps the direction of the frame before it).
using FrameDirection = std::optional<std::uint8_t>;

}  // namespace linovex
