#pragma once
// The checks and texts of starting a CAPI registration: which CAPI version and which
// drivers are accepted, the form of the trace messages, the version text shown in the
// status bar, the controller count and the text of a refused registration.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "capi/trace_control.h"

namespace linovex::capi {

// The controller count is capped here: the call table and the rows serve controllers 1 to 8.
inline constexpr int kMaxControllers = 8;
// CapiStatusText is a 100-character buffer: at most 99 characters of text.
inline constexpr std::size_t kStatusTextCapacity = 100;
inline constexpr std::size_t kManufacturerBufferSize = 100;
inline constexpr std::size_t kProfileBufferSize = 64;

// DriverVersion: the four values of CAPI_GET_VERSION, each reduced to its low 16 bits.
struct DriverVersion {
    std::uint32_t capiMajor = 0;
    std::uint32_t capiMinor = 0;
    std::uint32_t manufacturerMajor = 0;
    std::uint32_t manufacturerMinor = 0;
};
DriverVersion reduceVersion(std::uint32_t capiMajor, std::uint32_t capiMinor, std::uint32_t manufacturerMajor,
                            std::uint32_t manufacturerMinor);

// isCapiVersionAccepted: true only for CAPI 2.0.
bool isCapiVersionAccepted(const DriverVersion& version);

// traceVariantFor: the Berkom form when the manufacturer string contains "Berkom"
// (with case distinction), else the AVM form.
TraceVariant traceVariantFor(std::string_view manufacturer);

// versionText: " Capi 2.0 (V3.1)" with the plain manufacturer numbers for a manufacturer
// string containing "Berkom", "Gerdes" or "Formula" (case distinction); otherwise the
// manufacturer numbers split into their high and low four bits: " Capi 2.0 (V0.311)".
std::string versionText(std::string_view manufacturer, const DriverVersion& version);

// statusText: the manufacturer string followed by the version text, cut to fit the
// 100-character CapiStatusText.
std::string statusText(std::string_view manufacturer, const DriverVersion& version);

// isDriverAccepted: true when the text, in upper case, contains "AVM", "BERKOM", "GERDES"
// or "FORMULA".
bool isDriverAccepted(std::string_view text);

// ControllerCounts: the number of installed controllers as the profile reports it, and
// the same capped at 8 (ControllerCount).
struct ControllerCounts {
    int installed = 0;
    int capped = 0;
};
// controllerCountsFromProfile: reads the first 16-bit word (little-endian) of the profile
// buffer; 0 when the buffer holds less than two bytes.
ControllerCounts controllerCountsFromProfile(std::span<const std::uint8_t> profile);

// registrationErrorText: "%s %lXh" filled with the text and the error code, e.g.
// "...Fehlercode 1001h".
std::string registrationErrorText(std::string_view text, unsigned long errorCode);

}  // namespace linovex::capi
