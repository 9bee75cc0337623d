/*
 * Reads the Hooks section of the profile into a HookSettings: an argument vector per event, the
 * list of own numbers and the time limit. kEventRows ties each event to its profile key and its
 * event name; readHookSettings walks that table and passes each line to splitArguments. A value
 * that cannot be used adds a warning and leaves the default in place, so reading always yields
 * usable settings.
 */
#include "hooks/hook_settings.h"

#include <charconv>

#include "util/profile_keys.h"

namespace linovex::hooks {

namespace {

// The warning in readHookSettings spells out this limit, so both change together.
constexpr long kLongestTimeoutSeconds = 3600;

struct EventRow {
    HookEvent event;
    std::string_view eventName;
    const profile::Key* key;
};

// Needs a row for each event: a missing one would be filled with a null key, which
// readHookSettings dereferences.
constexpr std::array<EventRow, kHookEvents> kEventRows{{
    {HookEvent::Ring, "RING", &profile::keys::kHookRing},
    {HookEvent::Call, "CALL", &profile::keys::kHookCall},
    {HookEvent::Connect, "CONNECT", &profile::keys::kHookConnect},
    {HookEvent::Disconnect, "DISCONNECT", &profile::keys::kHookDisconnect},
    {HookEvent::Missed, "MISSED", &profile::keys::kHookMissed},
    {HookEvent::Alarm, "ALARM", &profile::keys::kHookAlarm},
}};

// Searches by value, so the order of the rows does not matter.
const EventRow& rowOf(HookEvent event) {
    for (const EventRow& row : kEventRows) {
        if (row.event == event) return row;
    }
    return kEventRows.front();
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string_view keyName(HookEvent event) { return rowOf(event).key->name; }
std::string_view eventName(HookEvent event) { return rowOf(event).eventName; }

bool HookSettings::any() const {
    for (const auto& argv : programs) {
        if (!argv.empty()) return true;
    }
    return false;
}

// Quotes may open and close inside a word: a "b c"d "" gives three words, a, then b cd, then an
// empty one. inWord tells that empty word from a mere run of blanks.
std::optional<std::vector<std::string>> splitArguments(std::string_view text, std::string& error) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;  // "" is a word of its own
        } else if (blank(c) && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "a double quote is not closed";
        return std::nullopt;
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

HookSettings readHookSettings(std::vector<std::string>& warnings) {
    HookSettings settings;
    for (const EventRow& row : kEventRows) {
        const std::string line = profile::readString(*row.key);
        // A blank line means no program for this event and is no cause for a warning.
        if (trimmed(line).empty()) continue;
        std::string why;
        auto argv = splitArguments(line, why);
        if (!argv) {
            warnings.push_back("Hooks: " + std::string(row.key->name) + "=" + line + " is not used: " + why);
            continue;
        }
        settings.programs[static_cast<std::size_t>(row.event)] = std::move(*argv);
    }
    const std::string msns = profile::readString(profile::keys::kHookMsn);
    // "12, 34," gives 12 and 34; the empty piece after the last comma is skipped. at = end + 1
    // passes the size after the last piece and ends the loop.
    for (std::size_t at = 0; at <= msns.size();) {
        std::size_t end = msns.find(',', at);
        if (end == std::string::npos) end = msns.size();
        std::string msn = trimmed(std::string_view(msns).substr(at, end - at));
        if (!msn.empty()) settings.msns.push_back(std::move(msn));
        at = end + 1;
    }
    const std::string timeout = trimmed(profile::readString(profile::keys::kHookTimeout));
    long seconds = 0;
    const auto [end, ec] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
    // The whole text must be the number: for "30s" parsing stops at the s, so it is refused, as
    // are empty text and overflow.
    if (timeout.empty() || ec != std::errc{} || end != timeout.data() + timeout.size() || seconds < 1 ||
        seconds > kLongestTimeoutSeconds) {
        warnings.push_back("Hooks: Timeout=" + timeout + " is no number of seconds (1 to 3600); 30 s it is");
    } else {
        settings.timeout = std::chrono::seconds(seconds);
    }
    return settings;
}

}  // namespace linovex::hooks
