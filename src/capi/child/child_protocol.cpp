/*
 * Turns messages into the octets that cross the channel and back again, refusing whatever breaks
 * the rules of its type. On the way out, encode lets Encoder lay down the payload and then puts
 * the header in front. On the way in, the receiver hands its bytes to append in whatever pieces
 * they come and calls next until it gives nothing; next checks the header, waits for the whole
 * payload and leaves its content to decode. A refusal at either step is final for that
 * FrameReader.
 */
#include "capi/child/child_protocol.h"

#include "capi/access/frame_peek.h"

namespace linovex::capi::child {
namespace {

constexpr std::size_t kCallSize = 16;
constexpr std::size_t kWatchSize = 12;
constexpr std::size_t kReplyHead = 16;
constexpr std::size_t kApplIdSize = 4;
constexpr unsigned kOctetBits = 8;

// The lowest octet goes first whatever the host's own order: 0x00010002 becomes 02 00 01 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (i * kOctetBits)));
}

// Reads back what putU32 wrote. It checks no bounds, so the caller must know that four octets lie
// in p from at onwards; decode tests the payload's size first.
std::uint32_t u32At(std::span<const std::uint8_t> p, std::size_t at) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[at + i]) << (i * kOctetBits);
    return v;
}

bool zeros(std::span<const std::uint8_t> p) {
    for (const std::uint8_t b : p) {
        if (b != 0) return false;
    }
    return true;
}

struct Encoder {
    std::vector<std::uint8_t> payload;
    Type type = Type::Hello;

    void operator()(const Hello& m) {
        type = Type::Hello;
        payload.push_back(static_cast<std::uint8_t>(m.status));
    }
    // Sixteen octets: the function at 0, the arguments at 4, 8 and 12, where decode looks for
    // them. The function takes four octets though its value fits in one, and decode insists that
    // the other three are zero.
    void operator()(const Call& m) {
        type = Type::Call;
        putU32(payload, static_cast<std::uint32_t>(m.function));
        for (const std::uint32_t a : m.arguments) putU32(payload, a);
    }
    void operator()(const Put& m) {
        type = Type::Put;
        putU32(payload, m.applId);
        payload.insert(payload.end(), m.message.begin(), m.message.end());
    }
    void operator()(const Watch& m) {
        type = Type::Watch;
        putU32(payload, m.applId);
        putU32(payload, m.stallMs);
        putU32(payload, m.socketTimeoutMs);
    }
    void operator()(const Reply& m) {
        type = Type::Reply;
        putU32(payload, m.result);
        putU32(payload, m.applId);
        putU32(payload, static_cast<std::uint32_t>(m.error));
        // The flag travels as a full word, which makes the head four words long, so the buffer
        // starts at kReplyHead.
        putU32(payload, m.returnedNull ? 1U : 0U);
        payload.insert(payload.end(), m.buffer.begin(), m.buffer.end());
    }
    void operator()(const Arrival& m) {
        type = Type::Arrival;
        payload = m.message;
    }
    void operator()(const Lost& m) {
        type = Type::Lost;
        payload.push_back(static_cast<std::uint8_t>(m.reason));
    }
    void operator()(const Taken& m) {
        type = Type::Taken;
        putU32(payload, m.count);
    }
};

// The values are listed one by one because they have a gap: 2 is no LostReason, and a plain check
// of 1 to 7 would let it through.
bool isReason(std::uint8_t v) {
    switch (static_cast<LostReason>(v)) {
        case LostReason::Stalled:
        case LostReason::Oversized:
        case LostReason::Undersized:
        case LostReason::Closed:
        case LostReason::Failed:
        case LostReason::SendFailed: return true;
    }
    return false;
}

