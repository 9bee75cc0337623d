#pragma once
#include <string>
#include <string_view>

namespace linovex {

// appendTextMode: appends text as a file opened in Windows text mode stored it: every line
// feed becomes CR LF. The call log and the trace keep that form.
inline void appendTextMode(std::string& out, std::string_view text) {
    for (;;) {
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, lineEnd));
        out.append("\r\n");
        text.remove_prefix(lineEnd + 1);
    }
}

}  // namespace linovex
