/*
 * Turns CAPI messages into wire frames and cuts a received byte stream back into messages, for
 * both remote protocols. The encoders keep no state and return nullopt instead of cutting a
 * message that is too big. FrameAssembler holds one connection's unread bytes between reads:
 * append adds whatever arrived, and next is then called until it returns false, since one read may
 * bring several frames or only part of one.
 */
#include "rcapi_framing.h"

namespace linovex::linesim {

namespace {
constexpr unsigned kBitsPerOctet = 8;
// Compact the buffer only once this much has been consumed, so appends stay cheap.
constexpr std::size_t kCompactThreshold = 4096;
}  // namespace

std::optional<Bytes> encodeRcapiFrame(std::span<const std::uint8_t> message) {
    const std::size_t total = message.size() + kRcapiPrefixSize;
    // The limit includes the prefix, so an rcapi message may have at most 2046 octets.
    if (total > kMaxOutgoingFrame) return std::nullopt;
    Bytes frame;
    frame.reserve(total);
    frame.push_back(static_cast<std::uint8_t>(total >> kBitsPerOctet));
    frame.push_back(static_cast<std::uint8_t>(total & 0xFF));
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

std::optional<Bytes> encodeFrame(Protocol protocol, std::span<const std::uint8_t> message) {
    if (protocol == Protocol::Rcapi) return encodeRcapiFrame(message);
    if (message.size() + kFritzboxHeaderSize > kMaxOutgoingFrame) return std::nullopt;
    Bytes frame{kFritzboxMessageType, static_cast<std::uint8_t>(message.size() & 0xFF),
                static_cast<std::uint8_t>(message.size() >> kBitsPerOctet)};
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

std::optional<Bytes> encodeFritzboxManagementReply(std::span<const std::uint8_t> body) {
    if (body.size() > kMaxFritzboxManagementBody) return std::nullopt;
    Bytes frame{kFritzboxMessageType, static_cast<std::uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

void FrameAssembler::append(std::span<const std::uint8_t> data) {
    if (start_ >= kCompactThreshold) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data.begin(), data.end());
}

bool FrameAssembler::next(Bytes& message) {
    const bool rcapi = protocol_ == Protocol::Rcapi;
    const std::size_t headerSize = rcapi ? kRcapiPrefixSize : kFritzboxHeaderSize;
    if (broken_ || pending() < headerSize) return false;
    std::size_t total = 0;
    if (rcapi) {
        // Big-endian and counting itself: the octets 00 0A announce 10 octets, 8 of them message.
        total = (static_cast<std::size_t>(buffer_[start_]) << kBitsPerOctet) | buffer_[start_ + 1];
        if (total < kRcapiPrefixSize) {
            broken_ = true;
            return false;
        }
    } else {
        // This length leaves the header out: 80 08 00 gives a total of 3 + 8 = 11.
        total = headerSize + (buffer_[start_ + 1] | (static_cast<std::size_t>(buffer_[start_ + 2]) << kBitsPerOctet));
    }
    // A partial frame stays in the buffer, and its length is read again on the next call.
    if (pending() < total) return false;
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + headerSize);
    message.assign(first, first + static_cast<std::ptrdiff_t>(total - headerSize));
    start_ += total;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

}  // namespace linovex::linesim
