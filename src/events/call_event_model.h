#pragma once
// CallEventModel: the calls of the call table as the events other programs follow: RING,
// CALL, CONNECT and DISCONNECT, each with a small call id that is reused once the call ended.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dchannel/call_table.h"
#include "dchannel/engine_events.h"
#include "util/clock.h"

namespace linovex {

class DChannelEngine;
class NumberDirectory;

// Alarm: the premium-rate alarm raised by an outgoing call (its own and dialled number).
enum class CallEventKind { Ring, Call, Connect, Disconnect, Alarm };

// CallEvent: texts are 8-bit Windows-1252 as the line and the phone book give them; empty
// when unknown.
struct CallEvent {
    CallEventKind kind = CallEventKind::Ring;
    int id = 0;
    LocalTime time{};
    int utcOffsetMinutes = 0;        // of the local time
    std::uint32_t controller = 0;
    bool incoming = false;
    std::string remote;
    std::string own;
    std::string name;                // from the phone book, else from the contacts
    std::string service;             // the service text of the call's CIP value
    std::uint32_t bChannel = 0;      // 1 or 2; 0 not known
    std::uint32_t seconds = 0;       // DISCONNECT: connected for so many whole seconds, as the call log says
    bool premium = false;            // CALL, ALARM: the dialled number is a premium-rate one
    std::string cause;               // DISCONNECT: the clearing cause as the status line shows it,
                                     // e.g. "3490 aufgelegt"; empty when no message gave one
    // The remote number as people read it (empty when it cannot be told): its E.164 form
    // ("+49301234567"), its place ("Berlin"; UTF-8, unlike the 8-bit texts above, since
    // the places of the world's numbers do not fit Windows-1252) and its kind
    // as a key ("fixed_line", "mobile", ...: numberTypeKeys of numbers/number_reader.h).
    std::string remoteE164;
    std::string place;
    std::string numberType;
};

// utcOffsetMinutes: the zone's offset from UTC of the clock's present moment, in minutes.
int utcOffsetMinutes(Clock& clock);

class CallEventModel final : public EngineListener {
public:
    using Sink = std::function<void(const CallEvent&)>;

    // The engine gives the clock and the phone book; the model must be subscribed to it.
    explicit CallEventModel(DChannelEngine& engine);

    // setNumbers: the remote numbers' facts and the contacts from now on (nullptr: none); the
    // directory must outlive the model or be unset first.
    void setNumbers(NumberDirectory* numbers) { numbers_ = numbers; }

    // addSink: every event is handed to each sink in the order they were added.
    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }

    // The call log's events give the duration a logged call's DISCONNECT tells.
    unsigned interests() const override { return kCallChangeEvents | kOtherEvents; }
    void callChanged(const CallChange& change) override;
    void callLogged(const LoggedCall& logged) override;

private:
    struct Tracked {
        int id = -1;             // -1: no call
        bool announced = false;  // RING or CALL told
        bool connected = false;  // CONNECT told
        bool ended = false;      // the clearing began; endTick holds its tick
        std::uint32_t connectTick = 0;  // kept: the record forgets it once the call is logged
        bool logged = false;            // the call log's line was written; loggedSeconds is its duration
        std::uint32_t loggedSeconds = 0;
        bool alarmed = false;           // ALARM told
        std::uint32_t endTick = 0;
        std::string cause;       // of the first clearing message that had one
    };

    void start(Tracked& call);
    void announce(Tracked& call, const CallChange& change, const CallRecord& record);
    void finish(Tracked& call, const CallChange& change, const CallRecord& record);
    CallEvent event(CallEventKind kind, const Tracked& call, const CallChange& change, const CallRecord& record);
    void publish(const CallEvent& e) const;  // not "emit": Qt code includes this header

    DChannelEngine& engine_;
    NumberDirectory* numbers_ = nullptr;
    std::array<Tracked, kCallRecords> calls_{};
    std::vector<bool> idsInUse_;
    std::vector<Sink> sinks_;
};

}  // namespace linovex
