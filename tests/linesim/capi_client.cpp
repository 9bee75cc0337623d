/*
 * Builds CAPI messages octet by octet and passes them through libcapi20 for the simulator tests. A
 * test registers first, hands the ApplID it got to put and nextMessage, and compares what comes
 * back as hex text. Numbers are laid down with the low octet first, whatever the host's byte
 * order. Nothing is kept between calls; the ApplID is the caller's to release.
 */
#include "capi_client.h"

#include <sys/time.h>

#include <capi20.h>

#include "byte_buffer.h"

#include <algorithm>
#include <sstream>

namespace linovex::testing {

namespace {
constexpr unsigned kMaxLogicalConnections = 2;
constexpr unsigned kMaxBDataBlocks = 1;
constexpr unsigned kMaxBDataLength = 128;
}  // namespace

unsigned registerApplication(unsigned& applId) {
    applId = 0;
    return capi20_register(kMaxLogicalConnections, kMaxBDataBlocks, kMaxBDataLength, &applId);
}

bool waitMessage(unsigned applId, int timeoutMs) {
    // Splits the time into whole seconds and microseconds: 2500 ms become 2 s and 500000 us.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return capi20_waitformessage(applId, &tv) == 0;
}

Bytes nextMessage(unsigned applId, int timeoutMs, std::size_t extra) {
    if (!waitMessage(applId, timeoutMs)) return {};
    unsigned char* received = nullptr;
    if (capi20_get_message(applId, &received) != 0 || received == nullptr) return {};
    // The first two octets are the length, low octet first: 19 00 means 25. Any extra octets are
    // read beyond that length, so a caller may ask for them only where a data block really
    // follows.
    const std::size_t length = static_cast<std::size_t>(received[0] | (received[1] << 8));
    return Bytes(received, received + length + extra);
}

unsigned put(unsigned applId, Bytes message) {
    // The rcapi module copies two octets more than the message holds (it counts its own
    // length prefix twice), so the message lies in a buffer with room behind it.
    constexpr std::size_t kSendBufferSize = 2048 + 128;
    // Two octets of the buffer stay free for the longer copy, so 2174 is the largest size
    // accepted; a longer message is refused before the library sees it.
    if (message.size() > kSendBufferSize - 2) return 0x1108;
    Bytes buffer(kSendBufferSize, 0);
    std::copy(message.begin(), message.end(), buffer.begin());
    return capi20_put_message(applId, buffer.data());
}

Bytes u32le(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

Bytes message(std::uint8_t command, std::uint8_t subcommand, std::uint16_t number, const Bytes& parameters) {
    // The length counts the 8 header octets too, so 17 octets of parameters give 25. The two zeros
    // behind it are the ApplID field.
    const std::size_t length = 8 + parameters.size();
    Bytes m{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0, 0, command, subcommand,
            static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
    m.insert(m.end(), parameters.begin(), parameters.end());
    return m;
}

Bytes avmTraceRequest(std::uint32_t controller, bool on, std::uint16_t number) {
    Bytes p = u32le(controller);
    for (const int b : {0x41, 0x56, 0x4D, 0x21, 0, 0, 0, 0, 1, 0, 0, 0}) p.push_back(static_cast<std::uint8_t>(b));
    // The two forms differ in length: the whole request has 29 octets when switching on and 26
    // when switching off.
    const Bytes data = on ? Bytes{0x04, 0x80, 0x0C, 0x00, 0x00} : Bytes{0x01, 0x00};
    p.insert(p.end(), data.begin(), data.end());
    return message(0xFF, 0x80, number, p);
}

Bytes berkomTraceRequest(std::uint32_t controller, bool on, std::uint16_t number) {
    Bytes p = u32le(controller);
    for (const int b : {0x20, 0x53, 0x43, 0x42, 0x02, 0x21}) p.push_back(static_cast<std::uint8_t>(b));
    p.push_back(on ? 0x01 : 0x00);
    return message(0xFF, 0x80, number, p);
}

Bytes withoutApplId(Bytes message) {
    if (message.size() >= 4) message[2] = message[3] = 0;
    return message;
}

std::uint16_t messageNumber(const Bytes& message) {
    // A message too short for a header, such as the empty one after a time-out, yields 0.
    return message.size() < 8 ? 0 : static_cast<std::uint16_t>(message[6] | (message[7] << 8));
}

std::string hex(const Bytes& bytes) { return linesim::hexText(bytes); }

Bytes fromHex(const std::string& text) {
    std::istringstream in(text);
    Bytes out;
    // Splits at white space and reads each piece in base 16; a piece that is no hex number makes
    // std::stoul throw, and empty text gives no octets.
    for (std::string octet; in >> octet;) out.push_back(static_cast<std::uint8_t>(std::stoul(octet, nullptr, 16)));
    return out;
}

}  // namespace linovex::testing
