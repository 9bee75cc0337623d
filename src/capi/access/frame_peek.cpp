/*
 * Classifies what waits on a socket by peeking at it, so the octets stay there for the library to
 * read. framingFor picks the header layout, bodyLength decodes the announced length, and peekFrame
 * checks that length against the bounds before it asks whether the frame is complete.
 */
#include "capi/access/frame_peek.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace linovex::capi {
namespace {

constexpr unsigned kOctetBits = 8;
// Room for the largest acceptable frame and one octet more.
constexpr std::size_t kPeekBuffer = 4096 + 3 + 1;

}  // namespace

const Framing* framingFor(RemoteModule module) {
    switch (module) {
        case RemoteModule::Rcapi: return &kRcapiFraming;
        case RemoteModule::Fritzbox: return &kFritzboxFraming;
        default: return nullptr;
    }
}

std::size_t bodyLength(const Framing& framing, std::span<const std::uint8_t> header) {
    if (header.size() < framing.headerSize) return 0;
    // Low octet first, after the type octet: length octets 0x08 0x01 give 264.
    if (framing.module == RemoteModule::Fritzbox) return header[1] | (static_cast<std::size_t>(header[2]) << kOctetBits);
    const std::size_t total = (static_cast<std::size_t>(header[0]) << kOctetBits) | header[1];
    // The length includes the header: 0x00 0x0A gives 10 - 2 = 8. A total below the header size
    // would wrap around in the unsigned subtraction, so it becomes 0, which peekFrame reports as
    // Undersized.
    return total < framing.headerSize ? 0 : total - framing.headerSize;
}

PeekResult peekFrame(int fd, const Framing& framing) {
    std::array<std::uint8_t, kPeekBuffer> buffer{};
    PeekResult result;
    ssize_t n = -1;
    do {
        n = ::recv(fd, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // An empty queue on a live connection is no error; any other errno counts as a failed
        // connection.
        result.state = (errno == EAGAIN || errno == EWOULDBLOCK) ? PeekResult::State::Nothing
                                                                 : PeekResult::State::Failed;
        return result;
    }
    // On a stream socket, 0 means that the peer has shut down its side and everything sent before
    // has been read.
    if (n == 0) {
        result.state = PeekResult::State::Closed;
        return result;
    }
    result.available = static_cast<std::size_t>(n);
    if (result.available < framing.headerSize) {
        result.state = PeekResult::State::Partial;
        return result;
    }
    result.body = bodyLength(framing, std::span<const std::uint8_t>(buffer.data(), framing.headerSize));
    // The bounds are checked first so that a bad header is reported at once, not waited on as an
    // incomplete frame.
    if (result.body > framing.maxBody) {
        result.state = PeekResult::State::Oversized;
    } else if (result.body < kMinFrameBody) {
        result.state = PeekResult::State::Undersized;
    } else {
        // Octets of the next frame may already be queued, hence "at least": an rcapi body of 8 is
        // whole from 10 octets on.
        result.state = result.available >= framing.headerSize + result.body ? PeekResult::State::Whole
                                                                             : PeekResult::State::Partial;
    }
    return result;
}

const char* lostText(PeekResult::State state) {
    switch (state) {
        case PeekResult::State::Oversized: return "a message longer than the CAPI library can take";
        case PeekResult::State::Undersized: return "a message shorter than a CAPI header";
        case PeekResult::State::Closed: return "the server closed the connection";
        case PeekResult::State::Failed: return "the connection failed";
        case PeekResult::State::Partial: return "the server stalled inside a message";
        default: return "";
    }
}

}  // namespace linovex::capi
