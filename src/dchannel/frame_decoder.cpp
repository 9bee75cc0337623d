#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "dchannel/byte_reader.h"
#include "dchannel/code_text.h"
#include "dchannel/elements.h"
#include "dchannel/engine.h"
#include "dchannel/q931.h"

namespace linovex {

namespace {

// Q.931 4.4 message types by the names the trace gives them (17 characters each).
constexpr std::array<CodeText, 29> kMessageNames = {{
    {0x01, "ALERTING         "},
    {0x02, "CALL_PROCEEDING  "},
    {0x03, "PROGRESS         "},
    {0x05, "SETUP            "},
    {0x07, "CONNECT          "},
    {0x0D, "SETUP_ACK        "},
    {0x0F, "CONNECT_ACK      "},
    {0x20, "USER_INFO        "},
    {0x21, "SUSPEND_REJECT   "},
    {0x22, "RESUME_REJECT    "},
    {0x24, "HOLD             "},
    {0x25, "SUSPEND          "},
    {0x26, "RESUME           "},
    {0x28, "HOLD_ACK         "},
    {0x2D, "SUSPEND_ACK      "},
    {0x2E, "RESUME_ACK       "},
    {0x31, "RETRIEVE         "},
    {0x33, "RETRIEVE_ACK     "},
    {0x45, "DISCONNECT       "},
    {0x46, "RESTART          "},
    {0x4D, "RELEASE          "},
    {0x4E, "RESTART_ACK      "},
    {0x5A, "RELEASE_COMPLETE "},
    {0x62, "FACILITY         "},
    {0x6E, "NOTIFY           "},
    {0x75, "STATUS_ENQUIRY   "},
    {0x79, "CONGESTIONCONTROL"},
    {0x7B, "INFORMATION      "},
    {0x7D, "STATUS           "},
}};
static_assert(tableIsWellFormed(kMessageNames), "message names: types rising, names not empty");

constexpr std::size_t kMessageNameLength = 17;
constexpr bool allNamesPadded() {
    for (const CodeText& row : kMessageNames) {
        if (std::string_view(row.text).size() != kMessageNameLength) return false;
    }
    return true;
}
static_assert(allNamesPadded(), "message names are padded to 17 characters");

// LAPD (Q.921) frame layout.
constexpr std::size_t kMinFrameOctets = 3;
constexpr std::size_t kTeiOctet = 1;
constexpr std::size_t kControlOctet = 2;
constexpr std::size_t kDiscriminatorOctet = 3;
constexpr std::size_t kUiMessageOctet = 4;
constexpr std::size_t kIMessageOctet = 5;
constexpr std::uint8_t kNotIFrameBit = 0x01;
constexpr std::uint8_t kPollFinalBit = 0x10;
constexpr std::uint8_t kControlRR = 0x01;
constexpr std::uint8_t kControlUI = 0x03;
constexpr std::uint8_t kQ931Discriminator = 0x08;
constexpr const char* kLabelUI = "UI   ";
constexpr const char* kLabelI = "I    ";

// Q.931 4.3 call reference.
constexpr std::uint8_t kMaxCallRefLength = 2;
constexpr std::uint8_t kCallRefValueMask = 0x7F;
constexpr std::uint8_t kCallRefFlag = 0x80;

// One message on its way through the apply functions. index starts as the answer of FindCall,
// kNoCall when there is none, and may be replaced by the record taken. elements is a view into the
// caller's frame buffer, so a Message is good only during the decoding call.
struct Message {
    DChannelEngine& e;
    std::uint32_t controller;
    std::uint8_t tei;
    std::uint32_t callRef;
    int index;
    std::span<const std::uint8_t> elements;
    bool fromOriginator;  // the call reference flag is clear: sent by the side that placed the call
};

std::uint32_t now(const Message& m) { return m.e.clock().tickCount(); }

void takeElements(const Message& m) { m.e.TakeCallElements(m.index, m.elements.data(), m.elements.size()); }

// takeRecord: the found call, else a free record, else the controller's first record after
// freeing all ten.
int takeRecord(const Message& m) {
    if (m.index != kNoCall) return m.index;
    CallTable& table = m.e.calls;
    const int free = table.FindFreeCall(m.controller);
    // Listeners learn of the freed records from the message's own changes.
    return free != kNoCall ? free : table.ClearControllerCalls(m.controller);
}

// Returns false when the message is dropped before its element lines.
bool applySetup(Message& m) {
    CallTable& table = m.e.calls;
    if (m.index == kNoCall) m.index = table.FindFreeCall(m.controller);
    if (m.index == kNoCall) return false;
    CallRecord& r = table.record(m.index);
    r.startAfresh();
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    if (m.tei == kGroupTei) {
        r.incoming = 1;
        m.e.playEventSound("klingeln.wav");
        r.stateTick = now(m);
        r.timeout = kIncomingSetupTimeout;
    } else {
        r.incoming = 0;
        r.stateTick = now(m);
        r.timeout = kOutgoingTimeout;
    }
    r.state = CallState::SetUp;
    r.startTime = m.e.clock().localTime();
    r.timeValid = 1;
    takeElements(m);
    m.e.BuildCallText(m.index, true);
    m.e.showStatusLine(m.e.StatusText);
    return true;
}

void applySetupAck(Message& m) {
    const bool found = m.index != kNoCall;
    m.index = takeRecord(m);
    CallRecord& r = m.e.calls.record(m.index);
    if (!found) {
        r.startAfresh();
        r.incoming = 0;
    }
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.stateTick = now(m);
    r.timeout = kOutgoingTimeout;
    r.state = CallState::Outgoing;
    takeElements(m);
    m.e.playEventSound("ruf.wav");
}

void applyCallProceeding(Message& m) {
    m.index = takeRecord(m);
    CallRecord& r = m.e.calls.record(m.index);
    if (r.callRef != m.callRef) {
        r.callRef = static_cast<std::uint16_t>(m.callRef);
        r.incoming = 0;
        r.state = CallState::Outgoing;
    }
    r.stateTick = now(m);
    r.timeout = kOutgoingTimeout;
    takeElements(m);
    m.e.playEventSound("ruf.wav");
}

void applyConnect(Message& m) {
    m.index = takeRecord(m);
    CallRecord& r = m.e.calls.record(m.index);
    // connectTick 0 means "not connected": a connection at tick 0 (the start of a replay,
    // the wrap of the tick count) is noted one millisecond earlier, at the tick before the wrap.
    const std::uint32_t tick = now(m);
    r.connectTick = tick != 0 ? tick : tick - 1;
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.timeout = 0;
    r.state = CallState::Connected;
    r.bActive = 1;
    r.startTime = m.e.clock().localTime();
    r.timeValid = 1;
    takeElements(m);
    m.e.playEventSound("connect.wav");
    m.e.BuildCallText(m.index, false);
    m.e.showStatusLine(m.e.StatusText);
}

bool applySuspendAck(const Message& m) {
    if (m.index == kNoCall) return false;
    CallRecord& r = m.e.calls.record(m.index);
    r.state = CallState::Connected;
    r.bActive = 0;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.timeout = kParkedTimeout;
    r.stateTick = now(m);
    takeElements(m);
    m.e.playEventSound("klingeln.wav");
    return true;
}

void applyResumeAck(Message& m) {
    if (m.index == kNoCall) m.index = m.e.calls.FindWaitingCall(m.controller);
    m.index = takeRecord(m);
    CallRecord& r = m.e.calls.record(m.index);
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.state = CallState::Connected;
    r.bActive = 1;
    r.timeout = 0;
    takeElements(m);
    m.e.playEventSound("connect.wav");
}

void applyDisconnect(const Message& m) {
    if (m.index == kNoCall) return;
    CallRecord& r = m.e.calls.record(m.index);
    // A DISCONNECT with another TEI than the record's does not end the call; it only adds its
    // cause text.
    if (r.tei == m.tei) {
        // Set before WriteCallLog, so that the record already tells which side cleared when it is
        // logged.
        if (m.e.FrameDirectionFlag == 1) r.localClear = 1;
        // applyRelease makes the same test, so a record marked as logged gets no second line from
        // either message.
        if (r.logged == 0) m.e.WriteCallLog(m.index);
        r.bActive = 0;
        r.stateTick = now(m);
        // The record is kept for now, so that the RELEASE that normally follows still finds its
        // call.
        r.timeout = kDisconnectTimeout;
    }
    m.e.AppendCauseText(m.index, m.elements.data(), m.elements.size());
}

// withCause is false for RELEASE_COMPLETE, which ends the call without adding cause text.
void applyRelease(const Message& m, bool withCause) {
    if (m.index == kNoCall) return;
    CallTable& table = m.e.calls;
    CallRecord& r = table.record(m.index);
    // A record that still has the group TEI from its SETUP has not been tied to one terminal, so a
    // release with any TEI ends it.
    if (r.tei != m.tei && r.tei != kGroupTei) return;
    if (r.logged == 0) m.e.WriteCallLog(m.index);
    if (withCause) m.e.AppendCauseText(m.index, m.elements.data(), m.elements.size());
    if (r.bChannel != kNoChannel) table.FreeRingingCalls(m.controller, r.bChannel);
    // Freed last, because the log, the cause text and the channel test above still need the
    // record's contents.
    table.FreeCall(m.index);
}

// applyInformation: a terminal that dials digit by digit (overlap sending) sends the digits
// of the called number in INFORMATION messages after a SETUP without them. They are added to
// the outgoing call's number, so that the status line, the log and the premium-rate check
// see the number dialled; the alarm is raised once per call.
void applyInformation(const Message& m) {
    if (m.index == kNoCall || !m.fromOriginator) return;
    CallRecord& r = m.e.calls.record(m.index);
    if (r.incoming != 0 || (r.state != CallState::SetUp && r.state != CallState::Outgoing)) return;
    const std::size_t before = std::strlen(r.calledNumber);
    forEachDecodedElement(m.elements, [&r](const DecodedElement& e) {
        if (e.id != ie::CalledPartyNumber || !e.readable) return;
        const std::size_t used = std::strlen(r.calledNumber);
        e.number().text(e.content, r.calledNumber + used, sizeof r.calledNumber - used);
    });
    if (std::strlen(r.calledNumber) == before) return;
    if (r.premiumRaised != 0 && m.e.PremiumAlarm != 0) {
        // The pending alarm of this call shows the number as it grows.
        m.e.PremiumNumber.assign(r.calledNumber, std::min(std::strlen(r.calledNumber), kPremiumTextLength));
    }
    m.e.BuildCallText(m.index, r.premiumRaised == 0);
    m.e.showStatusLine(m.e.StatusText);
}

// applyMessage: the effect of the message on the call table; false when it is dropped
// before its element lines.
[[gnu::always_inline]] inline bool applyMessage(std::uint8_t type, Message& m) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::Setup: return applySetup(m);
        case MessageType::SetupAck: applySetupAck(m); return true;
        case MessageType::CallProceeding: applyCallProceeding(m); return true;
        case MessageType::Connect:
        case MessageType::ConnectAck: applyConnect(m); return true;
        case MessageType::SuspendAck: return applySuspendAck(m);
        case MessageType::ResumeAck: applyResumeAck(m); return true;
        case MessageType::Disconnect: applyDisconnect(m); return true;
        case MessageType::Release: applyRelease(m, true); return true;
        case MessageType::ReleaseComplete: applyRelease(m, false); return true;
        case MessageType::Information: applyInformation(m); return true;
        // Other types, such as ALERTING or STATUS, change no record, but true lets their elements
        // be traced.
        default: return true;
    }
}

