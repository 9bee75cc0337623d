#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace linovex {

// ByteReader: a cursor over octets received from the line. Every octet is read through
// octetAt, which checks the bound, so no decoder can read past what it was given; the
// content of an element is split off as a reader of its own that ends where the element ends.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    // remaining: the number of octets not yet consumed.
    std::size_t remaining() const { return data_.size() - pos_; }
    bool empty() const { return remaining() == 0; }

    // octetAt: the octet offset places ahead of the cursor into out, without moving;
    // false (out untouched) when the reader holds no such octet.
    bool octetAt(std::size_t offset, std::uint8_t& out) const {
        if (offset >= remaining()) return false;
        out = data_[pos_ + offset];
        return true;
    }
    // octetOr: the octet offset places ahead, or fallback when there is none.
    std::uint8_t octetOr(std::size_t offset, std::uint8_t fallback) const {
        std::uint8_t value = fallback;
        octetAt(offset, value);
        return value;
    }
    // readU8: the next octet into out and moves past it; false at the end.
    bool readU8(std::uint8_t& out) {
        if (!octetAt(0, out)) return false;
        ++pos_;
        return true;
    }
    // skip: moves n octets on; false (and no move) when fewer remain.
    bool skip(std::size_t n) {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }
    // readSub: splits the next n octets off as their own reader and moves past them;
    // false (nothing moved) when fewer remain.
    bool readSub(std::size_t n, ByteReader& out) {
        if (n > remaining()) return false;
        out = ByteReader(data_.subspan(pos_, n));
        pos_ += n;
        return true;
    }
    // from: a reader over the octets from offset on (empty when offset is past the end).
    ByteReader from(std::size_t offset) const {
        return offset >= remaining() ? ByteReader() : ByteReader(data_.subspan(pos_ + offset));
    }
    // rest: the octets not yet consumed.
    std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

private:
    std::span<const std::uint8_t> data_{};
    std::size_t pos_ = 0;
};

}  // namespace linovex
