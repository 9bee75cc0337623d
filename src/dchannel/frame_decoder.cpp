#include "dchannel/frame_decoder.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "dchannel/byte_reader.h"
#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/code_text.h"
#include "dchannel/element_trace.h"
#include "dchannel/monitor_services.h"
#include "dchannel/q931.h"
#include "dchannel/trace_writer.h"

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

struct Message {
    std::uint32_t controller;
    std::uint8_t tei;
    std::uint32_t callRef;
    int index;
    std::span<const std::uint8_t> elements;
};

std::uint32_t now() { return currentClock().tickCount(); }

void takeElements(const Message& m) {
    callTable().TakeCallElements(m.index, m.elements.data(), m.elements.size());
}

// takeRecord: the found call, else a free record, else the controller's first record after
// freeing all ten.
int takeRecord(const Message& m) {
    if (m.index != kNoCall) return m.index;
    CallTable& table = callTable();
    const int free = table.FindFreeCall(m.controller);
    return free != kNoCall ? free : table.ClearControllerCalls(m.controller);
}

// Returns false when the message is dropped before its element lines.
bool applySetup(Message& m) {
    CallTable& table = callTable();
    if (m.index == kNoCall) m.index = table.FindFreeCall(m.controller);
    if (m.index == kNoCall) return false;
    CallRecord& r = table.record(m.index);
    r.calledNumber[0] = '\0';
    r.callingNumber[0] = '\0';
    r.connectTick = 0;
    r.logged = 0;
    r.bChannel = kNoChannel;
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    if (m.tei == kGroupTei) {
        r.incoming = 1;
        playEventSound("klingeln.wav");
        r.stateTick = now();
        r.timeout = kIncomingSetupTimeout;
    } else {
        r.incoming = 0;
        r.stateTick = now();
        r.timeout = kOutgoingTimeout;
    }
    r.state = kStateSetUp;
    r.startTime = currentClock().localTime();
    r.timeValid = 1;
    takeElements(m);
    BuildCallText(m.index, true);
    showStatusLine(StatusText);
    return true;
}

void applySetupAck(Message& m) {
    const bool found = m.index != kNoCall;
    m.index = takeRecord(m);
    CallRecord& r = callTable().record(m.index);
    if (!found) {
        r.calledNumber[0] = '\0';
        r.callingNumber[0] = '\0';
        r.bChannel = kNoChannel;
        r.connectTick = 0;
        r.logged = 0;
        r.incoming = 0;
    }
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.stateTick = now();
    r.timeout = kOutgoingTimeout;
    r.state = kStateOutgoing;
    takeElements(m);
    playEventSound("ruf.wav");
}

void applyCallProceeding(Message& m) {
    m.index = takeRecord(m);
    CallRecord& r = callTable().record(m.index);
    if (r.callRef != m.callRef) {
        r.callRef = static_cast<std::uint16_t>(m.callRef);
        r.incoming = 0;
        r.state = kStateOutgoing;
    }
    r.stateTick = now();
    r.timeout = kOutgoingTimeout;
    takeElements(m);
    playEventSound("ruf.wav");
}

void applyConnect(Message& m) {
    m.index = takeRecord(m);
    CallRecord& r = callTable().record(m.index);
    r.connectTick = now();
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.timeout = 0;
    r.state = kStateConnected;
    r.bActive = 1;
    r.startTime = currentClock().localTime();
    r.timeValid = 1;
    takeElements(m);
    playEventSound("connect.wav");
    BuildCallText(m.index, false);
    showStatusLine(StatusText);
}

bool applySuspendAck(const Message& m) {
    if (m.index == kNoCall) return false;
    CallRecord& r = callTable().record(m.index);
    r.state = kStateConnected;
    r.bActive = 0;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.timeout = kParkedTimeout;
    r.stateTick = now();
    takeElements(m);
    playEventSound("klingeln.wav");
    return true;
}