bool validController(std::uint32_t controller) { return controller >= 1 && controller <= kControllers; }

// applyWatched: applyMessage for listeners of call changes, who see each record the message
// changed as it was before and as it is after it.
[[gnu::noinline]] bool applyWatched(std::uint8_t type, Message& m) {
    DChannelEngine& e = m.e;
    const int first = firstCallIndex(m.controller);
    // Saved now, because applyMessage may put another record into m.index, while
    // publishCallChanges needs the call the message arrived for.
    const int found = m.index;
    std::array<CallRecord, kCallsPerController> before;
    // All of the controller's records are copied, since one message can touch several: a RELEASE
    // may free other calls on its channel, and takeRecord may clear the whole controller.
    for (int i = 0; i < kCallsPerController; ++i) before[static_cast<std::size_t>(i)] = e.calls.record(first + i);
    const bool applied = applyMessage(type, m);
    e.publishCallChanges(m.controller, type, m.elements, first, before, found);
    return applied;
}

}  // namespace

const char* messageName(std::uint8_t type) {
    if (const char* name = findCodeText(kMessageNames, type)) return name;
    // Shared by all unknown types: the next one overwrites the text, so a caller must use it
    // before asking again. Type 0x55 gives "Q931(55)" and nine blanks, 17 characters like the
    // names in the table.
    static char unnamed[24];
    std::snprintf(unnamed, sizeof unnamed, "Q931(%02X)         ", type);
    return unnamed;
}

