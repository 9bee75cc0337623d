/*
 * Converts between the text values of profile keys and typed switches through one table, whose
 * rows pair a key with its decoder and encoder. Reading runs each row over a lookup that either
 * searches text in memory or reads the profile file; writing encodes one switch and stores it
 * under its row's key. The table is the only link between a switch and its key, so both directions
 * stay in step.
 */
#include "util/profile_keys.h"

#include <algorithm>
#include <array>
#include <functional>

#include "util/ini_file.h"

namespace linovex::profile {

namespace {

// A flag is on when its value begins with '1' ("1yes" too, "yes" not).
bool flagOf(std::string_view value) { return !value.empty() && value.front() == '1'; }
std::string_view encodeFlag(bool on) { return on ? "1" : "0"; }

// One row per key of the switches: its decoding and its encoding side by side.
struct SwitchRow {
    Switch which;
    const Key* key;
    void (*decode)(std::string_view value, Switches& into);
    std::string_view (*encode)(const Switches& from);
};

// Every Switch value needs a row, since rowOf dereferences its search result unchecked. The array
// size must equal the row count: a spare row would hold null pointers that decodeSwitches follows.
constexpr std::array<SwitchRow, 5> kSwitchRows{{
    {Switch::Sound, &keys::kSound, [](std::string_view v, Switches& s) { s.sound = flagOf(v); },
     [](const Switches& s) { return encodeFlag(s.sound); }},
    {Switch::Log, &keys::kLog, [](std::string_view v, Switches& s) { s.log = flagOf(v); },
     [](const Switches& s) { return encodeFlag(s.log); }},
    {Switch::Trace, &keys::kTrace, [](std::string_view v, Switches& s) { s.trace = flagOf(v); },
     [](const Switches& s) { return encodeFlag(s.trace); }},
    {Switch::Clock, &keys::kClock, [](std::string_view v, Switches& s) { s.clock = flagOf(v); },
     [](const Switches& s) { return encodeFlag(s.clock); }},
    // Read by its first character: '1' incoming, '2' outgoing, '3' both.
    {Switch::Popup, &keys::kPopup,
     [](std::string_view v, Switches& s) {
         const char first = v.empty() ? '\0' : v.front();
         s.popupIn = first == '1' || first == '3';
         s.popupOut = first == '2' || first == '3';
     },
     [](const Switches& s) -> std::string_view {
         // Reverses the decoder: in and out give "3", out alone "2".
         return s.popupIn ? (s.popupOut ? "3" : "1") : (s.popupOut ? "2" : "0");
     }},
}};

const SwitchRow& rowOf(Switch which) {
    return *std::find_if(kSwitchRows.begin(), kSwitchRows.end(), [which](const SwitchRow& r) { return r.which == which; });
}

Switches decodeSwitches(const std::function<std::optional<std::string>(const Key&)>& lookup) {
    Switches switches;
    for (const SwitchRow& row : kSwitchRows) {
        const std::optional<std::string> value = lookup(*row.key);
        // The fallback replaces only a missing key; a key present with an empty value decodes as
        // empty, so a flag is then off whatever its fallback.
        row.decode(value ? std::string_view(*value) : row.key->fallback, switches);
    }
    return switches;
}

}  // namespace

std::optional<std::string> find(const Key& key) { return find(key.section, key.name); }

std::string readString(const Key& key) { return readString(key.section, key.name, key.fallback); }

bool readFlag(const Key& key) { return flagOf(readString(key)); }

bool writeString(const Key& key, std::string_view value) { return writeString(key.section, key.name, value); }

bool writeFlag(const Key& key, bool on) { return writeString(key, encodeFlag(on)); }

const Key& keyOf(Switch which) { return *rowOf(which).key; }

Switches switchesIn(std::string_view profileText) {
    return decodeSwitches([profileText](const Key& key) { return ini::findIn(profileText, key.section, key.name); });
}

Switches readSwitches() {
    // Each lookup reads the file anew, so a change between two lookups can show in the later
    // switches only.
    return decodeSwitches([](const Key& key) { return find(key); });
}

std::string_view encodeSwitch(Switch which, const Switches& switches) { return rowOf(which).encode(switches); }

// Popup packs two fields into one value, so both must be current in switches even when only one
// changed.
bool writeSwitch(Switch which, const Switches& switches) {
    return writeString(keyOf(which), encodeSwitch(which, switches));
}

}  // namespace linovex::profile
