/*
 * Splits host and port texts and judges the port. splitHostPort only finds the parts,
 * parsePortNumber checks the number, and portRangeProblem uses both to word a message. The parts
 * are views into the caller's text, which must outlive them.
 */
#include "events/host_port.h"

#include <charconv>

namespace linovex {

std::optional<HostPortText> splitHostPort(std::string_view text) {
    HostPortText parts;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = text.substr(1, close - 1);
        parts.bracketed = true;
        rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else {
        const std::size_t colon = text.find(':');
        parts.host = text.substr(0, colon);
        if (colon != std::string_view::npos) rest = text.substr(colon);
        // The search starts behind the first colon: "::1" has another at index 1 and is refused.
        if (rest.find(':', 1) != std::string_view::npos) return std::nullopt;  // IPv6 needs brackets
    }
    // rest still holds its colon, so "host:" counts as having a port, though an empty one.
    if (!rest.empty()) {
        parts.hasPort = true;
        parts.port = rest.substr(1);
    }
    return parts;
}

bool parsePortNumber(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "80x" ends early and fails; port is then left
    // unchanged.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::string portRangeProblem(std::string_view text, bool barePort) {
    const auto parts = splitHostPort(text);
    if (!parts || (!parts->hasPort && !barePort)) return {};
    const std::string_view port = parts->hasPort ? parts->port : parts->host;
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return {};
    std::uint16_t value = 0;
    // With digits only, parsing fails just for numbers that are too large.
    if (parsePortNumber(port, value) && value != 0) return {};
    return "the port " + std::string(port) + " is out of range (1 to 65535)";
}

}  // namespace linovex
