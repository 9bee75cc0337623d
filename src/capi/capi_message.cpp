#include "capi/capi_message.h"

#include <algorithm>
#include <optional>

namespace linovex::capi {
namespace {

// The parameters the monitor fills or reads, in the kinds of the CAPI 2.0 encoding.
enum class Param : std::uint8_t {
    Address,              // dword
    Reject,               // word
    BProtocol,            // composed: B1, B2, B3 protocol words, three configuration structures
    ConnectedNumber,      // structure, always empty
    ConnectedSubaddress,  // structure, always empty
    Llc,                  // structure, always empty
    AdditionalInfo,       // composed: B channel information, keypad facility, user-user data, facility data array
    Ncpi,                 // structure, always empty
    Data32,               // dword, skipped when read
    DataLength,           // word, skipped when read
    DataHandle,           // word
    ManuId,               // dword
    ManuClass,            // dword
    ManuFunction,         // dword
    ManuData,             // structure
};

inline constexpr std::size_t kMaxParams = 7;

// One row of the parameter tables: the parameters of one message in the order of the
// standard. The first `required` of them must be present in a received message; the rest
// are read when they are there.
struct MessageLayout {
    Command command;
    Subcommand subcommand;
    std::size_t count;
    std::size_t required;
    std::array<Param, kMaxParams> params;
};

// CAPI 2.0 parameter tables of the messages the monitor sends.
constexpr std::array kSendLayouts{
    MessageLayout{Command::Connect, Subcommand::Response, 7, 7,
                  {Param::Address, Param::Reject, Param::BProtocol, Param::ConnectedNumber,
                   Param::ConnectedSubaddress, Param::Llc, Param::AdditionalInfo}},
    MessageLayout{Command::ConnectActive, Subcommand::Response, 1, 1, {Param::Address}},
    MessageLayout{Command::Disconnect, Subcommand::Response, 1, 1, {Param::Address}},
    MessageLayout{Command::Info, Subcommand::Response, 1, 1, {Param::Address}},
    MessageLayout{Command::ConnectB3, Subcommand::Response, 3, 3, {Param::Address, Param::Reject, Param::Ncpi}},
    MessageLayout{Command::ConnectB3Active, Subcommand::Response, 1, 1, {Param::Address}},
    MessageLayout{Command::DisconnectB3, Subcommand::Response, 1, 1, {Param::Address}},
    MessageLayout{Command::DataB3, Subcommand::Response, 2, 2, {Param::Address, Param::DataHandle}},
    MessageLayout{Command::Manufacturer, Subcommand::Request, 5, 5,
                  {Param::Address, Param::ManuId, Param::ManuClass, Param::ManuFunction, Param::ManuData}},
    MessageLayout{Command::Manufacturer, Subcommand::Response, 5, 5,
                  {Param::Address, Param::ManuId, Param::ManuClass, Param::ManuFunction, Param::ManuData}},
};

// What the monitor reads of the indications with more than an address. A Berkom-form
// manufacturer indication has no Class and Function, so only the id is required.
constexpr std::array kReadLayouts{
    MessageLayout{Command::DataB3, Subcommand::Indication, 4, 4,
                  {Param::Address, Param::Data32, Param::DataLength, Param::DataHandle}},
    MessageLayout{Command::Manufacturer, Subcommand::Indication, 5, 2,
                  {Param::Address, Param::ManuId, Param::ManuClass, Param::ManuFunction, Param::ManuData}},
};
// Every other indication: only the address is read (the command in this row is not looked at).
constexpr MessageLayout kAddressOnly{Command::Connect, Subcommand::Indication, 1, 1, {Param::Address}};

const MessageLayout* findLayout(std::span<const MessageLayout> table, std::uint8_t command, std::uint8_t subcommand) {
    const auto it = std::find_if(table.begin(), table.end(), [&](const MessageLayout& row) {
        return static_cast<std::uint8_t>(row.command) == command &&
               static_cast<std::uint8_t>(row.subcommand) == subcommand;
    });
    return it == table.end() ? nullptr : &*it;
}

// A structure's length byte; 255 and more are written as 0xFF and a 16-bit length.
constexpr std::uint8_t kLongStructMarker = 0xFF;
constexpr std::size_t kBProtocolStructures = 3;
constexpr std::size_t kAdditionalInfoStructures = 4;

// Writer: appends little-endian values to the send buffer; remembers an overflow instead
// of writing past the end.
class Writer {
public:
    explicit Writer(SendBuffer& buffer) : buffer_(buffer) {}
    void u8(std::uint8_t v) {
        if (pos_ >= buffer_.size()) {
            overflow_ = true;
            return;
        }
        buffer_[pos_++] = v;
    }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void emptyStruct() { u8(0); }
    void bytes(std::span<const std::uint8_t> b) {
        for (const auto v : b) u8(v);
    }
    void putU16At(std::size_t offset, std::uint16_t v) {
        buffer_[offset] = static_cast<std::uint8_t>(v & 0xFF);
        buffer_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::size_t size() const { return pos_; }
    bool overflow() const { return overflow_; }

private:
    SendBuffer& buffer_;
    std::size_t pos_ = 0;
    bool overflow_ = false;
};

void writeParam(Writer& w, Param p, const CapiMessage& m) {
    switch (p) {
    case Param::Address: w.u32(m.address); break;
    case Param::Reject: w.u16(m.reject); break;
    case Param::BProtocol:
        // Three protocol words and three empty configuration structures.
        w.u8(static_cast<std::uint8_t>(3 * sizeof(std::uint16_t) + kBProtocolStructures));
        w.u16(m.b1Protocol);
        w.u16(m.b2Protocol);
        w.u16(m.b3Protocol);
        for (std::size_t i = 0; i < kBProtocolStructures; ++i) w.emptyStruct();
        break;
    case Param::AdditionalInfo:
        w.u8(static_cast<std::uint8_t>(kAdditionalInfoStructures));
        for (std::size_t i = 0; i < kAdditionalInfoStructures; ++i) w.emptyStruct();
        break;
    case Param::ConnectedNumber:
    case Param::ConnectedSubaddress:
    case Param::Llc:
    case Param::Ncpi: w.emptyStruct(); break;
    case Param::Data32: w.u32(0); break;
    case Param::DataLength: w.u16(0); break;
    case Param::DataHandle: w.u16(m.dataHandle); break;
    case Param::ManuId: w.u32(m.manuId); break;
    case Param::ManuClass: w.u32(m.manuClass); break;
    case Param::ManuFunction: w.u32(m.manuFunction); break;
    case Param::ManuData:
        if (m.manuData.empty()) w.emptyStruct();
        else w.bytes(m.manuData);
        break;
    }
}

// Reader: bounded little-endian reads over a received message.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint8_t> u8() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        return bytes_[pos_++];
    }
    std::optional<std::uint16_t> u16() {
        if (remaining() < 2) return std::nullopt;
        const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::optional<std::uint32_t> u32() {
        const auto lo = u16();
        if (!lo) return std::nullopt;
        const auto hi = u16();
        if (!hi) return std::nullopt;
        return static_cast<std::uint32_t>(*lo) | (static_cast<std::uint32_t>(*hi) << 16);
    }
    // structure: the whole encoded structure (length byte first), cut at the message's end.
    std::optional<std::span<const std::uint8_t>> structure() {
        const std::size_t start = pos_;
        const auto length = u8();
        if (!length) return std::nullopt;
        std::size_t contentLength = *length;
        if (*length == kLongStructMarker) {
            const auto longLength = u16();
            if (!longLength) return bytes_.subspan(start);
            contentLength = *longLength;
        }
        const std::size_t take = std::min(contentLength, remaining());
        pos_ += take;
        return bytes_.subspan(start, pos_ - start);
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool readParam(Reader& r, Param p, CapiMessage& m) {
    auto take = [](auto value, auto& field) {
        if (!value) return false;
        field = *value;
        return true;
    };
    std::uint32_t skipped32 = 0;
    std::uint16_t skipped16 = 0;
    switch (p) {
    case Param::Address: return take(r.u32(), m.address);
    case Param::Data32: return take(r.u32(), skipped32);
    case Param::DataLength: return take(r.u16(), skipped16);
    case Param::DataHandle: return take(r.u16(), m.dataHandle);
    case Param::ManuId: return take(r.u32(), m.manuId);
    case Param::ManuClass: return take(r.u32(), m.manuClass);
    case Param::ManuFunction: return take(r.u32(), m.manuFunction);
    case Param::ManuData: return take(r.structure(), m.manuData);
    default: return false;  // never read
    }
}

}  // namespace

void cmsgHeader(CapiMessage& record, std::uint16_t applId, Command command, Subcommand subcommand,
                std::uint16_t messageNumber, std::uint32_t address) {
    record = CapiMessage{};
    record.applId = applId;
    record.command = static_cast<std::uint8_t>(command);
    record.subcommand = static_cast<std::uint8_t>(subcommand);
    record.messageNumber = messageNumber;
    record.address = address;
}

std::span<const std::uint8_t> convertToMessage(const CapiMessage& record, bool keepClassFunction,
                                               SendBuffer& buffer) {
    const MessageLayout* layout = findLayout(kSendLayouts, record.command, record.subcommand);
    if (layout == nullptr) return {};
    Writer w(buffer);
    w.u16(0);  // length, filled in below
    w.u16(record.applId);
    w.u8(record.command);
    w.u8(record.subcommand);
    w.u16(record.messageNumber);
    for (std::size_t i = 0; i < layout->count; ++i) writeParam(w, layout->params[i], record);
    if (w.overflow()) return {};

    std::size_t length = w.size();
    if (!keepClassFunction && record.command == static_cast<std::uint8_t>(Command::Manufacturer)) {
        const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(kManufacturerClassOffset);
        const auto behind = first + static_cast<std::ptrdiff_t>(kManufacturerClassFunctionLength);
        std::copy(behind, buffer.begin() + static_cast<std::ptrdiff_t>(length), first);
        length -= kManufacturerClassFunctionLength;
    }
    w.putU16At(0, static_cast<std::uint16_t>(length));
    return std::span<const std::uint8_t>(buffer.data(), length);
}

std::span<const std::uint8_t> messageBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return {};
    const std::size_t length = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
    if (length < kHeaderLength) return {};
    return bytes.first(std::min(length, bytes.size()));
}

bool parseMessage(std::span<const std::uint8_t> bytes, CapiMessage& record) {
    record = CapiMessage{};
    const auto message = messageBytes(bytes);
    if (message.size() < kHeaderLength) return false;
    Reader r(message);
    r.u16();  // length
    record.applId = *r.u16();
    record.command = *r.u8();
    record.subcommand = *r.u8();
    record.messageNumber = *r.u16();
    // Nothing of a confirmation or a response is looked at beyond its header.
    if (subcommandOf(record) != Subcommand::Indication) return true;

    const MessageLayout* layout = findLayout(kReadLayouts, record.command, record.subcommand);
    if (layout == nullptr) layout = &kAddressOnly;
    for (std::size_t i = 0; i < layout->count; ++i) {
        if (!readParam(r, layout->params[i], record)) return i >= layout->required;
    }
    return true;
}

}  // namespace linovex::capi