// Returns 0 on every path; DecodeDChannelFrame does not look at the result.
int DChannelEngine::DecodeQ931Message(std::uint32_t controller, std::uint8_t tei, const std::uint8_t* message,
                                      std::size_t length) {
    if (message == nullptr || !validController(controller)) return 0;
    ByteReader reader(std::span<const std::uint8_t>(message, length));
    std::uint8_t callRefLength = 0;
    // Length 0 is accepted: the loop then reads nothing, and the message has reference 0 with the
    // flag clear.
    if (!reader.readU8(callRefLength) || callRefLength > kMaxCallRefLength) return 0;
    std::uint8_t callRefOctet = 0;
    for (std::uint8_t i = 0; i < callRefLength; ++i) {
        if (!reader.readU8(callRefOctet)) return 0;
    }
    std::uint8_t type = 0;
    if (!reader.readU8(type)) return 0;
    // The flag is split from the value so that both directions find the same call: 0x05 and 0x85
    // both give reference 5, the first from the side that placed the call, the second from the
    // other.
    Message m{*this,         controller, tei, static_cast<std::uint32_t>(callRefOctet & kCallRefValueMask), kNoCall,
              reader.rest(), (callRefOctet & kCallRefFlag) == 0};
    m.index = calls.FindCall(controller, m.callRef, tei);
    // Traced before the message is applied, so a dropped message still leaves its header in the
    // trace.
    TraceMessageHeader(controller, tei, m.callRef, messageName(type));
    const bool applied =
        events_.wants(kCallChangeEvents) ? applyWatched(type, m) : applyMessage(type, m);
    if (!applied) return 0;
    TraceElements(controller, m.elements.data(), m.elements.size());
    return 0;
}

