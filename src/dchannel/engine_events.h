#pragma once
// What the decoding engine tells the rest of the monitor. Any number of listeners subscribe;
// each hears every event it asked for, in the order of subscription, on the engine's thread.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dchannel/call_table.h"
#include "isdn/direction.h"
#include "util/clock.h"

namespace linovex {

// FrameEvent: one D-channel frame as it reached the intake, before anything was decoded.
struct FrameEvent {
    std::uint32_t controller = 0;
    FrameDirection direction;           // as the driver gave it; empty when the trace form has none
    std::uint8_t directionByte = 0;     // the direction byte, 0 (unknown) when the trace form has none
    LocalTime time{};                   // local time with milliseconds
    std::int64_t secondsSince1970 = 0;
    std::int64_t microseconds = 0;      // since 1970, to the millisecond
    std::uint32_t tick = 0;
    std::span<const std::uint8_t> octets;  // from the LAPD address field on
};

enum class AlarmChange { Raised, Repeated, Cleared };

// LoggedCall: a call whose line was just appended to the call log.
struct LoggedCall {
    std::uint32_t controller = 0;
    int index = kNoCall;
    const CallRecord* record = nullptr;  // as logged (connectTick still set)
    std::uint32_t seconds = 0;           // the duration the line gives
    std::string_view line;               // the bytes written, line end included
};

// Why a call record changed.
enum class CallChangeCause { Message, TimedOut, Cleared };

// CallChange: a call record before and after a message (or a time-out, or a clearing). A
// clearing message (DISCONNECT, RELEASE, RELEASE COMPLETE) is told for its call even when it
// left the record as it was.
struct CallChange {
    CallChangeCause cause = CallChangeCause::Message;
    std::uint32_t controller = 0;
    int index = kNoCall;
    std::uint8_t messageType = 0;   // Q.931 message type for CallChangeCause::Message
    bool fromThisSide = false;      // the message was sent by this side
    std::span<const std::uint8_t> elements;  // the message's information elements (CallChangeCause::Message)
    const CallRecord* before = nullptr;
    const CallRecord* after = nullptr;
};

// LogProblem: the call log could not take a line (a full disk) or takes them again.
struct LogProblem {
    enum class Kind { Failing, Recovered, Dropped } kind = Kind::Failing;
    std::string_view path;
    std::size_t pending = 0;  // lines kept to be written
    std::size_t dropped = 0;  // lines lost because the queue was full
};

// Interest bits of a listener: the engine prepares only events someone wants.
inline constexpr unsigned kFrameEvents = 1U << 0;
inline constexpr unsigned kCallChangeEvents = 1U << 1;
inline constexpr unsigned kOtherEvents = 1U << 2;
inline constexpr unsigned kAllEvents = kFrameEvents | kCallChangeEvents | kOtherEvents;

class EngineListener {
public:
    virtual ~EngineListener() = default;
    // interests: which events to prepare for this listener (read once, at subscription).
    virtual unsigned interests() const { return kAllEvents; }

    virtual void frameSeen(const FrameEvent& /*frame*/) {}
    // rowsChanged: the calls of the controller's two channel rows may have changed.
    virtual void rowsChanged(std::uint32_t /*controller*/) {}
    // statusWritten: the status line was written (8-bit Windows-1252 text).
    virtual void statusWritten(std::string_view /*text*/) {}
    // soundRequested: a WAV file named without a folder should play.
    virtual void soundRequested(const char* /*fileName*/) {}
    virtual void premiumAlarm(AlarmChange /*change*/) {}
    virtual void callLogged(const LoggedCall& /*call*/) {}
    virtual void callChanged(const CallChange& /*change*/) {}
    // logProblem: said once when the log starts failing, once when it recovers, and once when
    // lines are lost; the front end shows it.
    virtual void logProblem(const LogProblem& /*problem*/) {}
};

// EventFanOut: the engine's list of listeners.
class EventFanOut {
public:
    // subscribe: adds a listener (once); it must outlive its subscription.
    void subscribe(EngineListener& listener);
    void unsubscribe(EngineListener& listener);

    bool wants(unsigned interest) const { return (interests_ & interest) != 0; }

    void frameSeen(const FrameEvent& frame) const;
    void rowsChanged(std::uint32_t controller) const;
    void statusWritten(std::string_view text) const;
    void soundRequested(const char* fileName) const;
    void premiumAlarm(AlarmChange change) const;
    void callLogged(const LoggedCall& call) const;
    void callChanged(const CallChange& change) const;
    void logProblem(const LogProblem& problem) const;

private:
    template <typename Call>
    void each(unsigned interest, Call&& call) const {
        if (!wants(interest)) return;
        for (EngineListener* listener : listeners_) {
            if ((listener->interests() & interest) != 0) call(*listener);
        }
    }
    void recountInterests();

    std::vector<EngineListener*> listeners_;
    unsigned interests_ = 0;
};

}  // namespace linovex
