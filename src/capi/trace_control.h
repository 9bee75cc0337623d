#pragma once
// D-channel trace control: the manufacturer requests that switch a controller's trace on
// and off, and the manufacturer indications that carry one LAPD frame each, in the two
// forms drivers offer (the AVM form and the Berkom form).
#include <cstdint>
#include <optional>
#include <span>

#include "capi/capi_events.h"
#include "capi/capi_message.h"

namespace linovex::capi {

// Manufacturer ids; on the wire 41 56 4D 21 ("AVM!") and 20 53 43 42.
inline constexpr std::uint32_t kManuIdAvm = 0x214D5641;
inline constexpr std::uint32_t kManuIdBerkom = 0x42435320;
inline constexpr std::uint32_t kAvmTraceClass = 0;
inline constexpr std::uint32_t kAvmTraceFunction = 1;

// The form of the trace messages, chosen once per registration (BerkomTrace 0 or 1).
enum class TraceVariant { Avm, Berkom };

// OutgoingMessage: a record to put, and whether Class and Function stay in it.
struct OutgoingMessage {
    CapiMessage record;
    bool keepClassFunction = true;
};

// traceRequest: the MANUFACTURER_REQ (message number 0, address = controller) that
// switches the trace of controller on or off in the given form.
OutgoingMessage traceRequest(TraceVariant variant, bool on, std::uint32_t controller, std::uint16_t applId);

// handleTraceIndication: the handling of one MANUFACTURER_IND. AVM id: the frame of the
// manufacturer data is decoded with its direction byte; Berkom id: the frame is read from
// the message bytes at offset 19 and decoded without one. Frame lengths are cut to the bytes present (a length byte below 2 gives an
// empty frame). Returns the Berkom form's MANUFACTURER_RESP, which is due whatever the
// engine did; nothing for the AVM form and for any other id.
std::optional<OutgoingMessage> handleTraceIndication(const CapiMessage& indication,
                                                     std::span<const std::uint8_t> message,
                                                     std::uint16_t applId, CapiEvents& events);

}  // namespace linovex::capi
