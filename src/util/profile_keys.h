#pragma once
// The profile's fixed keys in one place: each key's section, name and value when missing, and
// for the monitor's switches (the window's check boxes) the reading and the writing of their
// values side by side, so that what one front end writes the other reads back the same.
#include <optional>
#include <string>
#include <string_view>

namespace linovex::profile {

// Key: one key of the profile and its value when the key is missing.
struct Key {
    std::string_view section;
    std::string_view name;
    std::string_view fallback;
};

inline constexpr std::string_view kOrbalink = "Orbalink";  // the monitor's section, shared with its siblings
inline constexpr std::string_view kLinovex = "Linovex";    // what this program added
inline constexpr std::string_view kKestrova = "Kestrova";  // the sibling product's installation
inline constexpr std::string_view kHooks = "Hooks";        // programs run on call events

namespace keys {
// The switches, read and written through Switches below.
inline constexpr Key kSound{kOrbalink, "ZelSound", "1"};
inline constexpr Key kLog{kOrbalink, "ZelLog", "0"};
inline constexpr Key kTrace{kOrbalink, "ZelTrace", "0"};
inline constexpr Key kClock{kOrbalink, "ZelTime", "1"};
inline constexpr Key kPopup{kOrbalink, "ZelPop", "0"};  // "1" incoming, "2" outgoing, "3" both
// The window.
inline constexpr Key kHelpFolder{kOrbalink, "ZelHelp", ""};       // missing: the program folder
inline constexpr Key kWindowShown{kOrbalink, "zel_State", "0"};   // "1" shown, "0" in the tray
inline constexpr Key kWindowPlace{kOrbalink, "zel_pos", ""};      // left,top,width,height
// The outputs.
inline constexpr Key kCaptureFile{kLinovex, "CaptureFile", "0"};  // "1": TRACE.PCAP beside the trace
inline constexpr Key kEventServer{kLinovex, "EventServer", ""};    // ADDR:PORT
inline constexpr Key kNotifications{kLinovex, "Notifications", "1"};
inline constexpr Key kMqttHost{kLinovex, "MqttHost", ""};
inline constexpr Key kMqttPort{kLinovex, "MqttPort", ""};  // empty: 1883
inline constexpr Key kMqttUser{kLinovex, "MqttUser", ""};
inline constexpr Key kMqttPassword{kLinovex, "MqttPassword", ""};
inline constexpr Key kMqttTopic{kLinovex, "MqttTopic", "linovex"};
inline constexpr Key kHistory{kLinovex, "History", "1"};
inline constexpr Key kHistoryFile{kLinovex, "HistoryFile", ""};  // empty: LINOVEX.sqlite beside the call log
inline constexpr Key kHistoryDays{kLinovex, "HistoryDays", "0"};  // 0: every call is kept
inline constexpr Key kHistoryUrl{kLinovex, "HistoryUrl", ""};  // postgresql://...: the site's server as well
inline constexpr Key kHistoryMonitor{kLinovex, "HistoryMonitor", ""};  // empty: host name and call-log folder
// The web view.
inline constexpr Key kWeb{kLinovex, "Web", ""};            // ADDR:PORT (a bare PORT: loopback); empty: off
inline constexpr Key kWebToken{kLinovex, "WebToken", ""};  // required for any address but loopback; never printed
inline constexpr Key kWebCert{kLinovex, "WebCert", ""};    // PEM certificate (chain) and its key: TLS
inline constexpr Key kWebKey{kLinovex, "WebKey", ""};
// Programs on call events: a command line each (split at blanks, double quotes group).
inline constexpr Key kHookRing{kHooks, "Ring", ""};
inline constexpr Key kHookCall{kHooks, "Call", ""};
inline constexpr Key kHookConnect{kHooks, "Connect", ""};
inline constexpr Key kHookDisconnect{kHooks, "Disconnect", ""};
inline constexpr Key kHookMissed{kHooks, "Missed", ""};  // an incoming call never connected
inline constexpr Key kHookAlarm{kHooks, "Alarm", ""};    // the premium-rate alarm
inline constexpr Key kHookMsn{kHooks, "Msn", ""};        // own numbers, comma-separated; empty: all
inline constexpr Key kHookTimeout{kHooks, "Timeout", "30"};  // seconds
// Numbers and contacts.
inline constexpr Key kCountry{kLinovex, "Country", ""};    // ISO 3166 region; empty: the locale's, else DE
inline constexpr Key kAreaCode{kLinovex, "AreaCode", ""};  // the own area code ("030"), for local numbers
inline constexpr Key kContacts{kLinovex, "Contacts", ""};  // vCard and CSV files, ';' between them
inline constexpr Key kPlaceInNames{kLinovex, "PlaceInNames", "1"};  // an unnamed caller's place in the Name column
// The folder of the sibling product's phone book.
inline constexpr Key kPhoneBookFolder{kKestrova, "OLAll32", ""};
}  // namespace keys

// find: the key's value in the user profile, nothing when the profile, section or key is missing.
std::optional<std::string> find(const Key& key);
// readString: the key's value, its fallback when missing.
std::string readString(const Key& key);
// readFlag: on when the value (or the fallback) begins with '1'.
bool readFlag(const Key& key);
// writeString / writeFlag ("1" or "0"): false on an I/O error.
bool writeString(const Key& key, std::string_view value);
bool writeFlag(const Key& key, bool on);

// Switches: the monitor's switches as the profile keeps them.
struct Switches {
    bool sound = false;
    bool log = false;
    bool trace = false;
    bool clock = false;
    bool popupIn = false;
    bool popupOut = false;
    bool operator==(const Switches&) const = default;
};

// Switch: a key of the switches (the two popup switches share ZelPop).
enum class Switch { Sound, Log, Trace, Clock, Popup };

// keyOf: the profile key of a switch.
const Key& keyOf(Switch which);
// switchesIn: the switches of a profile's text, each missing key by its fallback.
Switches switchesIn(std::string_view profileText);
// readSwitches: the switches of the user profile.
Switches readSwitches();
// encodeSwitch: the value that key which stores for switches ("1"/"0"; ZelPop "0" to "3").
std::string_view encodeSwitch(Switch which, const Switches& switches);
// writeSwitch: writes that one key for switches. False on an I/O error.
bool writeSwitch(Switch which, const Switches& switches);

}  // namespace linovex::profile
