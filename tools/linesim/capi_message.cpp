/*
 * Builds the messages that a simulated CAPI adapter sends and takes apart those that it receives.
 * Incoming octets go through parseHeader first; the header then decides between managementRequest,
 * fritzboxManagement, parseManufacturerRequest and the general confirmationFor. Each outgoing
 * message starts in startMessage, gets its parameters in wire order and ends in finishMessage or
 * finishMessageWithData, which fill in the length. The functions keep no state between calls, so
 * message numbers, data handles and the trace form have to come from the caller.
 */
#include "capi_message.h"

#include <algorithm>
#include <cstdio>

namespace linovex::linesim {

namespace {

constexpr std::uint16_t kInfoOk = 0x0000;
constexpr std::size_t kAddressOffset = 8;
constexpr std::size_t kAddressEnd = kAddressOffset + 4;
// Offsets inside requests (CAPI 2.0 parameter order).
constexpr std::size_t kDataB3HandleOffset = 18;   // NCCI, Data, DataLength, DataHandle
// Offsets count from the start of the message: 8 octets of header and 4 of address put the
// selector at 12. The data handle above follows Data (4) and DataLength (2) as well, hence 18.
constexpr std::size_t kFacilitySelectorOffset = 12;
// A CONNECT_REQ names a controller; the adapter answers with a PLCI on it, and
// CONNECT_B3_REQ gets an NCCI on that PLCI.
constexpr std::uint32_t kFirstPlci = 0x0100;
// Both bases are ORed into an address, so their bits must stay clear of the part that
// confirmationFor keeps.
constexpr std::uint32_t kFirstNcci = 0x00010000;

// One table serves both directions: code to name for the message names, and name to code in
// indicationCommand, which also obeys the indication flag.
struct CommandRow {
    std::uint8_t code;
    std::string_view name;
    bool indication;  // may a scenario deliver it as an indication
};

// CAPI 2.0 commands (chapter 5 of the standard).
constexpr std::array kCommands{
    CommandRow{command::kAlert, "ALERT", false},
    CommandRow{command::kConnect, "CONNECT", true},
    CommandRow{command::kConnectActive, "CONNECT_ACTIVE", true},
    CommandRow{command::kDisconnect, "DISCONNECT", true},
    CommandRow{command::kListen, "LISTEN", false},
    CommandRow{command::kInfo, "INFO", true},
    CommandRow{command::kSelectBProtocol, "SELECT_B_PROTOCOL", false},
    CommandRow{command::kFacility, "FACILITY", true},
    CommandRow{command::kConnectB3, "CONNECT_B3", true},
    CommandRow{command::kConnectB3Active, "CONNECT_B3_ACTIVE", true},
    CommandRow{command::kDisconnectB3, "DISCONNECT_B3", true},
    CommandRow{command::kDataB3, "DATA_B3", true},
    CommandRow{command::kResetB3, "RESET_B3", true},
    CommandRow{command::kConnectB3T90Active, "CONNECT_B3_T90_ACTIVE", true},
    CommandRow{command::kManufacturer, "MANUFACTURER", false},
};

// Null for an unknown code. The pointer leads into the constant table, so it stays valid.
const CommandRow* findCommand(std::uint8_t code) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(), [code](const CommandRow& r) { return r.code == code; });
    return it == kCommands.end() ? nullptr : &*it;
}

struct SubcommandRow {
    std::uint8_t code;
    std::string_view suffix;
};
constexpr std::array kSubcommands{
    SubcommandRow{static_cast<std::uint8_t>(Subcommand::Request), "_REQ"},
    SubcommandRow{static_cast<std::uint8_t>(Subcommand::Confirmation), "_CONF"},
    SubcommandRow{static_cast<std::uint8_t>(Subcommand::Indication), "_IND"},
    SubcommandRow{static_cast<std::uint8_t>(Subcommand::Response), "_RESP"},
};

