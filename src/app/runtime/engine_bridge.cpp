#include "app/runtime/engine_bridge.h"

namespace linovex {

int EngineBridge::decodeFrame(std::uint32_t controller, FrameDirection direction,
                              std::span<const std::uint8_t> frame) {
    return engine_.receiveFrame(controller, direction, frame);
}

void EngineBridge::premiumAlarmStep() { engine_.repeatPremiumAlarm(); }

void EngineBridge::clearControllerCalls(int controller) {
    if (controller > 0) engine_.ClearControllerCalls(static_cast<std::uint32_t>(controller));
}

void EngineBridge::setLastFrameTime(std::int64_t seconds) { engine_.LastFrameTime = seconds; }

void EngineBridge::showStatus(const std::string& text) { frontEnd_.showStatus(text); }

void EngineBridge::showError(const std::string& text, const std::string& caption) { frontEnd_.showError(text, caption); }

void EngineBridge::showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) {
    frontEnd_.showErrorWithCause(text, caption, cause);
}

void EngineBridge::openHelp() { frontEnd_.openHelp(); }

}  // namespace linovex
