#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace linovex::testing {

// One entry of the sibling product's telbook.dat as the test wants it written.
struct TelbookEntry {
    std::string name;
    std::string number;
    std::uint8_t numberType = 0xFF;  // 0, 1, 2 carry a second number; others none
    std::string secondNumber;
};

constexpr std::size_t kTelbookRecordSize = 128;

// telbookRecord: the 128 bytes of one record, laid out byte by byte: name in bytes 0-29,
// number in 30-59, number type in byte 76, second number in 88-127. A text shorter than its
// field is followed by a zero byte and then '8' bytes; the bytes no field covers hold '9'.
// Both fillers are digits, so a reader that runs past a terminator or a field's end shows it.
inline std::string telbookRecord(const TelbookEntry& e) {
    std::string r(kTelbookRecordSize, '9');
    const auto put = [&r](std::size_t offset, std::size_t width, const std::string& text) {
        if (text.size() > width) throw std::length_error("text longer than its field: " + text);
        for (std::size_t i = 0; i < width; ++i) {
            if (i < text.size()) r[offset + i] = text[i];
            else if (i == text.size()) r[offset + i] = '\0';
            else r[offset + i] = '8';
        }
    };
    put(0, 30, e.name);
    put(30, 30, e.number);
    r[76] = static_cast<char>(e.numberType);
    put(88, 40, e.secondNumber);
    return r;
}

// telbookFile: the records one after the other, no header.
inline std::string telbookFile(const std::vector<TelbookEntry>& entries) {
    std::string bytes;
    for (const TelbookEntry& e : entries) bytes += telbookRecord(e);
    return bytes;
}

}  // namespace linovex::testing
