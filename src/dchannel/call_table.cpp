#include "dchannel/call_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "dchannel/elements.h"
#include "dchannel/engine.h"
#include "dchannel/q931.h"

namespace linovex {

namespace {

// CIP values of CAPI 2.0 for the values of the bearer capability and the HLC.
struct ServiceRow {
    std::uint8_t code;
    std::uint8_t cip;
};

// Q.931 4.5.5 information transfer capability.
constexpr std::array<ServiceRow, 5> kBearerServices = {{
    {0x00, 1},   // speech
    {0x08, 2},   // unrestricted digital information
    {0x10, 4},   // 3.1 kHz audio
    {0x11, 5},   // 7 kHz audio
    {0x18, 27},  // video
}};

// Q.931 4.5.17 high layer characteristics identification.
constexpr std::array<ServiceRow, 4> kHlcServices = {{
    {0x01, 16},  // telephony
    {0x04, 17},  // group 2/3 facsimile
    {0x21, 18},  // group 4 facsimile class 1
    {0x24, 19},  // teletex basic and mixed mode, group 4 facsimile classes II and III
}};

// serviceFor: the CIP value of code in table, or 0 when the table has no row for it.
template <std::size_t N>
std::uint8_t serviceFor(const std::array<ServiceRow, N>& table, std::uint8_t code) {
    for (const ServiceRow& row : table) {
        if (row.code == code) return row.cip;
    }
    // 0 can stand for "no row" because both tables hold nonzero CIP values.
    return 0;
}

constexpr int kClockWindowLow = 5;    // minutes near the full hour are left alone
constexpr int kClockWindowHigh = 55;

// Both bounds are exclusive, so minutes 6 to 54 pass. AdjustPcClock replaces the minute but keeps
// the PC's hour, which would give a time an hour off if network and PC stood on different sides of
// a full hour.
bool insideClockWindow(int minute) { return minute > kClockWindowLow && minute < kClockWindowHigh; }

// storeNumber: a number element's text into its field of the record; a redirection number
// that is empty keeps the one there.
void storeNumber(CallRecord& r, const DecodedElement& e) {
    const NumberValue number = e.number();
    char text[kNumberTextSize];
    const std::size_t length = number.text(e.content, text, sizeof text);
    char* target = nullptr;
    switch (number.role) {
        case NumberRole::Called: target = r.calledNumber; break;
        case NumberRole::Calling: target = r.callingNumber; break;
        case NumberRole::Redirect:
            if (length == 0) return;
            target = r.redirNumber;
            break;
        case NumberRole::None: return;
    }
    // Copies the whole buffer, terminator included; it fits because the three number fields have
    // the same size as text.
    std::copy(std::begin(text), std::end(text), target);
}

bool validController(std::uint32_t controller) { return controller >= 1 && controller <= kControllers; }

}  // namespace

int firstCallIndex(std::uint32_t controller) {
    // Rejecting 0 first keeps the unsigned subtraction from wrapping. Controller 3 gives (3 - 1) *
    // 10 = 20, so its calls are records 20 to 29.
    return validController(controller) ? static_cast<int>(controller - 1) * kCallsPerController : kNoCall;
}

int CallTable::FindCall(std::uint32_t controller, std::uint32_t callRef, std::uint8_t tei) const {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return kNoCall;
    for (int i = first; i < first + kCallsPerController; ++i) {
        const CallRecord& r = record(i);
        if (r.state != CallState::Free && r.callRef == callRef && (r.tei == tei || r.tei == kGroupTei)) return i;
    }
    return kNoCall;
}

int CallTable::FindFreeCall(std::uint32_t controller) const {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return kNoCall;
    for (int i = first; i < first + kCallsPerController; ++i) {
        if (record(i).state == CallState::Free) return i;
    }
    return kNoCall;
}

int CallTable::FindWaitingCall(std::uint32_t controller) const {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return kNoCall;
    for (int i = first; i < first + kCallsPerController; ++i) {
        if (record(i).state == CallState::Connected && record(i).bActive == 0) return i;
    }
    return kNoCall;
}

int CallTable::FindCallByState(int firstIndex, CallState state, std::uint32_t channel) const {
    if (firstIndex < 0) return kNoCall;
    for (int i = firstIndex; i < firstIndex + kCallsPerController && i < kCallRecords; ++i) {
        if (record(i).state == state && record(i).bChannel == channel) return i;
    }
    return kNoCall;
}

int CallTable::ClearControllerCalls(std::uint32_t controller) {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return kNoCall;
    for (int i = first; i < first + kCallsPerController; ++i) FreeCall(i);
    return first;
}

void CallTable::FreeCall(int index) {
    if (index < 0 || index >= kCallRecords) return;
    CallRecord& r = record(index);
    r.startAfresh();
    r.state = CallState::Free;
    r.timeout = 0;
    r.localClear = 0;
    r.redirNumber[0] = '\0';
    r.hlc = 0;
    r.bearer = kNoBearer;
    r.service = 0;
    r.timeValid = 0;
}

void CallTable::FreeRingingCalls(std::uint32_t controller, std::uint32_t channel) {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return;
    for (int i = first; i < first + kCallsPerController; ++i) {
        const CallRecord& r = record(i);
        if (r.bChannel == channel && r.state == CallState::SetUp && r.tei == kGroupTei) FreeCall(i);
    }
}

void DChannelEngine::TakeCallElements(int index, const std::uint8_t* elements, std::size_t length) {
    if (index < 0 || index >= kCallRecords || elements == nullptr) return;
    CallRecord& r = calls.record(index);
    forEachDecodedElement(std::span<const std::uint8_t>(elements, length), [this, &r](const DecodedElement& e) {
        // An unreadable element leaves the field as earlier messages set it.
        if (!e.readable) return;
        switch (e.kind()) {
            case ElementKind::Bearer: r.bearer = e.code(); break;
            case ElementKind::Channel: r.bChannel = e.code(); break;
            case ElementKind::HighLayer: r.hlc = e.code(); break;
            case ElementKind::Number: storeNumber(r, e); break;
            case ElementKind::DateTime:
                if (ClockOption != 0) {
                    const DateTimeValue t = e.dateTime();
                    if (t.exact) AdjustPcClock(t.minute);
                }
                break;
            default: break;
        }
    });
    // Runs after the loop because the result depends on bearer and hlc together, whichever of them
    // the message carried and in whatever order.
    calls.SetCallService(index);
}

void CallTable::SetCallService(int index) {
    if (index < 0 || index >= kCallRecords) return;
    CallRecord& r = record(index);
    if (const std::uint8_t cip = serviceFor(kBearerServices, r.bearer); cip != 0) r.service = cip;
    // Being second lets the more specific value win: bearer 0x10 sets 4, then hlc 0x01 replaces it
    // with 16.
    if (const std::uint8_t cip = serviceFor(kHlcServices, r.hlc); cip != 0) r.service = cip;
}

int DChannelEngine::CheckCallTimeouts(int count) {
    Clock& clock = *clock_;
    const int limit = count < 0 ? 0 : (count > kControllers ? kControllers : count) * kCallsPerController;
    const bool rrSilent = clock.secondsSince1970() - kRRSilenceSeconds > LastRRTime;
    const std::uint32_t now = clock.tickCount();
    for (int i = 0; i < limit; ++i) {
        CallRecord& r = calls.record(i);
        if (r.state == CallState::Free) continue;
        const int controller = i / kCallsPerController + 1;
        // Elapsed time rather than stateTick + timeout, so that the wrap of the tick count
        // after 49.7 days neither keeps a call nor ends it early.
        const bool timedOut = r.timeout != 0 && now - r.stateTick > r.timeout;
        if (!rrSilent && !timedOut) continue;
        const CallRecord before = r;
        if (!rrSilent && r.logged == 0) WriteCallLog(i);
        calls.FreeCall(i);
        if (events_.wants(kCallChangeEvents)) {
            CallChange change;
            change.cause = rrSilent ? CallChangeCause::Cleared : CallChangeCause::TimedOut;
            change.controller = static_cast<std::uint32_t>(controller);
            change.index = i;
            change.before = &before;
            change.after = &r;
            events_.callChanged(change);
        }
        events_.rowsChanged(static_cast<std::uint32_t>(controller));
        return controller;
    }
    return 0;
}

int DChannelEngine::ClearControllerCalls(std::uint32_t controller) {
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return kNoCall;
    for (int i = first; i < first + kCallsPerController; ++i) {
        CallRecord& r = calls.record(i);
        const CallRecord before = r;
        calls.FreeCall(i);
        if (before.state != CallState::Free && events_.wants(kCallChangeEvents)) {
            CallChange change;
            change.cause = CallChangeCause::Cleared;
            change.controller = controller;
            change.index = i;
            change.before = &before;
            change.after = &r;
            events_.callChanged(change);
        }
    }
    events_.rowsChanged(controller);
    return first;
}

int CallTable::SelectChannelCalls(std::uint32_t controller, int& row1, int& row2) const {
    row1 = kNoCall;
    row2 = kNoCall;
    const int first = firstCallIndex(controller);
    if (first == kNoCall) return 0;
    const auto find = [this, first](CallState state, std::uint32_t channel) {
        return FindCallByState(first, state, channel);
    };
    const auto fill = [&](CallState state) {
        if (row1 == kNoCall) {
            row1 = find(state, kChannelB1);
            if (row1 == kNoCall) row1 = find(state, kNoChannel);
        }
        if (row2 == kNoCall) {
            row2 = find(state, kChannelB2);
            if (row2 == kNoCall) {
                const int other = find(state, kNoChannel);
                if (other != row1) row2 = other;
            }
        }
    };
    fill(CallState::Connected);
    const int connected = (row1 != kNoCall ? 1 : 0) + (row2 != kNoCall ? 1 : 0);
    fill(CallState::Outgoing);
    fill(CallState::SetUp);
    return connected;
}

void DChannelEngine::AdjustPcClock(int networkMinute) {
    if (!insideClockWindow(networkMinute)) return;
    LocalTime now = clock_->localTime();
    if (!insideClockWindow(now.minute)) return;
    if (now.minute == networkMinute) {
        ++ClockMatchCount;
        return;
    }
    constexpr int kLastSecond = 59;
    const char sign = now.minute > networkMinute ? '-' : '+';
    // Picks the second nearest to the old time, to keep the jump small: 14:20:10 becomes 14:17:59
    // for network minute 17, and 14:23:00 for minute 23.
    now.second = sign == '-' ? kLastSecond : 0;
    now.minute = networkMinute;
    now.millisecond = 0;
    ClockMatchCount = 0;
    if (clockSetter_ != nullptr) clockSetter_->setLocalTime(now);
    char text[32];
    std::snprintf(text, sizeof text, "(%c) %02d:%02d", sign, now.hour, networkMinute);
    showStatusLine(text);
}

}  // namespace linovex