// startMessage: a header with the length left 0 until finishMessage fills it.
ByteWriter startMessage(std::uint8_t cmd, std::uint8_t subcommand, std::uint16_t number) {
    // The header takes 8 octets, so the first parameter lands on kAddressOffset.
    ByteWriter w;
    w.u16(0);
    w.u16(0);  // libcapi20 writes the local ApplID over it
    w.u8(cmd);
    w.u8(subcommand);
    w.u16(number);
    return w;
}

Bytes finishMessage(ByteWriter& w) {
    // The length counts the header too: a reply with a single info word has 10 octets and starts
    // with 0A 00. take() moves the buffer out, so w must not be used afterwards.
    w.setU16At(0, static_cast<std::uint16_t>(w.size()));
    return w.take();
}

// For messages followed by a data block that their length field does not count; messageLength is
// the size before the block was added.
Bytes finishMessageWithData(ByteWriter& w, std::size_t messageLength) {
    w.setU16At(0, static_cast<std::uint16_t>(messageLength));
    return w.take();
}

ByteWriter startManagementReply(ManagementRequest request) {
    // A management reply carries the code of its request plus one, and message number 0.
    return startMessage(static_cast<std::uint8_t>(static_cast<std::uint8_t>(request) + 1), kManagementSubcommand, 0);
}

// The first payload octet of the string and version replies is skipped by the client; it
// carries the size of what follows.
void fixedText(ByteWriter& w, std::string_view text, std::size_t fieldSize) {
    const std::size_t used = std::min(text.size(), fieldSize - 1);  // keep a terminating NUL
    w.text(text.substr(0, used));
    // Fills the field to exactly fieldSize. In a field of 8, seven characters get one zero and a
    // longer text is cut to seven. fieldSize must be at least 1, or the subtraction above wraps.
    w.zeros(fieldSize - used);
}

// A message too short for the word gives 0, which looks like a real 0; callers that must tell the
// two apart check the size first.
std::uint32_t readU32At(std::span<const std::uint8_t> message, std::size_t offset) {
    ByteReader r(message);
    std::uint32_t v = 0;
    if (!r.skip(offset) || !r.u32(v)) return 0;
    return v;
}

std::uint16_t readU16At(std::span<const std::uint8_t> message, std::size_t offset) {
    ByteReader r(message);
    std::uint16_t v = 0;
    if (!r.skip(offset) || !r.u16(v)) return 0;
    return v;
}

bool sameBytes(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> expected) {
    // The form of std::equal with both ends also compares the lengths, so a longer content with
    // the same beginning does not match.
    return std::equal(data.begin(), data.end(), expected.begin(), expected.end());
}

}  // namespace

// Reads the fields in wire order and stops at the first one missing; on false the header may be
// partly filled and must not be used.
bool parseHeader(std::span<const std::uint8_t> message, MessageHeader& header) {
    ByteReader r(message);
    return r.u16(header.length) && r.u16(header.applId) && r.u8(header.command) && r.u8(header.subcommand) &&
           r.u16(header.number);
}

std::uint32_t messageAddress(std::span<const std::uint8_t> message) { return readU32At(message, kAddressOffset); }

std::string commandName(std::uint8_t cmd) {
    if (const CommandRow* row = findCommand(cmd)) return std::string(row->name);
    char text[16];
    // Keeps unknown codes readable: 0x7E gives COMMAND_7E.
    std::snprintf(text, sizeof text, "COMMAND_%02X", cmd);
    return text;
}

std::string messageName(std::uint8_t cmd, std::uint8_t subcommand) {
    const auto it = std::find_if(kSubcommands.begin(), kSubcommands.end(),
                                 [subcommand](const SubcommandRow& r) { return r.code == subcommand; });
    // A known pair gives a name such as CONNECT_IND; an unknown subcommand 0x20 on the same
    // command gives CONNECT_20.
    if (it != kSubcommands.end()) return commandName(cmd) + std::string(it->suffix);
    char text[8];
    std::snprintf(text, sizeof text, "_%02X", subcommand);
    return commandName(cmd) + text;
}

