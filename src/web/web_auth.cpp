/*
 * Reads credentials out of request headers and keeps the list of session ids that stand in for the
 * token. The header parsers return views into the header text, so that text must outlive them.
 * Sessions creates and checks ids under one mutex, and its check uses the same comparison as is
 * offered for the token.
 */
#include "web/web_auth.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "util/text.h"

namespace linovex::web {

bool equalInConstantTime(std::string_view a, std::string_view b) {
    // Every byte of b is looked at against a byte of a (cycled when b is longer), and the
    // difference is gathered without an early end.
    volatile unsigned char differ = a.size() == b.size() ? 0 : 1;
    const std::size_t n = b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = a.empty() ? 0 : static_cast<unsigned char>(a[i % a.size()]);
        differ = static_cast<unsigned char>(differ | (x ^ static_cast<unsigned char>(b[i])));
    }
    // An empty a never matches, not even an empty b, so an unset secret admits nobody.
    return differ == 0 && !a.empty();
}

std::optional<std::string_view> bearerToken(std::string_view authorization) {
    const std::string_view value = trimBlanks(authorization);
    constexpr std::string_view kScheme = "bearer ";
    // The value is already trimmed, so a bare "Bearer" is shorter than the scheme with its blank
    // and is refused here.
    if (value.size() <= kScheme.size() || !equalsNoCase(value.substr(0, kScheme.size()), kScheme)) return std::nullopt;
    return trimBlanks(value.substr(kScheme.size()));
}

std::optional<std::string_view> cookieValue(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        const std::string_view pair = trimBlanks(cookies.substr(0, end));
        const std::size_t equals = pair.find('=');
        // Names match exactly, case included, and the first match wins.
        if (equals != std::string_view::npos && trimBlanks(pair.substr(0, equals)) == name) {
            return trimBlanks(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string Sessions::create() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
    while (got < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const std::uint8_t b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0F];
    }
    // Locked only once the id is complete; a failure above leaves the list untouched.
    const std::lock_guard lock(mutex_);
    ids_.push_back(id);
    while (ids_.size() > limit_) ids_.pop_front();
    return id;
}

bool Sessions::valid(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    bool found = false;
    // The comparison stands before || so that it runs for every id, even after a match.
    for (const std::string& known : ids_) found = equalInConstantTime(known, id) || found;
    return found;
}

}  // namespace linovex::web
