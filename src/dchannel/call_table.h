#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util/clock.h"

namespace linovex {

inline constexpr int kControllers = 8;
inline constexpr int kCallsPerController = 10;
inline constexpr int kCallRecords = kControllers * kCallsPerController;
inline constexpr int kNoCall = -1;
inline constexpr std::size_t kNumberTextSize = 30;  // 29 characters and the terminator

inline constexpr std::uint8_t kGroupTei = 0xFF;     // the call is offered to all terminals
inline constexpr std::uint8_t kNoBearer = 0xFF;

// CallState: where a call record stands. The numbers are those the record always held.
enum class CallState : std::uint8_t { Free = 0, SetUp = 1, Outgoing = 2, Connected = 4 };

// B-channels of a call record.
inline constexpr std::uint32_t kNoChannel = 0;
inline constexpr std::uint32_t kChannelB1 = 1;
inline constexpr std::uint32_t kChannelB2 = 2;
inline constexpr std::uint32_t kAnyChannel = 3;

// CallRecord: what the monitor knows of one call seen on the D-channel.
struct CallRecord {
    std::uint8_t tei = 0;        // raw LAPD address octet 2 of the call's terminal; 0xFF offered to all
    std::uint16_t callRef = 0;   // call reference 0 to 127, flag removed
    CallState state = CallState::Free;
    std::uint8_t bActive = 0;    // in state 4: 1 B-channel in use, 0 waiting
    std::uint8_t incoming = 0;   // 1 when the SETUP went to all terminals
    std::uint8_t logged = 0;     // 1 once the log line is written
    std::uint8_t localClear = 0; // 1 when cleared from this adapter's side
    char calledNumber[kNumberTextSize] = {};
    char callingNumber[kNumberTextSize] = {};
    char redirNumber[kNumberTextSize] = {};
    std::uint32_t bChannel = 0;  // kNoChannel, kChannelB1, kChannelB2, kAnyChannel
    std::uint8_t bearer = 0;     // information transfer capability; 0xFF none
    std::uint8_t hlc = 0;        // high layer characteristics identification; 0 none
    std::uint8_t service = 0;    // CIP value from bearer and hlc; 0 none
    std::uint32_t stateTick = 0; // tick at which the running time-out started
    std::uint32_t timeout = 0;   // milliseconds; 0 none
    std::uint32_t connectTick = 0;  // tick of the connection; 0 not connected
    LocalTime startTime{};       // time of the SETUP, replaced by the time of the connection
    std::uint8_t timeValid = 0;  // 1 once startTime holds a time
    std::uint8_t premiumRaised = 0;  // 1 once this call raised the premium-rate alarm

    // startAfresh: forgets what a new call's SETUP (or a SETUP_ACK of an unknown call)
    // starts without: both numbers, the B-channel, the connection tick, the logged mark and
    // the premium-rate mark.
    void startAfresh() {
        calledNumber[0] = '\0';
        callingNumber[0] = '\0';
        bChannel = kNoChannel;
        connectTick = 0;
        logged = 0;
        premiumRaised = 0;
    }

    // Field by field, so that padding never reads as a change. The number fields compare
    // whole, bytes after the terminator too: they change only together with the text.
    bool operator==(const CallRecord&) const = default;
};

// numberText: a number field of a record up to its terminator, never past the field (a
// record filled by hand may lack the terminator).
inline std::string_view numberText(const char (&field)[kNumberTextSize]) {
    return {field, strnlen(field, kNumberTextSize)};
}

// ownNumber / remoteNumber: the call's own number (MSN) and the other side's: the called
// number of an incoming call is the own one, of an outgoing call the remote one. The one
// place that decides it; "" when the record has none.
inline std::string_view ownNumber(const CallRecord& call) {
    return numberText(call.incoming != 0 ? call.calledNumber : call.callingNumber);
}
inline std::string_view remoteNumber(const CallRecord& call) {
    return numberText(call.incoming != 0 ? call.callingNumber : call.calledNumber);
}

// CallTable: 10 records for each of the controllers 1 to 8; record index =
// (controller - 1) * 10 + slot. Operations of one controller look only at its records;
// every operation returns kNoCall (-1) for no record.
class CallTable {
public:
    CallTable() = default;

    CallRecord& record(int index) { return records_[static_cast<std::size_t>(index)]; }
    const CallRecord& record(int index) const { return records_[static_cast<std::size_t>(index)]; }

    // FindCall: the first busy record of the controller with callRef and either tei or the
    // group TEI; kNoCall when none, also for a controller outside 1 to 8.
    int FindCall(std::uint32_t controller, std::uint32_t callRef, std::uint8_t tei) const;
    // FindFreeCall: the controller's first free record, or kNoCall.
    int FindFreeCall(std::uint32_t controller) const;
    // FindWaitingCall: the controller's first connected record whose B-channel is not in use, or kNoCall.
    int FindWaitingCall(std::uint32_t controller) const;
    // FindCallByState: the first of the 10 records from firstIndex with that state and channel, or kNoCall.
    int FindCallByState(int firstIndex, CallState state, std::uint32_t channel) const;
    // ClearControllerCalls: frees the controller's 10 records and returns its first index;
    // kNoCall (nothing freed) for a controller outside 1 to 8.
    int ClearControllerCalls(std::uint32_t controller);
    // FreeCall: frees the record; tei, callRef, bActive, incoming, stateTick and startTime stay.
    void FreeCall(int index);
    // FreeRingingCalls: frees the controller's records offered to all terminals, still being
    // set up, on that channel.
    void FreeRingingCalls(std::uint32_t controller, std::uint32_t channel);
    // SetCallService: the CIP value from bearer, then from hlc, which wins; unknown values
    // leave service as it was.
    void SetCallService(int index);
    // SelectChannelCalls: the calls the controller's two B-channel rows show (connected
    // before outgoing before set up; own channel first); returns how many rows show a
    // connected call. Both kNoCall and 0 for a controller outside 1 to 8.
    int SelectChannelCalls(std::uint32_t controller, int& row1, int& row2) const;

    // Clears every record to its state at start (all fields zero).
    void reset() { records_ = {}; }

private:
    std::array<CallRecord, kCallRecords> records_{};
};

// firstCallIndex: the first record index of controller 1 to 8, or kNoCall.
int firstCallIndex(std::uint32_t controller);

// Time-outs of the call states, in milliseconds.
inline constexpr std::uint32_t kIncomingSetupTimeout = 15000;
inline constexpr std::uint32_t kOutgoingTimeout = 30000;
inline constexpr std::uint32_t kParkedTimeout = 180000;
inline constexpr std::uint32_t kDisconnectTimeout = 30000;
inline constexpr std::int64_t kRRSilenceSeconds = 60;

}  // namespace linovex