void applyResumeAck(Message& m) {
    if (m.index == kNoCall) m.index = callTable().FindWaitingCall(m.controller);
    m.index = takeRecord(m);
    CallRecord& r = callTable().record(m.index);
    r.tei = m.tei;
    r.callRef = static_cast<std::uint16_t>(m.callRef);
    r.state = kStateConnected;
    r.bActive = 1;
    r.timeout = 0;
    takeElements(m);
    playEventSound("connect.wav");
}

void applyDisconnect(const Message& m) {
    if (m.index == kNoCall) return;
    CallRecord& r = callTable().record(m.index);
    if (r.tei == m.tei) {
        if (FrameDirectionFlag == 1) r.localClear = 1;
        if (r.logged == 0) WriteCallLog(m.index);
        r.bActive = 0;
        r.stateTick = now();
        r.timeout = kDisconnectTimeout;
    }
    AppendCauseText(m.index, m.elements.data(), m.elements.size());
}

void applyRelease(const Message& m, bool withCause) {
    if (m.index == kNoCall) return;
    CallTable& table = callTable();
    CallRecord& r = table.record(m.index);
    if (r.tei != m.tei && r.tei != kGroupTei) return;
    if (r.logged == 0) WriteCallLog(m.index);
    if (withCause) AppendCauseText(m.index, m.elements.data(), m.elements.size());
    if (r.bChannel != kNoChannel) table.FreeRingingCalls(m.controller, r.bChannel);
    table.FreeCall(m.index);
}

// applyMessage: the effect of the message on the call table; false when it is dropped
// before its element lines.
bool applyMessage(std::uint8_t type, Message& m) {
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
        default: return true;
    }
}

bool validController(std::uint32_t controller) { return controller >= 1 && controller <= kControllers; }

}  // namespace

const char* messageName(std::uint8_t type) {
    if (const char* name = findCodeText(kMessageNames, type)) return name;
    static char unnamed[24];
    std::snprintf(unnamed, sizeof unnamed, "Q931(%02X)         ", type);
    return unnamed;
}

int DecodeQ931Message(std::uint32_t controller, std::uint8_t tei, const std::uint8_t* message, std::size_t length) {
    if (message == nullptr || !validController(controller)) return 0;
    ByteReader reader(std::span<const std::uint8_t>(message, length));
    std::uint8_t callRefLength = 0;
    if (!reader.readU8(callRefLength) || callRefLength > kMaxCallRefLength) return 0;
    std::uint8_t callRefOctet = 0;
    for (std::uint8_t i = 0; i < callRefLength; ++i) {
        if (!reader.readU8(callRefOctet)) return 0;
    }
    std::uint8_t type = 0;
    if (!reader.readU8(type)) return 0;
    Message m{controller, tei, static_cast<std::uint32_t>(callRefOctet & kCallRefValueMask), kNoCall, reader.rest()};
    m.index = callTable().FindCall(controller, m.callRef, tei);
    TraceMessageHeader(controller, tei, m.callRef, messageName(type));
    if (!applyMessage(type, m)) return 0;
    TraceElements(controller, m.elements.data(), m.elements.size());
    return 0;
}

int DecodeDChannelFrame(std::uint32_t controller, std::uint8_t* frame, int length) {
    if (frame == nullptr || length < static_cast<int>(kMinFrameOctets)) return 0;
    // Only controllers 1 to 8 have call records; a frame naming another is not looked at.
    if (!validController(controller)) return 0;
    const std::span<std::uint8_t> octets(frame, static_cast<std::size_t>(length));
    Clock& clock = currentClock();
    LastFrameTime = clock.secondsSince1970();
    const std::uint8_t tei = octets[kTeiOctet];
    if ((octets[kControlOctet] & kNotIFrameBit) != 0) {
        octets[kControlOctet] = static_cast<std::uint8_t>(octets[kControlOctet] & ~kPollFinalBit);
        const std::uint8_t control = octets[kControlOctet];
        if (control == kControlRR) {
            LastRRTime = clock.secondsSince1970();
            return 0;
        }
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
    const auto message = octets.size() > kIMessageOctet ? octets.subspan(kIMessageOctet) : std::span<std::uint8_t>();
    DecodeQ931Message(controller, tei, message.data(), message.size());
    return 1;
}

}  // namespace linovex
