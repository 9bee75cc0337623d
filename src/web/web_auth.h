#pragma once
// The web view's token: compared in constant time, sent as a bearer header or exchanged once
// for a session cookie the server made up (random, HttpOnly, never the token itself).
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace linovex::web {

// equalInConstantTime: a == b, taking as long for every b of a's length whatever its bytes
// (and as long for every b of another length): nothing about the token leaks through time.
bool equalInConstantTime(std::string_view a, std::string_view b);

// bearerToken: the token of an Authorization header "Bearer <token>" (the scheme without
// regard to case); nothing for another header.
std::optional<std::string_view> bearerToken(std::string_view authorization);

// cookieValue: the value of the cookie name in a Cookie header ("a=1; b=2"); nothing when
// it is not there.
std::optional<std::string_view> cookieValue(std::string_view cookies, std::string_view name);

inline constexpr std::string_view kSessionCookie = "linovex_session";

// Sessions: the cookies handed out, at most limit (a new one pushes the oldest out). Thread-safe.
class Sessions {
public:
    explicit Sessions(std::size_t limit) : limit_(limit) {}
    // create: a new random session id (32 bytes from getrandom, hex); "" when the system has
    // no randomness to give.
    std::string create();
    // valid: id is one of the sessions (compared in constant time).
    bool valid(std::string_view id) const;

private:
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<std::string> ids_;
};

}  // namespace linovex::web
