#pragma once
// FramePeek: looks at the next frame on an application's socket without taking it, so
// that libcapi20 is asked for a message only when the whole frame has arrived and fits the
// library's buffers. libcapi20's remote modules read a frame's header once, trust its
// length, copy into fixed stack buffers and give up on a header that arrives in pieces; a
// frame taken only when whole and checked first avoids all of that.
#include <cstddef>
#include <cstdint>
#include <span>

#include "capi/access/remote_config.h"

namespace linovex::capi {

// Framing: the header of one module's frames and the bounds of its body (the CAPI message).
struct Framing {
    std::size_t headerSize = 0;
    // Largest body the library takes without overrunning its buffers.
    std::size_t maxBody = 0;
    RemoteModule module = RemoteModule::None;
};

// rcapi: a 2-octet big-endian length that counts itself; libcapi20 hands the message out
// in a 2048-octet receive buffer. fritzbox: a type octet and a 2-octet little-endian length
// of the body; its read goes through a 4096-octet stack buffer.
inline constexpr Framing kRcapiFraming{2, 2048, RemoteModule::Rcapi};
inline constexpr Framing kFritzboxFraming{3, 4096, RemoteModule::Fritzbox};
// Every body holds at least a CAPI message header.
inline constexpr std::size_t kMinFrameBody = 8;
// The receive buffer libcapi20 hands a message out in (at least this large).
inline constexpr std::size_t kLibraryReceiveBuffer = 2048;

// framingFor: the framing of a remote module, nullptr for the local device and unknown ones.
const Framing* framingFor(RemoteModule module);

// bodyLength: the body length a complete header announces (rcapi: the length minus the
// header; a length below the header gives 0).
std::size_t bodyLength(const Framing& framing, std::span<const std::uint8_t> header);

struct PeekResult {
    enum class State {
        Nothing,    // no byte waiting
        Partial,    // a frame has begun but is not complete
        Whole,      // a complete, acceptable frame waits
        Oversized,  // the header announces more than the library can take
        Undersized, // the header announces less than a CAPI message header
        Closed,     // the peer closed the connection (nothing more will come)
        Failed,     // the socket reports an error
    };
    State state = State::Nothing;
    std::size_t available = 0;  // octets waiting, up to one frame
    std::size_t body = 0;       // the announced body length (once the header is there)
};

// peekFrame: what waits on fd, without blocking and without taking anything.
PeekResult peekFrame(int fd, const Framing& framing);

// isLost: the peek shows a connection that cannot go on (a broken frame, or closed).
inline bool isLost(PeekResult::State s) {
    return s == PeekResult::State::Oversized || s == PeekResult::State::Undersized ||
           s == PeekResult::State::Closed || s == PeekResult::State::Failed;
}

// lostText: why a peek counts as a lost connection (for the message that names the cause).
const char* lostText(PeekResult::State state);

}  // namespace linovex::capi