void DChannelEngine::publishCallChanges(std::uint32_t controller, std::uint8_t type,
                                        std::span<const std::uint8_t> elements, int first,
                                        const std::array<CallRecord, kCallsPerController>& before, int found) {
    const bool clearing = isClearingMessage(type);
    for (int i = 0; i < kCallsPerController; ++i) {
        const CallRecord& was = before[static_cast<std::size_t>(i)];
        const CallRecord& is = calls.record(first + i);
        const bool told = clearing && first + i == found;
        if (!told && was == is) continue;
        CallChange change;
        change.cause = CallChangeCause::Message;
        change.controller = controller;
        change.index = first + i;
        change.messageType = type;
        change.fromThisSide = FrameDirectionFlag == 1;
        change.elements = elements;
        change.before = &was;
        change.after = &is;
        events_.callChanged(change);
    }
}

// Returns 1 when the frame's message was handed to DecodeQ931Message, even if it was dropped
// there, and 0 for frames passed over. The frame must be writable, as a control octet may be
// changed in place.
int DChannelEngine::DecodeDChannelFrame(std::uint32_t controller, std::uint8_t* frame, int length) {
    if (frame == nullptr || length < static_cast<int>(kMinFrameOctets)) return 0;
    // Only controllers 1 to 8 have call records; a frame naming another is not looked at.
    if (!validController(controller)) return 0;
    const std::span<std::uint8_t> octets(frame, static_cast<std::size_t>(length));
    // Set before the frame type is known, so supervisory frames and those passed over below count
    // as well.
    LastFrameTime = clock_->secondsSince1970();
    const std::uint8_t tei = octets[kTeiOctet];
    if ((octets[kControlOctet] & kNotIFrameBit) != 0) {
        // Lets one comparison serve both forms: 0x13 becomes 0x03, which is UI. The trace shows
        // the octet without the bit too.
        octets[kControlOctet] = static_cast<std::uint8_t>(octets[kControlOctet] & ~kPollFinalBit);
        const std::uint8_t control = octets[kControlOctet];
        // RR frames only note the time; they are neither traced nor reported as a row change.
        if (control == kControlRR) {
            LastRRTime = clock_->secondsSince1970();
            return 0;
        }
        // The size is tested before the discriminator is read, because a frame of three octets
        // passes the check at the top.
        if (control != kControlUI || octets.size() <= kDiscriminatorOctet ||
            octets[kDiscriminatorOctet] != kQ931Discriminator) {
            return 0;
        }
        TraceWrite(controller, octets.data(), length, true, 0, kLabelUI);
        const auto message = octets.subspan(kUiMessageOctet);
        DecodeQ931Message(controller, tei, message.data(), message.size());
        return 1;
    }
    TraceWrite(controller, octets.data(), length, true, 0, kLabelI);
    // A frame of five octets or fewer gets an empty message, since subspan must not start beyond
    // the end.
    const auto message = octets.size() > kIMessageOctet ? octets.subspan(kIMessageOctet) : std::span<std::uint8_t>();
    DecodeQ931Message(controller, tei, message.data(), message.size());
    return 1;
}

