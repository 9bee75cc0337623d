#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace linovex {

// LineBuffer: a trace line is assembled here and reaches the file in one piece. Each part
// first makes room for its worst case, then writes through a plain cursor.
class LineBuffer {
public:
    void clear() { size_ = 0; }
    void reserve(std::size_t more) {
        if (size_ + more > storage_.size()) storage_.resize((size_ + more) * 2);
    }
    // cursor: where the next character goes; room must have been reserved.
    char* cursor() { return storage_.data() + size_; }
    void advanceTo(char* end) { size_ = static_cast<std::size_t>(end - storage_.data()); }
    void append(std::string_view text) {
        reserve(text.size());
        std::memcpy(cursor(), text.data(), text.size());
        size_ += text.size();
    }
    void append(char c) {
        reserve(1);
        storage_[size_++] = c;
    }
    std::string_view view() const { return {storage_.data(), size_}; }

private:
    std::vector<char> storage_ = std::vector<char>(1024);
    std::size_t size_ = 0;
};

}  // namespace linovex
