#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "byte_buffer.h"

namespace linovex::linesim {

// CAPI 2.0 message header: length, application id, command, subcommand, message number.
inline constexpr std::size_t kCapiHeaderSize = 8;

enum class Subcommand : std::uint8_t { Request = 0x80, Confirmation = 0x81, Indication = 0x82, Response = 0x83 };

namespace command {
inline constexpr std::uint8_t kAlert = 0x01;
inline constexpr std::uint8_t kConnect = 0x02;
inline constexpr std::uint8_t kConnectActive = 0x03;
inline constexpr std::uint8_t kDisconnect = 0x04;
inline constexpr std::uint8_t kListen = 0x05;
inline constexpr std::uint8_t kInfo = 0x08;
inline constexpr std::uint8_t kSelectBProtocol = 0x41;
inline constexpr std::uint8_t kFacility = 0x80;
inline constexpr std::uint8_t kConnectB3 = 0x82;
inline constexpr std::uint8_t kConnectB3Active = 0x83;
inline constexpr std::uint8_t kDisconnectB3 = 0x84;
inline constexpr std::uint8_t kDataB3 = 0x86;
inline constexpr std::uint8_t kResetB3 = 0x87;
inline constexpr std::uint8_t kConnectB3T90Active = 0x88;
inline constexpr std::uint8_t kManufacturer = 0xFF;
}  // namespace command

struct MessageHeader {
    std::uint16_t length = 0;
    std::uint16_t applId = 0;
    std::uint8_t command = 0;
    std::uint8_t subcommand = 0;
    std::uint16_t number = 0;
};

// parseHeader: the header of a received message; false when it is shorter than 8 octets.
bool parseHeader(std::span<const std::uint8_t> message, MessageHeader& header);
// messageAddress: the 32-bit address behind the header (controller, PLCI or NCCI); 0 when missing.
std::uint32_t messageAddress(std::span<const std::uint8_t> message);

// commandName: "CONNECT", "MANUFACTURER", ... or "COMMAND_xx" for an unknown command.
std::string commandName(std::uint8_t command);
// messageName: command name with _REQ/_CONF/_IND/_RESP, e.g. "DATA_B3_IND".
std::string messageName(std::uint8_t command, std::uint8_t subcommand);

// --- rcapi management (register and the GET_* questions) ---

enum class ManagementRequest : std::uint8_t {
    Register = 0xF2,
    GetManufacturer = 0xFA,
    GetVersion = 0xFC,
    GetSerialNumber = 0xFE,
    GetProfile = 0xE0,
};
inline constexpr std::uint8_t kManagementSubcommand = 0xFF;

// managementRequest: which management request the message is, if it is one.
std::optional<ManagementRequest> managementRequest(const MessageHeader& header);

// What the adapter says about itself.
struct AdapterIdentity {
    std::string manufacturer = "AVM Berlin (simulated line)";
    std::array<std::uint32_t, 4> version{2, 0, 3, 1};  // CAPI major, minor, manufacturer major, minor
    std::string serial = "SIM0001";
    std::uint32_t controllers = 1;
    std::uint16_t bChannels = 2;
};

inline constexpr std::size_t kManufacturerFieldSize = 64;
inline constexpr std::size_t kSerialFieldSize = 8;
inline constexpr std::size_t kProfileSize = 64;
inline constexpr std::uint16_t kInfoIllegalController = 0x2002;

// Replies to the management requests. libcapi20 checks only command and subcommand and
// reads the payload from offset 8; the whole reply must stay within 100 octets.
Bytes registerConfirmation(std::uint16_t info);
Bytes manufacturerConfirmation(const AdapterIdentity& identity);
Bytes versionConfirmation(const AdapterIdentity& identity);
Bytes serialNumberConfirmation(const AdapterIdentity& identity);
// profileConfirmation: controller 0 gives the controller count; 1..count the controller's
// profile; any other controller Info 0x2002 with an empty profile.
Bytes profileConfirmation(const AdapterIdentity& identity, std::uint32_t controller);

// --- fritzbox management (command 0x20, subcommand 0x80; octet 11 names the function) ---

enum class FritzboxFunction : std::uint8_t { Register = 0x00, Release = 0x01, GetProfile = 0x02 };
inline constexpr std::uint8_t kFritzboxManagementCommand = 0x20;
// The client reads the REGISTER reply up to offset 18 and the profile at offsets 18..81.
inline constexpr std::size_t kFritzboxRegisterReplySize = 18;
inline constexpr std::size_t kFritzboxProfileOffset = 18;

// fritzboxManagement: which management request of the fritzbox protocol the message is.
std::optional<FritzboxFunction> fritzboxManagement(std::span<const std::uint8_t> message);
// fritzboxProfileController: the controller a GET_PROFILE asks for (offset 14).
std::uint32_t fritzboxProfileController(std::span<const std::uint8_t> message);
// fritzboxRegisterReply: ApplID at offset 2 (the server chooses it), Info at offset 16.
Bytes fritzboxRegisterReply(std::uint16_t applId, std::uint16_t info);
// fritzboxProfileReply: the 64-octet profile at offset 18 (controller 0: the count).
Bytes fritzboxProfileReply(const AdapterIdentity& identity, std::uint32_t controller);

// --- D-channel trace extension ---

enum class TraceForm { Avm, Berkom };
enum class TraceSwitch { None, On, Off };

inline constexpr std::uint32_t kAvmManuId = 0x214D5641;     // "AVM!"
inline constexpr std::uint32_t kBerkomManuId = 0x42435320;  // " SCB" on the wire

struct ManufacturerRequest {
    std::uint32_t controller = 0;
    std::uint32_t manuId = 0;
    std::uint32_t manuClass = 0;
    std::uint32_t function = 0;
    TraceForm form = TraceForm::Avm;
    TraceSwitch action = TraceSwitch::None;
};

// parseManufacturerRequest: reads a MANUFACTURER_REQ; action is On/Off only for the exact
// trace switch requests of either form. False when the message is too short.
bool parseManufacturerRequest(std::span<const std::uint8_t> message, ManufacturerRequest& request);
// manufacturerConfirmation: MANUFACTURER_CONF in the request's form, message number echoed.
Bytes manufacturerConfirmation(const MessageHeader& header, const ManufacturerRequest& request);
// traceIndication: one D-channel frame as MANUFACTURER_IND; the manufacturer data is
// length L (= frame + 2), an unused octet, the direction byte, the frame.
// nullopt when the frame is too long for a one-octet length (over 253 octets).
std::optional<Bytes> traceIndication(TraceForm form, std::uint32_t controller, std::uint16_t number,
                                     std::uint8_t direction, std::span<const std::uint8_t> frame);
inline constexpr std::size_t kMaxTraceFrame = 253;

// --- other requests and indications ---

// confirmationFor: the CONF answering any other request (message number and address echoed,
// Info 0; DATA_B3 echoes the data handle, FACILITY the selector).
Bytes confirmationFor(std::span<const std::uint8_t> request, const MessageHeader& header);

// indicationCommand: the command of an indication the scenarios may deliver ("CONNECT_IND" ...).
std::optional<std::uint8_t> indicationCommand(std::string_view name);
// indicationFor: a well-formed indication with plausible parameters; DATA_B3_IND carries the
// data handle and a data block of dataLength octets.
Bytes indicationFor(std::uint8_t command, std::uint32_t address, std::uint16_t number, std::uint16_t dataHandle,
                    std::uint16_t dataLength);
// responseDataHandle: the data handle of a DATA_B3_RESP; nullopt for other messages.
std::optional<std::uint16_t> responseDataHandle(std::span<const std::uint8_t> message);

}  // namespace linovex::linesim
