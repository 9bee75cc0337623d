// Where the web view listens and whether it may: --web and the profile keys, a token required
// for any address beyond this machine.
#include <gtest/gtest.h>

#include <string>

#include "temp_profile.h"
#include "web/web_settings.h"

namespace linovex::web {
namespace {

// Each row goes through readWebSettings with a profile of its own and ends in one of three ways,
// told by host: nullptr is a refusal with a message, "" is the web view left off without one,
// other text is the address to listen on.
TEST(WebSettings, AnAddressBeyondLoopbackNeedsAToken) {
    struct Case {
        const char* name;
        const char* option;  // nullptr: the profile's Web
        const char* profile;
        const char* host;    // nullptr: refused
        const char* said;    // part of the refusal
    };
    const Case cases[] = {
        {"off by default", nullptr, "", "", ""},
        {"a bare port is loopback", "8080", "", "127.0.0.1", ""},
        {"loopback needs no token", "127.0.0.2:8080", "", "127.0.0.2", ""},
        {"IPv6 loopback", "[::1]:8080", "", "::1", ""},
        {"any address without a token", "0.0.0.0:8080", "", nullptr, "set WebToken in section Linovex"},
        {"a LAN address without a token", "192.168.1.5:8080", "", nullptr, "without a token"},
        {"IPv6 any without a token", "[::]:8080", "", nullptr, "WebToken"},
        {"with a token", "0.0.0.0:8080", "WebToken=abc\n", "0.0.0.0", ""},
        {"the profile's key", nullptr, "Web=0.0.0.0:8080\n", nullptr, "Web=0.0.0.0:8080 would open"},
        {"the profile's key with a token", nullptr, "Web=0.0.0.0:8080\nWebToken=abc\n", "0.0.0.0", ""},
        {"the option wins over the profile", "9090", "Web=0.0.0.0:8080\n", "127.0.0.1", ""},
        {"not an address", "example.org:80", "", nullptr, "numeric address"},
        {"a port out of range", "99999", "", nullptr, "out of range"},
        {"a certificate without a key", "8080", "WebCert=/c.pem\n", nullptr, "both WebCert and WebKey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempProfile profile;
        // The section header is written here, so a row's profile holds only key lines, each ending
        // in its own newline.
        profile.write(std::string("[Linovex]\n") + c.profile);
        std::string error;
        const auto settings =
            readWebSettings(c.option != nullptr ? std::optional<std::string>(c.option) : std::nullopt, error);
        // The nullptr test has to come first, since the next branch dereferences host.
        if (c.host == nullptr) {
            EXPECT_FALSE(settings);
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
            EXPECT_EQ(error.find("abc"), std::string::npos) << error;
        } else if (*c.host == '\0') {
            EXPECT_FALSE(settings);
            // No settings with an empty error is how off differs from refused.
            EXPECT_EQ(error, "");
        } else {
            // ASSERT rather than EXPECT, as the next line dereferences settings; a failure here
            // also ends the remaining rows.
            ASSERT_TRUE(settings) << error;
            EXPECT_EQ(settings->address.host, c.host);
        }
    }
}

TEST(WebSettings, LoopbackAddresses) {
    for (const char* host : {"127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(isLoopbackAddress(host)) << host;
    for (const char* host : {"0.0.0.0", "10.0.0.1", "::", "::ffff:10.0.0.1", "localhost", ""}) {
        EXPECT_FALSE(isLoopbackAddress(host)) << host;
    }
}

}  // namespace
}  // namespace linovex::web
