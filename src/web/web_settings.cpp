/*
 * Turns the --web option or the profile's keys into WebSettings, or into the reason why the web
 * view must not start. readWebSettings picks the text, has webAddressProblem check it, then
 * applies the rules on token and TLS; isLoopbackAddress decides whether a token is required.
 */
#include "web/web_settings.h"

#include <arpa/inet.h>

#include "events/host_port.h"
#include "util/profile_keys.h"
#include "util/text.h"

namespace linovex::web {

bool isLoopbackAddress(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // A mapped address keeps its IPv4 part in bytes 12 to 15, so byte 12 is the first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string webAddressProblem(std::string_view text) {
    // Asked first, so that a port out of range gets its own message and not the general one.
    if (const std::string range = portRangeProblem(text, true); !range.empty()) return range;
    EventServerAddress address;
    if (!parseEventServerAddress(text, address)) {
        return "not ADDR:PORT or PORT with a numeric address ([ADDR]:PORT for IPv6)";
    }
    return {};
}

std::optional<WebSettings> readWebSettings(const std::optional<std::string>& option, std::string& error) {
    error.clear();
    // An option that is given wins even when empty: it turns the web view off without a look at
    // the profile.
    const std::string text = option ? *option : std::string(trimBlanks(profile::readString(profile::keys::kWeb)));
    if (text.empty()) return std::nullopt;
    const std::string where = option ? "--web " + text : "Web=" + text;
    if (const std::string problem = webAddressProblem(text); !problem.empty()) {
        error = where + ": " + problem;
        return std::nullopt;
    }
    WebSettings settings;
    // The result can be ignored: webAddressProblem has just parsed the same text.
    parseEventServerAddress(text, settings.address);
    settings.token = std::string(trimBlanks(profile::readString(profile::keys::kWebToken)));
    settings.certFile = std::string(trimBlanks(profile::readString(profile::keys::kWebCert)));
    settings.keyFile = std::string(trimBlanks(profile::readString(profile::keys::kWebKey)));
    if (settings.token.empty() && !isLoopbackAddress(settings.address.host)) {
        error = where + " would open the web view to other machines without a token: set WebToken in section "
                        "Linovex of the profile (a long random text, e.g. from \"openssl rand -hex 32\"), or "
                        "listen on loopback (a bare port)";
        return std::nullopt;
    }
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        error = "TLS needs both WebCert and WebKey in section Linovex (one of them is missing)";
        return std::nullopt;
    }
    return settings;
}

}  // namespace linovex::web
