#include "app/engine_bridge.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "capi/trace_control.h"
#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "dchannel/frame_decoder.h"
#include "dchannel/trace_writer.h"

namespace linovex {

namespace {
// The intake clears a bit of the frame in place, so it works on a copy; no D-channel frame
// is longer than a LAPD frame of 260 octets of information plus its header.
constexpr std::size_t kMaxFrame = 512;
}  // namespace

void EngineBridge::setFrameDirection(int frameDirectionFlag, char traceDirectionChar) {
    FrameDirectionFlag = frameDirectionFlag;
    TraceDirectionChar = traceDirectionChar;
    if (traceDirectionChar == capi::traceDirectionCharFor(capi::kDirectionFromNetwork)) {
        directionByte_ = capi::kDirectionFromNetwork;
    } else if (frameDirectionFlag == capi::frameDirectionFlagFor(capi::kDirectionFromUser)) {
        directionByte_ = capi::kDirectionFromUser;
    } else {
        directionByte_ = 0;
    }
}

int EngineBridge::decodeFrame(std::uint32_t controller, std::span<const std::uint8_t> frame) {
    if (frameTap_) frameTap_(controller, directionByte_, frame);
    directionByte_ = 0;  // a trace form without a direction leaves the next frame's unknown
    std::array<std::uint8_t, kMaxFrame> copy{};
    const std::size_t length = std::min(frame.size(), copy.size());
    if (length > 0) std::memcpy(copy.data(), frame.data(), length);
    return DecodeDChannelFrame(controller, copy.data(), static_cast<int>(length));
}

void EngineBridge::refreshController(std::uint32_t controller) {
    if (controller <= INT_MAX) frontEnd_.refreshController(static_cast<int>(controller), false);
}

void EngineBridge::premiumAlarmStep() {
    if (PremiumAlarm != 0) frontEnd_.presentPremiumAlarm();
}

void EngineBridge::clearControllerCalls(int controller) {
    if (controller > 0) callTable().ClearControllerCalls(static_cast<std::uint32_t>(controller));
}

void EngineBridge::setLastFrameTime(std::int64_t seconds) { LastFrameTime = seconds; }

void EngineBridge::showStatus(const std::string& text) { frontEnd_.showStatus(text); }

void EngineBridge::showError(const std::string& text, const std::string& caption) { frontEnd_.showError(text, caption); }

void EngineBridge::openHelp() { frontEnd_.openHelp(); }

}  // namespace linovex
