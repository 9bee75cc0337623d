#pragma once
// The answers to the indications a registered CAPI application receives.
#include <cstdint>
#include <optional>
#include <span>

#include "capi/capi_events.h"
#include "capi/capi_message.h"
#include "capi/trace_control.h"

namespace linovex::capi {

// Reject value of the CONNECT_RESP: reject the call, normal call clearing.
inline constexpr std::uint16_t kRejectNormalClearing = 2;

// answerFor: the response to an indication other than MANUFACTURER_IND, carrying applId
// and the indication's message number and address: CONNECT_RESP with Reject 2 and B1, B2,
// B3 protocol 0; CONNECT_B3_RESP with Reject 0; DATA_B3_RESP with the data handle; the
// plain responses of CONNECT_ACTIVE, DISCONNECT, INFO, CONNECT_B3_ACTIVE, DISCONNECT_B3.
// Nothing for any other indication (FACILITY, RESET_B3, CONNECT_B3_T90_ACTIVE, ...).
std::optional<OutgoingMessage> answerFor(const CapiMessage& indication, std::uint16_t applId);

// HandleIndication: answers the parsed indication. A MANUFACTURER_IND goes to the trace
// handling (which answers the Berkom form) and then to the premium-rate alarm step.
// Returns the message to put, if any. message: the received bytes (the Berkom form is
// read there).
std::optional<OutgoingMessage> HandleIndication(const CapiMessage& indication,
                                                std::span<const std::uint8_t> message, std::uint16_t applId,
                                                CapiEvents& events);

}  // namespace linovex::capi
