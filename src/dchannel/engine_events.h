#pragma once
// What the decoding engine tells the rest of the monitor. Any number of listeners subscribe;
// each hears every event it asked for, in the order of subscription, on the engine's thread.
//
// Ownership: an event owns nothing it points to. Every span, pointer and string_view in a
// payload (and the text and file name arguments) refers to the engine's own buffers and
// records and is valid only during the call; a listener that keeps something copies it.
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
    std::span<const std::uint8_t> octets;  // from the LAPD address field on; valid during the call only
};

enum class AlarmChange { Raised, Repeated, Cleared };

// LoggedCall: a call whose line was just appended to the call log.
struct LoggedCall {
    std::uint32_t controller = 0;
    int index = kNoCall;
    const CallRecord* record = nullptr;  // as logged (connectTick still set); valid during the call only
    std::uint32_t seconds = 0;           // the duration the line gives
    std::string_view line;               // the bytes written, line end included; valid during the call only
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
    // The message's information elements (CallChangeCause::Message). This span and both
    // records are the engine's, valid during the call only: after it, `after` is the live
    // record that the next message changes, `before` a copy that is gone.
    std::span<const std::uint8_t> elements;
    const CallRecord* before = nullptr;
    const CallRecord* after = nullptr;
};

// LogProblem: the call log could not take a line (a full disk), takes them again, or cannot
// be opened at all (its line is lost: said once, until a line is written again).
struct LogProblem {
    enum class Kind { Failing, Recovered, Dropped, Unopened } kind = Kind::Failing;
    std::string_view path;    // valid during the call only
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
    // statusWritten: the status line was written (8-bit Windows-1252 text, valid during the call only).
    virtual void statusWritten(std::string_view /*text*/) {}
    // soundRequested: a WAV file named without a folder should play (the name is valid during the call only).
    virtual void soundRequested(const char* /*fileName*/) {}
    virtual void premiumAlarm(AlarmChange /*change*/) {}
    virtual void callLogged(const LoggedCall& /*call*/) {}
    virtual void callChanged(const CallChange& /*change*/) {}
    // logProblem: said once when the log starts failing, once when it recovers, and once when
    // lines are lost; the front end shows it.
    virtual void logProblem(const LogProblem& /*problem*/) {}
};

// EventFanOut: the engine's list of listeners. A listener may subscribe or unsubscribe (itself
// or another) from inside a callback: every listener subscribed when an event began and not
// unsubscribed before its turn hears it exactly once; one subscribed meanwhile hears the
// events that begin after; one unsubscribed is never called again, so it may be destroyed
// as soon as unsubscribe returns.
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
    // Counts the dispatches under way (events told from inside a callback nest) for as long
    // as it lives.
    class Dispatch {
    public:
        explicit Dispatch(const EventFanOut& fanOut) : fanOut_(fanOut) { ++fanOut_.dispatching_; }
        ~Dispatch() { --fanOut_.dispatching_; }
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;

    private:
        const EventFanOut& fanOut_;
    };

    template <typename Call>
    void each(unsigned interest, Call&& call) const {
        if (!wants(interest)) return;
        const Dispatch dispatch(*this);
        // By index up to the count at the start: the vector may grow during a callback (a
        // new listener waits for the next event), and an unsubscribed entry is emptied, not
        // erased, while any dispatch runs, so no listener moves under the loop.
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            EngineListener* listener = listeners_[i];
            if (listener != nullptr && (listener->interests() & interest) != 0) call(*listener);
        }
    }
    void recountInterests();

    std::vector<EngineListener*> listeners_;  // null: unsubscribed during a dispatch
    unsigned interests_ = 0;
    mutable int dispatching_ = 0;
};

}  // namespace linovex
