#pragma once
#include <string>
#include <string_view>

namespace linovex {

// appendTextMode: appends text as a file opened in Windows text mode stored it: every line
// feed becomes CR LF. The call log and the trace keep that form.
inline void appendTextMode(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

}  // namespace linovex
