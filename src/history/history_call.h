#pragma once
// HistoryCall: one call of the history as the store keeps it. Texts are UTF-8; times are the
// local civil time "YYYY-MM-DDTHH:MM:SS" with the zone's offset from UTC beside them.
#include <cstdint>
#include <optional>
#include <string>

namespace linovex::history {

struct HistoryCall {
    std::int64_t id = 0;                 // the store's row number; 0 before it is stored
    std::string start;                   // SETUP (or the log's time for an imported call)
    int utcOffsetMinutes = 0;            // of start, connect and end
    std::optional<std::string> connect;  // answered calls only
    std::optional<std::string> end;
    std::optional<std::int64_t> ringSeconds;  // from the start to the answer (or the end when unanswered)
    std::int64_t seconds = 0;            // connected for so many whole seconds, as the call log counts
    bool incoming = false;
    int controller = 0;
    int bChannel = 0;                    // 1 or 2; 0 not known
    std::string own;
    std::string remote;
    std::string redirect;                // the redirecting or redirected-to number, as the log adds it
    std::string name;                    // the phone book's name at the time
    std::optional<std::int64_t> serviceCode;  // CIP value
    std::string service;
    std::optional<std::int64_t> causeValue;     // of the first clearing message that had one
    std::optional<std::int64_t> causeLocation;
    std::string cause;                   // as the status line shows it
    std::string clearedBy;               // "local", "remote" or "" when not known
    std::optional<std::int64_t> aocUnits;  // charge units when the line sent them
    bool premium = false;
    bool inLog = false;                  // the call log LINOVEX.TXT has its line
    std::optional<std::string> logLine;  // that line without its end (what import compares)
    std::string monitor;                 // the monitor that saw the call (HistoryMonitor)
    // The remote number as people read it, from the call's RING or CALL event; empty when it
    // could not be told (and for calls imported from the call log, which lacks it).
    std::string remoteE164;              // "+49301234567"
    std::string place;                   // "Berlin"
    std::string numberType;              // "fixed_line", "mobile", ... (numbers/number_reader.h)

    bool operator==(const HistoryCall&) const = default;
};

// missed: an incoming call nobody answered.
inline bool missed(const HistoryCall& call) { return call.incoming && !call.connect && call.seconds == 0; }

// CallResult: how a call ended, as a list shows it: answered, an incoming call nobody answered,
// the other side busy (cause 17), or else its cause.
enum class CallResult { Answered, Missed, Busy, Other };

inline constexpr std::int64_t kUserBusy = 17;

inline CallResult resultOf(const HistoryCall& call) {
    if (call.connect || call.seconds > 0) return CallResult::Answered;
    if (missed(call)) return CallResult::Missed;
    if (call.causeValue == kUserBusy) return CallResult::Busy;
    return CallResult::Other;
}

// resultName: the result as the web view and the metrics name it.
inline const char* resultName(CallResult result) {
    switch (result) {
        case CallResult::Answered: return "answered";
        case CallResult::Missed: return "missed";
        case CallResult::Busy: return "busy";
        case CallResult::Other: return "other";
    }
    return "other";
}

}  // namespace linovex::history
