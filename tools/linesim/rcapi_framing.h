#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "byte_buffer.h"

namespace linovex::linesim {

// The rcapi frame: a big-endian 16-bit length that counts itself, then one CAPI message
// (plus the data block of DATA_B3).
inline constexpr std::size_t kRcapiPrefixSize = 2;
// libcapi20 reads every frame into a 4096-byte stack buffer and application messages into
// receive buffers of at least 2048 bytes; nothing we send may exceed the smaller one.
inline constexpr std::size_t kMaxOutgoingFrame = 2048;

// encodeRcapiFrame: the CAPI message with its rcapi prefix; nullopt when the frame would
// exceed kMaxOutgoingFrame.
std::optional<Bytes> encodeRcapiFrame(std::span<const std::uint8_t> message);

// RcapiFrameAssembler: collects the bytes of one connection and cuts them into frames.
// A length field below 2 cannot be framed; the stream is then broken for good.
class RcapiFrameAssembler {
public:
    void append(std::span<const std::uint8_t> data);
    // next: the CAPI part of the next complete frame; false when none is complete yet.
    bool next(Bytes& message);
    bool broken() const { return broken_; }
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    Bytes buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace linovex::linesim