std::optional<ManagementRequest> managementRequest(const MessageHeader& header) {
    if (header.subcommand != kManagementSubcommand) return std::nullopt;
    // Compares with the listed requests instead of casting the octet, so a code outside the list
    // never becomes a ManagementRequest.
    for (const ManagementRequest r : {ManagementRequest::Register, ManagementRequest::GetManufacturer,
                                      ManagementRequest::GetVersion, ManagementRequest::GetSerialNumber,
                                      ManagementRequest::GetProfile}) {
        if (header.command == static_cast<std::uint8_t>(r)) return r;
    }
    return std::nullopt;
}

Bytes registerConfirmation(std::uint16_t info) {
    ByteWriter w = startManagementReply(ManagementRequest::Register);
    w.u16(info);
    return finishMessage(w);
}

Bytes manufacturerConfirmation(const AdapterIdentity& identity) {
    ByteWriter w = startManagementReply(ManagementRequest::GetManufacturer);
    w.u8(static_cast<std::uint8_t>(kManufacturerFieldSize));
    fixedText(w, identity.manufacturer, kManufacturerFieldSize);
    return finishMessage(w);
}

Bytes versionConfirmation(const AdapterIdentity& identity) {
    ByteWriter w = startManagementReply(ManagementRequest::GetVersion);
    // The length octet counts octets, not numbers: each version number takes four.
    w.u8(static_cast<std::uint8_t>(identity.version.size() * 4));
    for (const std::uint32_t v : identity.version) w.u32(v);
    return finishMessage(w);
}

Bytes serialNumberConfirmation(const AdapterIdentity& identity) {
    ByteWriter w = startManagementReply(ManagementRequest::GetSerialNumber);
    w.u8(static_cast<std::uint8_t>(kSerialFieldSize));
    fixedText(w, identity.serial, kSerialFieldSize);
    return finishMessage(w);
}

namespace {

// profileBytes: the 64-octet CAPI profile: the controller count, and for an existing
// controller a basic-rate profile: internal controller supported; B1 64 kbit/s HDLC and
// transparent; B2 X.75 and transparent; B3 transparent.
void profileBytes(ByteWriter& w, const AdapterIdentity& identity, std::uint32_t controller) {
    constexpr std::uint32_t kGlobalOptions = 0x00000001;
    constexpr std::uint32_t kB1Protocols = 0x00000003;
    constexpr std::uint32_t kB2Protocols = 0x00000003;
    constexpr std::uint32_t kB3Protocols = 0x00000001;
    constexpr std::size_t kReservedAndManufacturer = 24 + 20;
    // The callers put the profile at different offsets, so the padding below is measured from here
    // and not from the start of the message.
    const std::size_t profileStart = w.size();
    w.u16(static_cast<std::uint16_t>(identity.controllers));
    // Controller 0 and unknown controllers get the count alone, with the rest of the profile zero.
    if (controller != 0 && controller <= identity.controllers) {
        w.u16(identity.bChannels);
        w.u32(kGlobalOptions);
        w.u32(kB1Protocols);
        w.u32(kB2Protocols);
        w.u32(kB3Protocols);
        w.zeros(kReservedAndManufacturer);
    }
    // For an existing controller the fields already make 2 + 2 + 16 + 44 = 64 octets and nothing
    // is added; otherwise 62 zeros follow the count. Any new field must be taken out of the
    // reserved part, or this subtraction wraps.
    w.zeros(kProfileSize - (w.size() - profileStart));
}

constexpr std::size_t kFritzboxFunctionOffset = 11;
constexpr std::size_t kFritzboxControllerOffset = 14;
constexpr std::size_t kFritzboxInfoOffset = 16;

}  // namespace

Bytes profileConfirmation(const AdapterIdentity& identity, std::uint32_t controller) {
    ByteWriter w = startManagementReply(ManagementRequest::GetProfile);
    // Controller 0 passes as known, since it asks for the count only. With one controller, 0 and 1
    // are confirmed with kInfoOk and 2 with kInfoIllegalController; the profile follows in each
    // case.
    const bool known = controller <= identity.controllers;
    w.u16(known ? kInfoOk : kInfoIllegalController);
    profileBytes(w, identity, controller);
    return finishMessage(w);
}

