#pragma once
// Helpers of the CAPI tests (here and in tests/capi_access): hex bytes, and a recording
// double of the rest of the monitor.
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "capi/capi_events.h"

namespace linovex::testing {

using Bytes = std::vector<std::uint8_t>;

// hexBytes: "1D 00 ff" -> bytes (blanks between the octets).
inline Bytes hexBytes(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string octet;
    while (in >> octet) out.push_back(static_cast<std::uint8_t>(std::stoul(octet, nullptr, 16)));
    return out;
}

// hexText: bytes -> "1D 00 FF", for readable mismatches.
inline std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) {
        char octet[4];
        std::snprintf(octet, sizeof octet, "%02X", b);
        if (!out.empty()) out += ' ';
        out += octet;
    }
    return out;
}

// RecordingEvents: writes every call as one line into `log`; decodeFrame answers
// `decodeResult`.
class RecordingEvents : public capi::CapiEvents {
public:
    std::vector<std::string> log;
    int decodeResult = 1;

    // The direction is written as the engine reads it: FrameDirectionFlag, TraceDirectionChar.
    int decodeFrame(std::uint32_t controller, FrameDirection direction, std::span<const std::uint8_t> frame) override {
        if (direction) {
            log.push_back("direction " + std::to_string(frameDirectionFlagFor(*direction)) + " " +
                          std::string(1, traceDirectionCharFor(*direction)));
        }
        log.push_back("decode " + std::to_string(controller) + " [" + hexText(frame) + "]");
        return decodeResult;
    }
    void premiumAlarmStep() override { log.push_back("alarm"); }
    void clearControllerCalls(int controller) override { log.push_back("clear " + std::to_string(controller)); }
    void setLastFrameTime(std::int64_t seconds) override { log.push_back("last frame time " + std::to_string(seconds)); }
    void showStatus(const std::string& text) override { log.push_back("status " + text); }

    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

}  // namespace linovex::testing
