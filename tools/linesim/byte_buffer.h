#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace linovex::linesim {

using Bytes = std::vector<std::uint8_t>;

// ByteWriter: appends CAPI fields (little-endian integers, length-prefixed structures).
class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void raw(std::span<const std::uint8_t> data);
    void text(std::string_view s);
    // structure: a length byte and the content (content must stay below 255 octets).
    void structure(std::span<const std::uint8_t> content);
    void emptyStructure() { u8(0); }
    // zeros: n octets of 0.
    void zeros(std::size_t n);
    // setU16At: overwrites a little-endian word already written (e.g. the message length).
    void setU16At(std::size_t offset, std::uint16_t v);
    std::size_t size() const { return bytes_.size(); }
    Bytes take() { return std::move(bytes_); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// ByteReader: bounded reads; every read past the end fails and leaves the reader failed.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool u8(std::uint8_t& v);
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    // structure: the content of a length-prefixed structure (0xFF escape with a 16-bit length allowed).
    bool structure(std::span<const std::uint8_t>& content);
    bool skip(std::size_t n);
    std::size_t remaining() const { return data_.size() - pos_; }
    std::size_t position() const { return pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// hexText: the octets as two-digit lower-case hex numbers separated by blanks.
std::string hexText(std::span<const std::uint8_t> data);

}  // namespace linovex::linesim
