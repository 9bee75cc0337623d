#pragma once
// The "HOST:PORT" texts of the event outputs' options and profile keys, split the same way for
// each: an IPv6 address needs brackets, so a colon always ends the host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linovex {

struct HostPortText {
    std::string_view host;
    std::string_view port;  // empty without ":PORT"
    bool hasPort = false;
    bool bracketed = false;  // the host was written "[...]"
};

// splitHostPort: "HOST:PORT", "[HOST]:PORT", "[HOST]" or "HOST"; nothing for an unclosed
// bracket, anything but ":PORT" after it, or a colon in an unbracketed host.
std::optional<HostPortText> splitHostPort(std::string_view text);

// parsePortNumber: decimal 0 to 65535, nothing else.
bool parsePortNumber(std::string_view text, std::uint16_t& port);

// portRangeProblem: when the port of a "HOST:PORT" text (with barePort, a text without a
// colon is the port itself) is written in decimal digits but lies outside 1 to 65535, what
// the user is told: "the port 99999 is out of range (1 to 65535)"; "" for anything else (a
// port in range, no port, a port that is no number, a text that does not split).
std::string portRangeProblem(std::string_view text, bool barePort);

}  // namespace linovex
