#pragma once
// EngineBridge: joins the CAPI layer to the decoding engine. What only a front end can do
// (redrawing rows, the alarm, error boxes, help) it passes on to a FrontEnd.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "capi/capi_events.h"

namespace linovex {

// FrontEnd: the duties of the window (or of its headless stand-in) that the CAPI layer reaches.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual void refreshController(int controller, bool textOnly) = 0;
    // presentPremiumAlarm: shows the pending premium-rate alarm (status text and error beep).
    virtual void presentPremiumAlarm() = 0;
    virtual void showStatus(const std::string& text) = 0;
    virtual void showError(const std::string& text, const std::string& caption) = 0;
    virtual void openHelp() {}
};

class EngineBridge final : public capi::CapiEvents {
public:
    explicit EngineBridge(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}

    void setFrameDirection(int frameDirectionFlag, char traceDirectionChar) override;
    int decodeFrame(std::uint32_t controller, std::span<const std::uint8_t> frame) override;
    void refreshController(std::uint32_t controller) override;
    void premiumAlarmStep() override;
    void clearControllerCalls(int controller) override;
    void setLastFrameTime(std::int64_t seconds) override;
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;
    void openHelp() override;

    // FrameTap: sees every frame before it is decoded, with its controller and the trace's
    // direction byte (4 from the network, 8 from this side, 0 when the trace did not say).
    using FrameTap = std::function<void(std::uint32_t controller, std::uint8_t directionByte,
                                        std::span<const std::uint8_t> frame)>;
    void setFrameTap(FrameTap tap) { frameTap_ = std::move(tap); }

private:
    FrontEnd& frontEnd_;
    FrameTap frameTap_;
    std::uint8_t directionByte_ = 0;  // of the frame that comes next
};

}  // namespace linovex