std::optional<FritzboxFunction> fritzboxManagement(std::span<const std::uint8_t> message) {
    MessageHeader header;
    // The size test comes before the switch reads octet 11, so at least 12 octets are needed.
    if (!parseHeader(message, header) || header.command != kFritzboxManagementCommand ||
        header.subcommand != static_cast<std::uint8_t>(Subcommand::Request) ||
        message.size() <= kFritzboxFunctionOffset)
        return std::nullopt;
    switch (message[kFritzboxFunctionOffset]) {
        case static_cast<std::uint8_t>(FritzboxFunction::Register): return FritzboxFunction::Register;
        case static_cast<std::uint8_t>(FritzboxFunction::Release): return FritzboxFunction::Release;
        case static_cast<std::uint8_t>(FritzboxFunction::GetProfile): return FritzboxFunction::GetProfile;
        default: return std::nullopt;
    }
}

std::uint32_t fritzboxProfileController(std::span<const std::uint8_t> message) {
    // Gives 0 when the message ends before the controller word, and a profile for 0 holds just the
    // controller count.
    return readU16At(message, kFritzboxControllerOffset);
}

Bytes fritzboxRegisterReply(std::uint16_t applId, std::uint16_t info) {
    ByteWriter w = startMessage(kFritzboxManagementCommand, static_cast<std::uint8_t>(Subcommand::Confirmation), 1);
    // startMessage left the ApplID 0; here the reply itself has to carry it, at offset 2 right
    // after the length.
    w.setU16At(2, applId);
    // Pads from the end of the header to offset 16, where the info word goes; the whole reply has
    // 18 octets.
    w.zeros(kFritzboxInfoOffset - w.size());
    w.u16(info);
    return finishMessage(w);
}

Bytes fritzboxProfileReply(const AdapterIdentity& identity, std::uint32_t controller) {
    ByteWriter w = startMessage(kFritzboxManagementCommand, static_cast<std::uint8_t>(Subcommand::Confirmation), 1);
    // Unlike profileConfirmation, this reply has no info word of its own; the profile's fixed
    // offset must not lie inside the header.
    w.zeros(kFritzboxProfileOffset - w.size());
    profileBytes(w, identity, controller);
    return finishMessage(w);
}

bool parseManufacturerRequest(std::span<const std::uint8_t> message, ManufacturerRequest& request) {
    ByteReader r(message);
    // False only when controller or ManuID is missing. Whatever is absent or unknown further on
    // still returns true with action None, so the caller can confirm the request without switching
    // the trace.
    if (!r.skip(kCapiHeaderSize) || !r.u32(request.controller) || !r.u32(request.manuId)) return false;
    request.action = TraceSwitch::None;
    std::span<const std::uint8_t> data;
    if (request.manuId == kBerkomManuId) {
        // The Berkom form has no Class and Function: the data follows the ManuID.
        request.form = TraceForm::Berkom;
        request.manuClass = 0;
        request.function = 0;
        if (!r.structure(data)) return true;
        // On the wire these are 02 21 01 and 02 21 00; structure() has already taken off the
        // length octet.
        if (sameBytes(data, {0x21, 0x01})) request.action = TraceSwitch::On;
        if (sameBytes(data, {0x21, 0x00})) request.action = TraceSwitch::Off;
        return true;
    }
    request.form = TraceForm::Avm;
    if (!r.u32(request.manuClass) || !r.u32(request.function)) return true;
    constexpr std::uint32_t kTraceClass = 0;
    constexpr std::uint32_t kTraceFunction = 1;
    // The structure is read last, and only for the ManuID, Class and Function that switch the
    // trace; for others the data stays unread.
    if (request.manuId != kAvmManuId || request.manuClass != kTraceClass || request.function != kTraceFunction ||
        !r.structure(data)) {
        return true;
    }
    if (sameBytes(data, {0x80, 0x0C, 0x00, 0x00})) request.action = TraceSwitch::On;
    if (sameBytes(data, {0x00})) request.action = TraceSwitch::Off;
    return true;
}

