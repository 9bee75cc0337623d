/*
 * Merges two streams about the same call, the call events and the engine's record changes, into
 * one HistoryCall for the sink. A RING or CALL opens a call under its event id, and the next
 * record change ties that id to the facts kept for its record. DISCONNECT moves the call to
 * finished_, and the next change adds the record's facts and hands it on. Both joins rest on order
 * alone: an event must arrive before the change it was told in.
 */
#include "history/history_recorder.h"

#include <utility>

#include "dchannel/elements.h"
#include "history/aoc_units.h"
#include "dchannel/q931.h"
#include "history/call_log_line.h"
#include "history/local_dates.h"
#include "util/text.h"

namespace linovex::history {

namespace {

constexpr std::uint8_t kCauseNumberMask = 0x7F;  // the value octet without its extension bit
constexpr std::uint8_t kLocationMask = 0x0F;

// A null record counts as free, so a change with no record before it reads as a record newly
// taken.
bool inUse(const CallRecord* r) { return r != nullptr && r->state != CallState::Free; }

// Takes exactly 19 characters; "2024-05-06T07:08:09" gives hour 7, minute 8 and second 9 from
// positions 11, 14 and 17.
std::optional<LocalTime> parseLocalTime(const std::string& text) {
    if (text.size() != 19 || text[10] != 'T') return std::nullopt;
    auto t = parseDate(std::string_view(text).substr(0, 10));
    if (!t) return std::nullopt;
    auto two = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    t->hour = two(11);
    t->minute = two(14);
    t->second = two(17);
    return t;
}

// Also stands in when a CONNECT or DISCONNECT finds no open call: the start is then that event's
// own time.
HistoryCall callOf(const CallEvent& e) {
    HistoryCall c;
    c.start = localTimeText(e.time);
    c.utcOffsetMinutes = e.utcOffsetMinutes;
    c.incoming = e.incoming;
    c.controller = static_cast<int>(e.controller);
    c.bChannel = static_cast<int>(e.bChannel);
    c.own = cp1252ToUtf8(e.own);
    c.remote = cp1252ToUtf8(e.remote);
    c.name = cp1252ToUtf8(e.name);
    c.service = cp1252ToUtf8(e.service);
    c.premium = e.premium;
    // Already UTF-8 (the places of the world's numbers are no 8-bit texts).
    c.remoteE164 = e.remoteE164;
    c.place = e.place;
    c.numberType = e.numberType;
    return c;
}

}  // namespace

// Compares civil times without their offsets. From 23:59:50 to 00:00:05 on the next day is 15; a
// to before from gives a negative number.
std::int64_t secondsBetween(const std::string& from, const std::string& to) {
    const auto a = parseLocalTime(from);
    const auto b = parseLocalTime(to);
    if (!a || !b) return 0;
    return civilToEpochSeconds(b->year, b->month, b->day, b->hour, b->minute, b->second) -
           civilToEpochSeconds(a->year, a->month, a->day, a->hour, a->minute, a->second);
}

HistoryRecorder::HistoryRecorder(Sink sink) : sink_(std::move(sink)) {}

// The sink is still called here, so whatever it refers to must outlive the recorder.
HistoryRecorder::~HistoryRecorder() {
    finishWaiting(nullptr);
    finishLoggedButOpen();
}

void HistoryRecorder::finishLoggedButOpen() {
    // A monitor that ends between a call's log line (its DISCONNECT) and the release that
    // frees its record never hears the call's DISCONNECT event; the log has the call, so the
    // history keeps it too, with what is known (its end is not).
    for (RecordFacts& facts : facts_) {
        // An open call without a log line or without an event id is not handed on.
        if (!facts.logLine || !facts.eventId) continue;
        const auto found = open_.find(*facts.eventId);
        if (found == open_.end()) continue;
        HistoryCall c = std::move(found->second);
        open_.erase(found);
        c.seconds = facts.loggedSeconds;
        // An unanswered call rings until its end, which is not known here.
        if (!c.connect) c.ringSeconds.reset();
        takeFacts(c, facts);
        if (sink_) sink_(std::move(c));
        facts = RecordFacts{};
    }
}

void HistoryRecorder::callEvent(const CallEvent& e) {
    switch (e.kind) {
        case CallEventKind::Ring:
        case CallEventKind::Call:
            // An id used again replaces the call still open under it.
            open_[e.id] = callOf(e);
            startedId_ = e.id;
            break;
        case CallEventKind::Connect: {
            auto found = open_.find(e.id);
            // With no start heard, the call begins at its answer and its ring time comes out as 0.
            if (found == open_.end()) found = open_.emplace(e.id, callOf(e)).first;
            HistoryCall& c = found->second;
            c.connect = localTimeText(e.time);
            c.ringSeconds = secondsBetween(c.start, *c.connect);
            // 0 means not known and must not overwrite the channel an earlier event gave.
            if (e.bChannel != 0) c.bChannel = static_cast<int>(e.bChannel);
            break;
        }
        case CallEventKind::Alarm:
            if (auto found = open_.find(e.id); found != open_.end()) found->second.premium = true;
            break;
        case CallEventKind::Disconnect: {
            finishWaiting(nullptr);  // one whose record's change never came (none should)
            auto found = open_.find(e.id);
            HistoryCall c = found != open_.end() ? std::move(found->second) : callOf(e);
            if (found != open_.end()) open_.erase(found);
            c.end = localTimeText(e.time);
            c.seconds = e.seconds;
            c.cause = cp1252ToUtf8(e.cause);
            if (!c.connect) c.ringSeconds = secondsBetween(c.start, *c.end);
            if (c.bChannel == 0 && e.bChannel != 0) c.bChannel = static_cast<int>(e.bChannel);
            // Held back because the cause value, the clearing side and the log line are still with
            // the record.
            finished_.push_back(std::move(c));
            break;
        }
    }
}

void HistoryRecorder::callChanged(const CallChange& change) {
    if (change.index < 0 || change.index >= kCallRecords || change.after == nullptr) return;
    RecordFacts& facts = facts_[static_cast<std::size_t>(change.index)];
    // A record is used for one call after another; without this reset the next call would inherit
    // the last one's facts.
    if (!inUse(change.before) && inUse(change.after)) facts = RecordFacts{};
    // The RING or CALL told inside this change (the model heard it first) is this record's call.
    if (startedId_) facts.eventId = std::exchange(startedId_, std::nullopt);
    // When the change frees the record, the service is read from its state before.
    const CallRecord& known = inUse(change.after) || change.before == nullptr ? *change.after : *change.before;
    if (known.service != 0) facts.serviceCode = known.service;
    const bool clearing = change.cause == CallChangeCause::Message && isClearingMessage(change.messageType);
    // The first clearing message decides the side; the other side's reply to it changes nothing.
    if (clearing && facts.clearedBy.empty()) facts.clearedBy = change.fromThisSide ? "local" : "remote";
    // Looked for apart from the side, so a later clearing message can still supply a cause the
    // first one lacked.
    if (clearing && !facts.causeValue) {
        forEachDecodedElement(change.elements, [&facts](const DecodedElement& element) {
            if (facts.causeValue || element.kind() != ElementKind::Cause || !element.readable) return;
            const CauseValue cause = element.cause();
            if (!cause.present) return;
            // 0x91 becomes 0x11, which is 17, the value resultOf knows as busy.
            facts.causeValue = cause.value & kCauseNumberMask;
            facts.causeLocation = cause.location & kLocationMask;
        });
    }
    // Charges are taken from every message, and unlike the cause a later value replaces an earlier
    // one.
    forEachDecodedElement(change.elements, [&facts](const DecodedElement& element) {
        if (element.kind() != ElementKind::Facility) return;
        if (const auto units = aocUnits(element.content.rest())) facts.aocUnits = units;
    });
    // The DISCONNECT told inside this change (the model heard it first) belongs to this record.
    if (!finished_.empty()) {
        finishWaiting(&facts);
        // The call is handed on, so its log line and event id must not stay behind for
        // finishLoggedButOpen.
        facts = RecordFacts{};
    }
}

void HistoryRecorder::callLogged(const LoggedCall& logged) {
    if (logged.index < 0 || logged.index >= kCallRecords) return;
    RecordFacts& facts = facts_[static_cast<std::size_t>(logged.index)];
    facts.logLine = logLineKey(logged.line);
    // Used only if the call never gets its DISCONNECT event, which otherwise brings the duration
    // itself.
    facts.loggedSeconds = logged.seconds;
}

void HistoryRecorder::takeFacts(HistoryCall& c, const RecordFacts& facts) {
    c.serviceCode = facts.serviceCode;
    c.causeValue = facts.causeValue;
    c.causeLocation = facts.causeLocation;
    c.aocUnits = facts.aocUnits;
    c.clearedBy = facts.clearedBy;
    c.logLine = facts.logLine;
    c.inLog = facts.logLine.has_value();
}

// With null facts the calls go out with the fields of takeFacts still at their defaults.
void HistoryRecorder::finishWaiting(const RecordFacts* facts) {
    for (HistoryCall& c : finished_) {
        if (facts != nullptr) takeFacts(c, *facts);
        if (sink_) sink_(std::move(c));
    }
    finished_.clear();
}

}  // namespace linovex::history
