#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "byte_buffer.h"

namespace linovex::linesim {

// The two protocols of libcapi20's remote modules.
enum class Protocol { Rcapi, Fritzbox };

// The rcapi frame: a big-endian 16-bit length that counts itself, then one CAPI message
// (plus the data block of DATA_B3).
inline constexpr std::size_t kRcapiPrefixSize = 2;
// libcapi20 reads every frame into a 4096-byte stack buffer and application messages into
// receive buffers of at least 2048 bytes; nothing we send may exceed the smaller one.
inline constexpr std::size_t kMaxOutgoingFrame = 2048;

// encodeRcapiFrame: the CAPI message with its rcapi prefix; nullopt when the frame would
// exceed kMaxOutgoingFrame.
std::optional<Bytes> encodeRcapiFrame(std::span<const std::uint8_t> message);

// The fritzbox frame: a type octet (0x80) and a little-endian 16-bit length of the CAPI
// message that follows. The replies to REGISTER and GET_PROFILE carry a one-octet length
// instead, and the client reads them with exactly two reads (header, then body).
inline constexpr std::size_t kFritzboxHeaderSize = 3;
inline constexpr std::uint8_t kFritzboxMessageType = 0x80;
inline constexpr std::size_t kMaxFritzboxManagementBody = 255;

// encodeFrame: the CAPI message framed for the protocol; nullopt when the frame would exceed
// kMaxOutgoingFrame (the library's smallest receive buffer).
std::optional<Bytes> encodeFrame(Protocol protocol, std::span<const std::uint8_t> message);
// encodeFritzboxManagementReply: a REGISTER or GET_PROFILE reply with its one-octet length.
std::optional<Bytes> encodeFritzboxManagementReply(std::span<const std::uint8_t> body);

// FrameAssembler: collects the bytes of one connection and cuts them into frames of the
// protocol. An rcapi length field below 2 cannot be framed; the stream is then broken for
// good.
class FrameAssembler {
public:
    explicit FrameAssembler(Protocol protocol = Protocol::Rcapi) : protocol_(protocol) {}
    void append(std::span<const std::uint8_t> data);
    // next: the CAPI part of the next complete frame; false when none is complete yet.
    bool next(Bytes& message);
    bool broken() const { return broken_; }
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    Protocol protocol_;
    Bytes buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};
using RcapiFrameAssembler = FrameAssembler;

}  // namespace linovex::linesim