// Answers a MANUFACTURER_REQ; the overload that takes an AdapterIdentity answers the management
// request instead. The message number and IDs are echoed, and Class and Function appear only if
// the request's form has them, which gives 25 octets for Avm and 17 for Berkom.
Bytes manufacturerConfirmation(const MessageHeader& header, const ManufacturerRequest& request) {
    ByteWriter w = startMessage(command::kManufacturer, static_cast<std::uint8_t>(Subcommand::Confirmation), header.number);
    w.u32(request.controller);
    w.u32(request.manuId);
    if (request.form == TraceForm::Avm) {
        w.u32(request.manuClass);
        w.u32(request.function);
    }
    w.emptyStructure();
    return finishMessage(w);
}

std::optional<Bytes> traceIndication(TraceForm form, std::uint32_t controller, std::uint16_t number,
                                     std::uint8_t direction, std::span<const std::uint8_t> frame) {
    // A frame is refused as a whole rather than cut. The limit also bounds what the single length
    // octet below has to hold.
    if (frame.size() > kMaxTraceFrame) return std::nullopt;
    constexpr std::uint8_t kUnusedOctet = 0x00;
    constexpr std::size_t kOctetsBeforeFrame = 2;  // the unused octet and the direction byte
    ByteWriter w = startMessage(command::kManufacturer, static_cast<std::uint8_t>(Subcommand::Indication), number);
    w.u32(controller);
    if (form == TraceForm::Avm) {
        w.u32(kAvmManuId);
        w.u32(0);  // Class
        w.u32(1);  // Function
    } else {
        w.u32(kBerkomManuId);
    }
    // The structure is written piece by piece, so its length is set by hand: a frame of 20 octets
    // gives 22.
    w.u8(static_cast<std::uint8_t>(frame.size() + kOctetsBeforeFrame));
    w.u8(kUnusedOctet);
    w.u8(direction);
    w.raw(frame);
    return finishMessage(w);
}

Bytes confirmationFor(std::span<const std::uint8_t> request, const MessageHeader& header) {
    std::uint32_t address = messageAddress(request);
    ByteWriter w = startMessage(header.command, static_cast<std::uint8_t>(Subcommand::Confirmation), header.number);
    switch (header.command) {
        case command::kConnect:
            // Turns the controller into a PLCI: controller 1 gives 0x0101. There is one PLCI per
            // controller, so a second CONNECT_REQ on the same controller gets the same one.
            address = (address & 0x7F) | kFirstPlci;
            w.u32(address);
            w.u16(kInfoOk);
            break;
        case command::kConnectB3:
            // The PLCI stays in the low word: 0x0101 becomes NCCI 0x00010101.
            address = (address & 0xFFFF) | kFirstNcci;
            w.u32(address);
            w.u16(kInfoOk);
            break;
        case command::kDataB3:
            w.u32(address);
            // The client's own handle goes back to it, so that it can tell which data block is
            // confirmed. Here the handle comes before the info word.
            w.u16(readU16At(request, kDataB3HandleOffset));
            w.u16(kInfoOk);
            break;
        case command::kFacility:
            w.u32(address);
            // In this confirmation the info word comes before the selector, the reverse of the
            // order in DATA_B3.
            w.u16(kInfoOk);
            w.u16(readU16At(request, kFacilitySelectorOffset));
            w.emptyStructure();
            break;
        default:
            w.u32(address);
            w.u16(kInfoOk);
            break;
    }
    return finishMessage(w);
}

std::optional<std::uint8_t> indicationCommand(std::string_view name) {
    constexpr std::string_view kSuffix = "_IND";
    // The size test turns away a bare "_IND" and keeps the subtraction from wrapping for shorter
    // names.
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
    const std::string_view base = name.substr(0, name.size() - kSuffix.size());
    for (const CommandRow& row : kCommands) {
        // CONNECT_IND gives the code of CONNECT, while LISTEN_IND finds its row but gives nothing,
        // as the row is not marked as an indication. The comparison is exact, upper case included.
        if (row.indication && row.name == base) return row.code;
    }
    return std::nullopt;
}

