/*
 * Writes and reads the octets of CAPI messages without depending on the host's byte order.
 * ByteWriter grows a vector through u8 and raw, and setU16At patches a word once its value is
 * known. ByteReader moves a position over a span that it does not own, and each read reports
 * whether the octets were there. Callers chain these reads with && or ||, so the order of the
 * calls is the order of the fields.
 */
#include "byte_buffer.h"

#include <string>

namespace linovex::linesim {

namespace {
constexpr std::uint8_t kLongStructureEscape = 0xFF;
constexpr unsigned kBitsPerOctet = 8;
}  // namespace

void ByteWriter::u16(std::uint16_t v) {
    // Low octet first: 0x1234 becomes 34 12.
    u8(static_cast<std::uint8_t>(v & 0xFF));
    u8(static_cast<std::uint8_t>(v >> kBitsPerOctet));
}

void ByteWriter::u32(std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>((v >> (i * kBitsPerOctet)) & 0xFF));
}

void ByteWriter::u64(std::uint64_t v) {
    for (unsigned i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>((v >> (i * kBitsPerOctet)) & 0xFF));
}

void ByteWriter::raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

void ByteWriter::text(std::string_view s) {
    for (const char c : s) u8(static_cast<std::uint8_t>(c));
}

void ByteWriter::structure(std::span<const std::uint8_t> content) {
    u8(static_cast<std::uint8_t>(content.size()));
    raw(content);
}

void ByteWriter::zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }

void ByteWriter::setU16At(std::size_t offset, std::uint16_t v) {
    // A word that does not fit into what is already written is ignored; patching never grows the
    // buffer.
    if (offset + 1 >= bytes_.size()) return;
    bytes_[offset] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[offset + 1] = static_cast<std::uint8_t>(v >> kBitsPerOctet);
}

bool ByteReader::u8(std::uint8_t& v) {
    if (remaining() < 1) {
        pos_ = data_.size();
        return false;
    }
    v = data_[pos_++];
    return true;
}

bool ByteReader::u16(std::uint16_t& v) {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    // The operands run left to right, so lo is read before hi. On failure v keeps its old value.
    if (remaining() < 2 || !u8(lo) || !u8(hi)) return false;
    v = static_cast<std::uint16_t>(lo | (hi << kBitsPerOctet));
    return true;
}

bool ByteReader::u32(std::uint32_t& v) {
    std::uint16_t lo = 0;
    std::uint16_t hi = 0;
    if (remaining() < 4 || !u16(lo) || !u16(hi)) return false;
    // The high half is widened before the shift; as a promoted int, a value from 0x8000 up would
    // run into the sign bit.
    v = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
    return true;
}

bool ByteReader::structure(std::span<const std::uint8_t>& content) {
    std::uint8_t shortLength = 0;
    if (!u8(shortLength)) return false;
    std::size_t length = shortLength;
    // FF 2C 01 announces 300 octets, while 05 alone announces five.
    if (shortLength == kLongStructureEscape) {
        std::uint16_t longLength = 0;
        if (!u16(longLength)) return false;
        length = longLength;
    }
    if (remaining() < length) {
        pos_ = data_.size();
        return false;
    }
    // A view into the reader's data, not a copy; it is valid as long as the message is.
    content = data_.subspan(pos_, length);
    pos_ += length;
    return true;
}

bool ByteReader::skip(std::size_t n) {
    if (remaining() < n) {
        pos_ = data_.size();
        return false;
    }
    pos_ += n;
    return true;
}

std::string hexText(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 3);
    for (const std::uint8_t b : data) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace linovex::linesim
