#include "rcapi_framing.h"

namespace linovex::linesim {

namespace {
constexpr unsigned kBitsPerOctet = 8;
// Compact the buffer only once this much has been consumed, so appends stay cheap.
constexpr std::size_t kCompactThreshold = 4096;
}  // namespace

std::optional<Bytes> encodeRcapiFrame(std::span<const std::uint8_t> message) {
    const std::size_t total = message.size() + kRcapiPrefixSize;
    if (total > kMaxOutgoingFrame) return std::nullopt;
    Bytes frame;
    frame.reserve(total);
    frame.push_back(static_cast<std::uint8_t>(total >> kBitsPerOctet));
    frame.push_back(static_cast<std::uint8_t>(total & 0xFF));
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

void RcapiFrameAssembler::append(std::span<const std::uint8_t> data) {
    if (start_ >= kCompactThreshold) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data.begin(), data.end());
}

bool RcapiFrameAssembler::next(Bytes& message) {
    if (broken_ || pending() < kRcapiPrefixSize) return false;
    const std::size_t total =
        (static_cast<std::size_t>(buffer_[start_]) << kBitsPerOctet) | buffer_[start_ + 1];
    if (total < kRcapiPrefixSize) {
        broken_ = true;
        return false;
    }
    if (pending() < total) return false;
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + kRcapiPrefixSize);
    message.assign(first, first + static_cast<std::ptrdiff_t>(total - kRcapiPrefixSize));
    start_ += total;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

}  // namespace linovex::linesim