// decode: the message of one checked header, nothing when the payload breaks its type's rules.
std::optional<Message> decode(Type type, std::span<const std::uint8_t> p) {
    switch (type) {
        case Type::Hello:
            if (p.size() != 1 || p[0] > static_cast<std::uint8_t>(LoadStatus::NotLoadable)) return std::nullopt;
            return Hello{static_cast<LoadStatus>(p[0])};
        case Type::Call: {
            if (p.size() != kCallSize || !zeros(p.subspan(1, 3))) return std::nullopt;
            if (p[0] < static_cast<std::uint8_t>(Function::Installed) ||
                p[0] > static_cast<std::uint8_t>(Function::DriverName))
                return std::nullopt;
            return Call{static_cast<Function>(p[0]), {u32At(p, 4), u32At(p, 8), u32At(p, 12)}};
        }
        case Type::Put: {
            // With the application's id in front, a payload has 12 to 516 octets. The lower bound
            // also makes it sure that the two length octets read below are there.
            if (p.size() < kApplIdSize + kMinMessage || p.size() > kApplIdSize + kMaxPutMessage) return std::nullopt;
            const auto message = p.subspan(kApplIdSize);
            // The message's own length field says how much the library sends.
            const std::size_t length = message[0] | (static_cast<std::size_t>(message[1]) << kOctetBits);
            if (length != message.size()) return std::nullopt;
            return Put{u32At(p, 0), {message.begin(), message.end()}};
        }
        case Type::Watch:
            if (p.size() != kWatchSize) return std::nullopt;
            return Watch{u32At(p, 0), u32At(p, 4), u32At(p, 8)};
        case Type::Reply: {
            if (p.size() < kReplyHead || p.size() > kReplyHead + kReplyBufferSize) return std::nullopt;
            if (p[12] > 1 || !zeros(p.subspan(13, 3))) return std::nullopt;
            const auto buffer = p.subspan(kReplyHead);
            return Reply{u32At(p, 0), u32At(p, 4), static_cast<std::int32_t>(u32At(p, 8)), p[12] == 1,
                         {buffer.begin(), buffer.end()}};
        }
        case Type::Arrival:
            // Only the lower bound is tested here; next has already held the length to
            // kMaxPayload.
            if (p.size() < kMinMessage) return std::nullopt;
            return Arrival{{p.begin(), p.end()}};
        case Type::Lost:
            if (p.size() != 1 || !isReason(p[0])) return std::nullopt;
            return Lost{static_cast<LostReason>(p[0])};
        case Type::Taken: {
            if (p.size() != 4) return std::nullopt;
            const std::uint32_t count = u32At(p, 0);
            if (count == 0 || count > kArrivalWindow) return std::nullopt;
            return Taken{count};
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> encode(const Message& message) {
    Encoder e;
    std::visit(e, message);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + e.payload.size());
    // Length and type share one little-endian word, so the payload's size must fit in the low 16
    // bits. Hello with Missing gives 1 | 1 << 16, sent as 01 00 01 00, and then the payload 01.
    putU32(out, static_cast<std::uint32_t>(e.payload.size()) | (static_cast<std::uint32_t>(e.type) << 16));
    out.insert(out.end(), e.payload.begin(), e.payload.end());
    return out;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
    if (broken_) return;
    // What was taken is dropped before the buffer grows.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kMaxPayload) {
        // Erasing moves the octets that remain, so it waits until more than kMaxPayload are used
        // up: with start_ at 2049 of 3000, the last 951 move to the front.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Message> FrameReader::next() {
    if (broken_ || buffered() < kHeaderSize) return std::nullopt;
    const std::uint8_t* h = buffer_.data() + start_;
    const std::size_t length = h[0] | (static_cast<std::size_t>(h[1]) << kOctetBits);
    const auto type = static_cast<Type>(h[2]);
    // The header alone decides this, so a bad length or type is refused at once instead of after a
    // wait for a payload that may not come.
    if (length > kMaxPayload || h[3] != 0 || h[2] < static_cast<std::uint8_t>(Type::Hello) ||
        h[2] > static_cast<std::uint8_t>(Type::Taken)) {
        broken_ = true;
        return std::nullopt;
    }
    // start_ still points at the header, so a later call reads the same header again when more
    // bytes are in.
    if (buffered() < kHeaderSize + length) return std::nullopt;
    // decode copies what it keeps into the message's own vectors, so the message stays valid when
    // append later moves or clears the buffer.
    auto message = decode(type, std::span<const std::uint8_t>(h + kHeaderSize, length));
    if (!message) {
        broken_ = true;
        return std::nullopt;
    }
    start_ += kHeaderSize + length;
    return message;
}

const char* lostText(LostReason reason) {
    // This reason is a put's, not a peek state, so it has to be answered before the cast below.
    if (reason == LostReason::SendFailed) return "sending to the server failed or timed out";
    // The other reasons are the frame peek's states, numbered alike.
    return capi::lostText(static_cast<PeekResult::State>(reason));
}

}  // namespace linovex::capi::child
