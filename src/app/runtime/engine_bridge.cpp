/*
 * Forwards calls from the CAPI layer: frames, alarm steps and call clearing go to the engine,
 * status, errors and help to the front end. It also words call log problems for display. Engine
 * and front end are held by reference and must outlive the bridge.
 */
#include "app/runtime/engine_bridge.h"

#include "util/text.h"

namespace linovex {

std::string logProblemText(const LogProblem& problem) {
    // The path is held in Windows-1252 while the message is UTF-8; unconverted, an umlaut in a
    // folder name would make the line invalid.
    const std::string path = cp1252ToUtf8(problem.path);
    switch (problem.kind) {
        case LogProblem::Kind::Failing:
            return "linovex: the call log " + path + " takes no more lines (disk full?); keeping them until it does";
        case LogProblem::Kind::Recovered:
            return "linovex: the call log " + path + " takes lines again; the kept ones are written";
        case LogProblem::Kind::Dropped: break;
    }
    return "linovex: more than " + std::to_string(problem.pending) + " call log lines waiting; further lines are lost";
}

int EngineBridge::decodeFrame(std::uint32_t controller, FrameDirection direction,
                              std::span<const std::uint8_t> frame) {
    return engine_.receiveFrame(controller, direction, frame);
}

void EngineBridge::premiumAlarmStep() { engine_.repeatPremiumAlarm(); }

void EngineBridge::clearControllerCalls(int controller) {
    // Zero and negative numbers are dropped before the cast, which would turn -1 into 4294967295.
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
