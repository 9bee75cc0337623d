#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace linovex {

// CodeText: one row of a code-to-text table.
struct CodeText {
    std::uint32_t code;
    const char* text;
};

// findCodeText: the text of the row with that code, or nullptr when the table has none.
template <std::size_t N>
constexpr const char* findCodeText(const std::array<CodeText, N>& table, std::uint32_t code) {
    for (const CodeText& row : table) {
        if (row.code == code) return row.text;
    }
    return nullptr;
}

// tableIsWellFormed: codes rise strictly and no text is empty (checked by the tests).
template <std::size_t N>
constexpr bool tableIsWellFormed(const std::array<CodeText, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].text == nullptr || table[i].text[0] == '\0') return false;
        if (i > 0 && table[i - 1].code >= table[i].code) return false;
    }
    return true;
}

}  // namespace linovex