int DChannelEngine::receiveFrame(std::uint32_t controller, FrameDirection direction,
                                 std::span<const std::uint8_t> octets) {
    // No D-channel frame is longer than a LAPD frame of 260 octets of information plus its
    // header; what a driver hands over beyond that is cut.
    constexpr std::size_t kMaxFrame = 512;
    if (direction) SetTraceDirection(*direction);
    const std::size_t length = std::min(octets.size(), kMaxFrame);
    if (events_.wants(kFrameEvents)) {
        FrameEvent event;
        event.controller = controller;
        event.direction = direction;
        event.directionByte = direction.value_or(kDirectionUnknown);
        event.time = clock_->localTime();
        event.microseconds = microsecondsSince1970(*clock_);
        event.secondsSince1970 = event.microseconds / 1000000;
        event.tick = clock_->tickCount();
        event.octets = octets.first(length);
        events_.frameSeen(event);
    }
    // Not cleared first: only the length octets copied in are ever read.
    std::array<std::uint8_t, kMaxFrame> copy;
    if (length > 0) std::memcpy(copy.data(), octets.data(), length);
    const int decoded = DecodeDChannelFrame(controller, copy.data(), static_cast<int>(length));
    if (decoded != 0) events_.rowsChanged(controller);
    return decoded;
}

}  // namespace linovex
