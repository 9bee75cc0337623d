/*
 * Turns changes of the engine's call records into events for the registered sinks: ring or call,
 * alarm, connect and disconnect. Each record index has a tracked entry, which callChanged starts
 * when the record comes into use, advances with each later change and finishes when the record is
 * free again. The flags in that entry keep an announcement, alarm or connect from being published
 * twice for one call. callLogged only stores a duration, so it must come before the change that
 * frees the record if the disconnect event is to carry it.
 */
#include "events/call_event_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "isdn/code_texts.h"
#include "dchannel/elements.h"
#include "dchannel/engine.h"
#include "dchannel/q931.h"
#include "numbers/number_directory.h"
#include "util/text.h"

namespace linovex {

namespace {

// Q.931 message types that move a call on.
constexpr auto kAlerting = static_cast<std::uint8_t>(MessageType::Alerting);
constexpr auto kCallProceeding = static_cast<std::uint8_t>(MessageType::CallProceeding);
constexpr auto kConnect = static_cast<std::uint8_t>(MessageType::Connect);

// A null record counts as free, so a change without a before state can still begin a call.
bool inUse(const CallRecord* r) { return r != nullptr && r->state != CallState::Free; }

bool talking(const CallRecord& r) { return r.state == CallState::Connected && r.bActive == 1; }

}  // namespace

// The zone's offset from UTC of the clock's present moment, rounded to whole minutes (the
// two readings may fall on either side of a second).
int utcOffsetMinutes(Clock& clock) {
    constexpr std::int64_t kSecondsPerMinute = 60;
    const LocalTime t = clock.localTime();
    const std::int64_t local = civilToEpochSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    const std::int64_t difference = local - clock.secondsSince1970();
    // Division truncates toward zero, so half a minute is added away from zero first: 3599 becomes
    // 3629 / 60 = 60, and -3599 becomes -3629 / 60 = -60.
    const std::int64_t rounded = (difference + (difference >= 0 ? 30 : -30)) / kSecondsPerMinute;
    return static_cast<int>(rounded);
}

CallEventModel::CallEventModel(DChannelEngine& engine) : engine_(engine) {}

void CallEventModel::callChanged(const CallChange& change) {
    if (change.index < 0 || change.index >= kCallRecords || change.after == nullptr) return;
    Tracked& call = calls_[static_cast<std::size_t>(change.index)];
    const CallRecord& after = *change.after;
    const CallRecord& before = change.before != nullptr ? *change.before : after;

    if (!inUse(change.before) && inUse(change.after)) start(call);
    if (call.id < 0) return;  // a change of a record we never saw begin (a free record's fields)

    // The change that frees a record is described from the state before it.
    const CallRecord& known = inUse(change.after) ? after : before;
    if (!call.announced) {
        // An incoming call rings at once; an outgoing one waits for its number: with overlap
        // dialling the digits follow one by one until the network proceeds, alerts or connects.
        const bool numberComplete = change.messageType == kCallProceeding || change.messageType == kAlerting ||
                                    change.messageType == kConnect || talking(after) || !inUse(change.after) ||
                                    change.cause != CallChangeCause::Message;
        // A record freed before its number was complete is announced here too, so finish never
        // publishes a disconnect without a ring or call ahead of it.
        if (known.incoming != 0 || numberComplete) announce(call, change, known);
    }
    if (call.announced && !call.alarmed && after.premiumRaised != 0) {
        call.alarmed = true;
        CallEvent alarm = event(CallEventKind::Alarm, call, change, after);
        alarm.premium = true;
        publish(alarm);
    }
    if (!call.connected && talking(after)) {
        call.connected = true;
        call.connectTick = after.connectTick;
        publish(event(CallEventKind::Connect, call, change, after));
    }
    // The log counts from the tick the record holds when the call clears (CONNECT_ACK's).
    if (call.connected && !call.ended && !call.logged && after.connectTick != 0) call.connectTick = after.connectTick;
    const bool clearing = change.cause == CallChangeCause::Message && isClearingMessage(change.messageType);
    // The first clearing message names why the call ends; those after it answer it.
    if (clearing && call.cause.empty()) call.cause = firstCauseText(change.elements);
    // The end tick is taken at the first clearing message; the ended flag keeps the replies to it
    // from lengthening the call.
    if (call.connected && !call.ended && clearing) {
        call.ended = true;
        call.endTick = engine_.clock().tickCount();
    }
    if (!inUse(change.after)) finish(call, change, before);
}

// Once logged is set, finish takes these seconds, even 0, instead of computing a duration from
// ticks, and callChanged stops updating the connect tick.
void CallEventModel::callLogged(const LoggedCall& logged) {
    if (logged.index < 0 || logged.index >= kCallRecords) return;
    Tracked& call = calls_[static_cast<std::size_t>(logged.index)];
    if (call.id < 0) return;
    call.logged = true;
    call.loggedSeconds = logged.seconds;
}

// Gives the call the lowest free id, after returning one the entry still holds. With ids 0 and 2
// taken the call gets 1; with 0 and 1 taken the list grows and it gets 2.
void CallEventModel::start(Tracked& call) {
    if (call.id >= 0) idsInUse_[static_cast<std::size_t>(call.id)] = false;
    const auto freeId = std::find(idsInUse_.begin(), idsInUse_.end(), false);
    // Computed before push_back, which invalidates the iterator; with no free id the distance
    // equals the old size, which is the index of the appended entry.
    const auto id = static_cast<std::size_t>(freeId - idsInUse_.begin());
    if (freeId == idsInUse_.end()) idsInUse_.push_back(true);
    else *freeId = true;
    call = Tracked{};
    call.id = static_cast<int>(id);
}

void CallEventModel::announce(Tracked& call, const CallChange& change, const CallRecord& record) {
    call.announced = true;
    publish(event(record.incoming != 0 ? CallEventKind::Ring : CallEventKind::Call, call, change, record));
}

// The event copies the id and takes over the cause before the entry is reset. Publishing comes
// last, so the sinks run when the id and the entry are already free.
void CallEventModel::finish(Tracked& call, const CallChange& change, const CallRecord& record) {
    CallEvent e = event(CallEventKind::Disconnect, call, change, record);
    e.cause = std::move(call.cause);
    if (call.logged) {
        e.seconds = call.loggedSeconds;
    } else if (call.connected) {
        // A connected call whose record was freed without a clearing message ends now.
        const std::uint32_t end = call.ended ? call.endTick : engine_.clock().tickCount();
        e.seconds = callDurationSeconds(call.connectTick, end);
    }
    idsInUse_[static_cast<std::size_t>(call.id)] = false;
    call = Tracked{};
    publish(e);
}

// Builds the part common to all kinds from the record passed in, which for a disconnect is the
// state before the release. Fields whose condition fails keep their defaults.
CallEvent CallEventModel::event(CallEventKind kind, const Tracked& call, const CallChange& change,
                                const CallRecord& record) {
    CallEvent e;
    e.kind = kind;
    e.id = call.id;
    e.time = engine_.clock().localTime();
    e.utcOffsetMinutes = utcOffsetMinutes(engine_.clock());
    e.controller = change.controller;
    e.incoming = record.incoming != 0;
    e.remote = remoteNumber(record);
    e.own = ownNumber(record);
    // A disconnect skips both name lookups, so its name stays empty and listeners have to match it
    // to the earlier events by id.
    if (kind != CallEventKind::Disconnect && !e.remote.empty()) {
        e.name = engine_.phoneBookName(e.remote, e.own).value_or(std::string());
    }
    // The number directory is optional; without it the events lack the E.164 form, place, number
    // type and contact name.
    if (numbers_ != nullptr && !e.remote.empty()) {
        const NumberDescription d = numbers_->describe(e.remote);
        e.remoteE164 = d.facts.e164;
        e.place = d.facts.place;
        e.numberType = d.facts.type;
        // A phone-book name wins; the contacts name the rest.
        if (kind != CallEventKind::Disconnect && e.name.empty() && d.contact) e.name = utf8ToCp1252(d.contact->name);
    }
    if (record.service != 0) e.service = CipServiceText(record.service);
    if (kind == CallEventKind::Call || kind == CallEventKind::Alarm) e.premium = record.premiumRaised != 0;
    if (record.bChannel == kChannelB1 || record.bChannel == kChannelB2) e.bChannel = record.bChannel;
    return e;
}

// Sinks run one after another within the call, so a slow one delays the engine's change handling.
void CallEventModel::publish(const CallEvent& e) const {
    for (const Sink& sink : sinks_) sink(e);
}

}  // namespace linovex
