#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace linovex::testing {

using Bytes = std::vector<std::uint8_t>;

// Thin helpers over Debian's libcapi20 for the simulator tests (used inside runIsolated).

// registerApplication: capi20_register with the monitor's values (2 connections, 1 block of
// 128 bytes); returns the CAPI result and the ApplID.
unsigned registerApplication(unsigned& applId);
// waitMessage: capi20_waitformessage with a time-out; true when a message is readable.
bool waitMessage(unsigned applId, int timeoutMs);
// nextMessage: waits up to timeoutMs and fetches one message (its header length's worth of
// bytes, and extra octets behind it, e.g. a DATA_B3 block); empty when none came or the fetch failed.
Bytes nextMessage(unsigned applId, int timeoutMs, std::size_t extra = 0);
// put: capi20_put_message of a message whose length field is already set.
unsigned put(unsigned applId, Bytes message);

// message: a CAPI message with its header (length filled in) and the given parameters.
Bytes message(std::uint8_t command, std::uint8_t subcommand, std::uint16_t number, const Bytes& parameters);
// The D-channel trace switch requests of both forms, as the monitor sends them.
Bytes avmTraceRequest(std::uint32_t controller, bool on, std::uint16_t number);
Bytes berkomTraceRequest(std::uint32_t controller, bool on, std::uint16_t number);
Bytes u32le(std::uint32_t v);
// withoutApplId: the message with the ApplID field zeroed (libcapi20 writes its own there).
Bytes withoutApplId(Bytes message);
std::uint16_t messageNumber(const Bytes& message);
std::string hex(const Bytes& bytes);
// fromHex: "01 0a ff" -> bytes.
Bytes fromHex(const std::string& text);

}  // namespace linovex::testing
