#pragma once
// HistoryRecorder: makes one HistoryCall of each call the engine followed, from the call
// events (times, numbers, name, the log's duration) and from what only the engine's own
// events carry (the cause's value and location, which side cleared, the call log's line).
// Runs on the engine's thread; each finished call goes to the sink (the writer's queue).
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dchannel/engine_events.h"
#include "events/call_event_model.h"
#include "history/history_call.h"

namespace linovex::history {

class HistoryRecorder final : public EngineListener {
public:
    using Sink = std::function<void(HistoryCall)>;
    explicit HistoryRecorder(Sink sink);
    // Hands on a finished call still waiting for its record's last change.
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // callEvent: RING, CALL, CONNECT, ALARM, DISCONNECT of the call-event model. The model
    // must hear the engine before this recorder: a DISCONNECT is told inside the change that
    // frees the record, and the recorder finishes the call when that change reaches it.
    void callEvent(const CallEvent& event);

    unsigned interests() const override { return kCallChangeEvents | kOtherEvents; }
    void callChanged(const CallChange& change) override;
    void callLogged(const LoggedCall& logged) override;

private:
    // RecordFacts: what the engine's events told of the call in one call record.
    struct RecordFacts {
        std::optional<std::int64_t> serviceCode;
        std::optional<std::int64_t> causeValue;
        std::optional<std::int64_t> causeLocation;
        std::optional<std::int64_t> aocUnits;  // the last advice of charge (AOC-D runs up, AOC-E ends)
        std::string clearedBy;
        std::optional<std::string> logLine;
        std::int64_t loggedSeconds = 0;
        std::optional<int> eventId;  // the call event's id of the call in this record
    };

    void finishWaiting(const RecordFacts* facts);
    void finishLoggedButOpen();
    // takeFacts: what the engine's events told of the call's record, onto the call.
    static void takeFacts(HistoryCall& c, const RecordFacts& facts);

    Sink sink_;
    std::map<int, HistoryCall> open_;   // by call-event id
    std::vector<HistoryCall> finished_;  // told DISCONNECT, waiting for the record's change
    std::optional<int> startedId_;       // told RING or CALL, waiting for the record's change
    std::array<RecordFacts, kCallRecords> facts_{};
};

// secondsBetween: from one local time text to another, whole seconds (0 when either is malformed).
std::int64_t secondsBetween(const std::string& from, const std::string& to);

}  // namespace linovex::history
