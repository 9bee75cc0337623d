#pragma once
// The messages between the monitor and its CAPI process (the one process that loads
// libcapi20): a 4-octet header (payload length, little-endian; type; a zero octet) and a
// payload whose size each type bounds. Both ends check every message before they use it: a
// process the server may have taken over sends nothing the monitor trusts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace linovex::capi::child {

inline constexpr std::size_t kHeaderSize = 4;
// The largest payload of any type (an arrival: a CAPI message as the library hands it out).
inline constexpr std::size_t kMaxPayload = 2048;
// The most a reply carries back from the library's buffers (version, manufacturer, profile).
inline constexpr std::size_t kReplyBufferSize = 128;
// The shortest CAPI message (its header).
inline constexpr std::size_t kMinMessage = 8;
// The largest message the monitor puts.
inline constexpr std::size_t kMaxPutMessage = 512;

enum class Type : std::uint8_t {
    Hello = 1,    // child: the library's state after loading
    Call = 2,     // monitor: one management call or a release
    Put = 3,      // monitor: one message to put
    Watch = 4,    // monitor: watch the application's connection
    Reply = 5,    // child: the result of a Call, Put or Watch
    Arrival = 6,  // child: a message fetched from the library
    Lost = 7,     // child: the application's connection cannot go on
    Taken = 8,    // monitor: this many arrivals were taken (the child may pass on as many more)
};

// The most arrivals the child passes on before the monitor says it took them: the server's
// connection, not the monitor's memory, holds what the monitor has not taken yet (a server
// that floods then meets a full connection, as it would without the child).
inline constexpr std::uint32_t kArrivalWindow = 256;

// Hello's status.
enum class LoadStatus : std::uint8_t { Loaded = 0, Missing = 1, NotLoadable = 2 };

enum class Function : std::uint8_t {
    Installed = 1,
    Version = 2,
    Manufacturer = 3,
    Profile = 4,
    Register = 5,
    Release = 6,
    DriverName = 7,
};

// Why the child gave up the application's connection (the first values are the frame
// peek's states, numbered as there).
enum class LostReason : std::uint8_t {
    Stalled = 1,     // a message began and did not end in time
    Oversized = 3,   // a message longer than the library can take
    Undersized = 4,  // a message shorter than a CAPI header
    Closed = 5,      // the server closed the connection
    Failed = 6,      // the connection failed
    SendFailed = 7,  // a put was refused or timed out
};

struct Hello {
    LoadStatus status = LoadStatus::Loaded;
};
struct Call {
    Function function = Function::Installed;
    std::array<std::uint32_t, 3> arguments{};
};
struct Put {
    std::uint32_t applId = 0;
    std::vector<std::uint8_t> message;
};
struct Watch {
    std::uint32_t applId = 0;
    std::uint32_t stallMs = 0;
    std::uint32_t socketTimeoutMs = 0;
};
struct Reply {
    std::uint32_t result = 0;
    std::uint32_t applId = 0;
    std::int32_t error = 0;  // errno after the call
    bool returnedNull = false;
    std::vector<std::uint8_t> buffer;  // at most kReplyBufferSize
};
struct Arrival {
    std::vector<std::uint8_t> message;
};
struct Lost {
    LostReason reason = LostReason::Closed;
};
struct Taken {
    std::uint32_t count = 0;  // 1 to kArrivalWindow
};

using Message = std::variant<Hello, Call, Put, Watch, Reply, Arrival, Lost, Taken>;

// encode: the message with its header.
std::vector<std::uint8_t> encode(const Message& message);

// FrameReader: takes the bytes as they come and gives whole, checked messages. Once a header
// or a payload fails its checks the reader stays broken (the stream cannot be trusted).
class FrameReader {
public:
    void append(std::span<const std::uint8_t> bytes);
    // next: the next whole message; nothing when more bytes are needed or the stream broke.
    std::optional<Message> next();
    bool broken() const { return broken_; }
    // buffered: octets held that do not make a whole message yet.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

// lostText: the words for a reason (as the monitor says a lost connection).
const char* lostText(LostReason reason);

}  // namespace linovex::capi::child
