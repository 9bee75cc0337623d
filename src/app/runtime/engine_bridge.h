#pragma once
// EngineBridge: joins the CAPI layer to the decoding engine. What only a front end can do
// (the CAPI layer's status texts, error boxes, help) it passes on to a FrontEnd; everything
// the engine has to say reaches the front ends through the engine's own events.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "capi/capi_events.h"
#include "dchannel/engine.h"

namespace linovex {

// FrontEnd: the duties of the window (or of its headless stand-in) that the CAPI layer reaches.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual void showStatus(const std::string& text) = 0;
    virtual void showError(const std::string& text, const std::string& caption) = 0;
    // showErrorWithCause: the error box with a line naming what failed and where to look.
    virtual void showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) {
        static_cast<void>(cause);
        showError(text, caption);
    }
    virtual void openHelp() {}
};

// logProblemText: what a front end says of a problem of the call log, one UTF-8 line without
// its end ("linovex: the call log ... takes no more lines ...").
std::string logProblemText(const LogProblem& problem);

class EngineBridge final : public capi::CapiEvents {
public:
    EngineBridge(DChannelEngine& engine, FrontEnd& frontEnd) : engine_(engine), frontEnd_(frontEnd) {}

    int decodeFrame(std::uint32_t controller, FrameDirection direction, std::span<const std::uint8_t> frame) override;
    void premiumAlarmStep() override;
    void clearControllerCalls(int controller) override;
    void setLastFrameTime(std::int64_t seconds) override;
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;
    void showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) override;
    void openHelp() override;

    // FrameTap: sees every frame before it is decoded, with its controller and the trace's
    // direction byte (4 from the network, 8 from this side, 0 when the trace did not say).
    using FrameTap = std::function<void(std::uint32_t controller, std::uint8_t directionByte,
                                        std::span<const std::uint8_t> frame)>;
    void setFrameTap(FrameTap tap) { frameTap_ = std::move(tap); }

private:
    DChannelEngine& engine_;
    FrontEnd& frontEnd_;
    FrameTap frameTap_;
    std::uint8_t directionByte_ = 0;  // of the frame that comes next
};

}  // namespace linovex
