#pragma once
// The Hooks section of the profile: a program for each of Ring, Call, Connect, Disconnect,
// Missed and Alarm, the own numbers whose calls start them (Msn) and their time limit (Timeout).
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linovex::hooks {

// HookEvent: what starts a program. Missed is the DISCONNECT of an incoming call that never
// connected; Alarm the premium-rate alarm.
enum class HookEvent { Ring, Call, Connect, Disconnect, Missed, Alarm };
inline constexpr std::size_t kHookEvents = 6;

// keyName: the event's key in the profile ("Ring", ...); eventName: its LINOVEX_EVENT ("RING", ...).
std::string_view keyName(HookEvent event);
std::string_view eventName(HookEvent event);

inline constexpr std::chrono::seconds kDefaultTimeout{30};

struct HookSettings {
    // programs: per event (indexed by HookEvent), the argument vector; empty when none.
    std::array<std::vector<std::string>, kHookEvents> programs{};
    std::vector<std::string> msns;  // empty: every own number
    std::chrono::milliseconds timeout = kDefaultTimeout;

    bool any() const;
    const std::vector<std::string>& program(HookEvent event) const { return programs[static_cast<std::size_t>(event)]; }
};

// splitArguments: the words of a command line, split at blanks and tabs; double quotes group
// (and are removed), "" is an empty word. Nothing else is special: no escapes, variables or
// globs. Nothing with error set when a quote is left open.
std::optional<std::vector<std::string>> splitArguments(std::string_view text, std::string& error);

// readHookSettings: the Hooks section of the user profile. A program that cannot be split or a
// Timeout that is no number of seconds (1 to 3600) is said in warnings: that program is left
// out, the default time limit kept.
HookSettings readHookSettings(std::vector<std::string>& warnings);

}  // namespace linovex::hooks