// dataHandle and dataLength count only for DATA_B3. The other commands get fixed parameters, so a
// scenario picks just the command, the address and the number.
Bytes indicationFor(std::uint8_t cmd, std::uint32_t address, std::uint16_t number, std::uint16_t dataHandle,
                    std::uint16_t dataLength) {
    ByteWriter w = startMessage(cmd, static_cast<std::uint8_t>(Subcommand::Indication), number);
    w.u32(address);
    switch (cmd) {
        case command::kConnect: {
            // A speech call from 0301234567 to the MSN 4711.
            constexpr std::uint16_t kCipSpeech = 1;
            constexpr std::array<std::uint8_t, 5> kCalled{0x81, '4', '7', '1', '1'};
            // The digits leave out the leading zero of 0301234567. Two octets stand before them,
            // while the called number has one.
            constexpr std::array<std::uint8_t, 11> kCalling{0x21, 0x83, '3', '0', '1', '2', '3', '4', '5', '6', '7'};
            constexpr std::size_t kEmptyStructures = 6;  // subaddresses, BC, LLC, HLC, additional info
            w.u16(kCipSpeech);
            w.structure(kCalled);
            w.structure(kCalling);
            // An empty structure is a single length octet of 0, so six zeros are six empty
            // structures.
            w.zeros(kEmptyStructures);
            break;
        }
        case command::kConnectActive:
            w.zeros(3);  // connected number, connected subaddress, LLC
            break;
        case command::kDisconnect: {
            constexpr std::uint16_t kReasonNormalClearing = 0x3490;
            w.u16(kReasonNormalClearing);
            break;
        }
        case command::kInfo: {
            constexpr std::uint16_t kInfoChannelIdentification = 0x0018;
            constexpr std::array<std::uint8_t, 1> kChannelB1{0x89};
            w.u16(kInfoChannelIdentification);
            w.structure(kChannelB1);
            break;
        }
        case command::kFacility: {
            constexpr std::uint16_t kSelectorDtmf = 0x0001;
            constexpr std::array<std::uint8_t, 1> kDigit{'5'};
            w.u16(kSelectorDtmf);
            w.structure(kDigit);
            break;
        }
        case command::kDisconnectB3:
            w.u16(0);  // Reason_B3: normal
            w.emptyStructure();
            break;
        case command::kDataB3: {
            // Data (32-bit), DataLength, DataHandle, Flags, Data64; the data block follows.
            w.u32(0);
            w.u16(dataLength);
            w.u16(dataHandle);
            w.u16(0);
            w.u64(0);
            // Taken before the data block is added: header 8, NCCI 4, Data 4, three words 6 and
            // Data64 8 make 30. With a dataLength of 160 the buffer holds 190 octets, but the
            // length field says 30.
            const std::size_t messageLength = w.size();
            // The content is a counting pattern that starts again at 0 after every 256 octets.
            for (std::uint16_t i = 0; i < dataLength; ++i) w.u8(static_cast<std::uint8_t>(i));
            return finishMessageWithData(w, messageLength);
        }
        case command::kConnectB3:
        case command::kConnectB3Active:
        case command::kResetB3:
        case command::kConnectB3T90Active:
            w.emptyStructure();  // NCPI
            break;
        default:
            // Other commands get the address alone. MANUFACTURER indications are built by
            // traceIndication.
            break;
    }
    return finishMessage(w);
}

std::optional<std::uint16_t> responseDataHandle(std::span<const std::uint8_t> message) {
    MessageHeader h;
    constexpr std::size_t kRespHandleOffset = 12;  // DATA_B3_RESP: NCCI, DataHandle
    // The size test matters because readU16At returns 0 for a missing word, and 0 is also a
    // possible handle. The response has neither Data nor DataLength, so its handle is at 12
    // instead of 18.
    if (!parseHeader(message, h) || h.command != command::kDataB3 ||
        h.subcommand != static_cast<std::uint8_t>(Subcommand::Response) || message.size() < kRespHandleOffset + 2) {
        return std::nullopt;
    }
    return readU16At(message, kRespHandleOffset);
}

}  // namespace linovex::linesim
