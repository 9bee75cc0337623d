#pragma once
// CAPI 2.0 messages: the parameter record, its conversion into the bytes of a message
// (header fill, record-to-message) and the parsing of a received message into the record.
// The encoding is the standard one: an 8-byte header, then the parameters in the order of
// the standard, integers little-endian, structures as a length byte and their content.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace linovex::capi {

// Commands of the messages the monitor sends or reads.
enum class Command : std::uint8_t {
    Connect = 0x02,
    ConnectActive = 0x03,
    Disconnect = 0x04,
    Info = 0x08,
    Facility = 0x80,
    ConnectB3 = 0x82,
    ConnectB3Active = 0x83,
    DisconnectB3 = 0x84,
    DataB3 = 0x86,
    ResetB3 = 0x87,
    ConnectB3T90Active = 0x88,
    Manufacturer = 0xFF,
};

enum class Subcommand : std::uint8_t {
    Request = 0x80,
    Confirmation = 0x81,
    Indication = 0x82,
    Response = 0x83,
};

// Results of the driver's operations that the monitor tells apart.
inline constexpr unsigned kCapiNoError = 0x0000;
inline constexpr unsigned kCapiReceiveQueueEmpty = 0x1104;
// The operating system (or a remote connection) failed a request or a registration.
inline constexpr unsigned kCapiMsgOsResourceError = 0x1108;
inline constexpr unsigned kCapiRegOsResourceError = 0x1009;

inline constexpr std::size_t kHeaderLength = 8;
// Offset of the first parameter (the 32-bit address: controller, PLCI or NCCI).
inline constexpr std::size_t kAddressOffset = 8;
// Offsets of Class and Function in a manufacturer message; the Berkom form leaves them out.
inline constexpr std::size_t kManufacturerClassOffset = 16;
inline constexpr std::size_t kManufacturerClassFunctionLength = 8;
// Every message the monitor sends fits; the largest is the 32-byte CONNECT_RESP.
inline constexpr std::size_t kSendBufferSize = 64;

// CapiMessage: the parameter record, one field per CAPI parameter the monitor uses.
// Structures the monitor never fills (connected number, subaddress, LLC, NCPI, the
// configurations inside the B protocol, the parts of the additional information) are
// always written empty.
struct CapiMessage {
    std::uint16_t applId = 0;
    std::uint8_t command = 0;
    std::uint8_t subcommand = 0;
    std::uint16_t messageNumber = 0;
    std::uint32_t address = 0;  // controller, PLCI or NCCI

    std::uint16_t reject = 0;
    std::uint16_t b1Protocol = 0;
    std::uint16_t b2Protocol = 0;
    std::uint16_t b3Protocol = 0;
    std::uint16_t dataHandle = 0;
    std::uint32_t manuId = 0;
    std::uint32_t manuClass = 0;
    std::uint32_t manuFunction = 0;
    // ManuData: the manufacturer data structure as it stands in the message, its length
    // byte first. Sending: an empty span writes an empty structure. Parsing: it points into
    // the received bytes and is cut at the end of the message.
    std::span<const std::uint8_t> manuData;
};

// SendBuffer: the one buffer every outgoing message is converted into before it is put.
using SendBuffer = std::array<std::uint8_t, kSendBufferSize>;

// cmsgHeader: clears the record and fills the header and the address (the header fill).
void cmsgHeader(CapiMessage& record, std::uint16_t applId, Command command, Subcommand subcommand,
                std::uint16_t messageNumber, std::uint32_t address);

// convertToMessage: writes the record as a CAPI message into buffer, by the parameter
// table of its command and subcommand. With keepClassFunction false the eight bytes of
// Class and Function are taken out of a manufacturer message and the length lowered by 8.
// Returns the message bytes, or an empty span for a message the monitor never sends or one
// that would not fit.
std::span<const std::uint8_t> convertToMessage(const CapiMessage& record, bool keepClassFunction,
                                               SendBuffer& buffer);

// messageBytes: the received message at the start of bytes, cut to its length field.
// Empty when the length field is below the header length. A length field larger than
// bytes is cut to bytes.
std::span<const std::uint8_t> messageBytes(std::span<const std::uint8_t> bytes);

// parseMessage: parses a received message into record (cleared first). Reads the header,
// and for an indication the address and the parameters the monitor looks at (the data
// handle of DATA_B3_IND; ManuID, and when present Class, Function and the manufacturer data
// of MANUFACTURER_IND). Returns false when the header or a required parameter lies beyond
// the end of the message; the record then holds what was read.
bool parseMessage(std::span<const std::uint8_t> bytes, CapiMessage& record);

// commandOf / subcommandOf: the record's header fields as the enums.
inline Command commandOf(const CapiMessage& m) { return static_cast<Command>(m.command); }
inline Subcommand subcommandOf(const CapiMessage& m) { return static_cast<Subcommand>(m.subcommand); }

}  // namespace linovex::capi
