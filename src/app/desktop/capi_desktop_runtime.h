#pragma once
// CapiDesktopRuntime: the desktop's run time over the parts the headless monitor uses today:
// the CAPI registration with its waiting thread (hand-overs served on the Qt event loop), the
// decoding engine's services (status line, sounds, files), the 200 ms check pass, and the
// channel rows built from the call table.
#include <QObject>
#include <memory>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/sound_player.h"
#include "app/engine_bridge.h"
#include "app/periodic_checks.h"
#include "capi/access/capi_driver.h"
#include "capi/access/capi_registration.h"
#include "dchannel/monitor_services.h"

namespace linovex::desktop {

// buildChannelRow: the row of a call record (or none: index kNoCall) with the state texts
// free, ringing, dialling, busy, waiting, at tick count now; name looked up when the phone
// book is on.
ChannelRow buildChannelRow(int recordIndex, const std::array<std::string, 5>& stateTexts, std::uint32_t now);

class CapiDesktopRuntime final : public QObject,
                                 public DesktopRuntime,
                                 public FrontEnd,
                                 public MonitorShell,
                                 public MonitorServices {
    Q_OBJECT
public:
    CapiDesktopRuntime(capi::CapiDriverSource& driver, SoundPlayer& sounds, QObject* parent = nullptr);
    ~CapiDesktopRuntime() override;

    // DesktopRuntime
    void setListener(DesktopRuntimeListener* listener) override { listener_ = listener; }
    bool switchOnPhoneBook() override;
    MonitorOptions readOptions() override;
    void setOptions(const MonitorOptions& options) override;
    MonitorOptions options() const override;
    bool startCapi() override;
    void stopCapi() override;
    bool reset() override;
    bool tick() override;
    int controllerCount() const override;
    std::string capiStatusText() const override;
    std::array<ChannelRow, 2> rows(int controller) override;
    std::string logPath() const override;
    std::string tracePath() const override;
    bool logWritten() const override;
    bool traceWritten() const override;
    void takeFileStates() override;
    void setLogWritten(bool written) override;
    void setTraceWritten(bool written) override;
    void deleteLog() override;
    void deleteTrace() override;

    // FrontEnd (the CAPI layer's reports)
    void refreshController(int controller, bool textOnly) override;
    void presentPremiumAlarm() override;
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;
    void openHelp() override;

    // MonitorShell (the check pass)
    void firstTick() override;
    void syncWindowState() override;
    void resetTrayTooltip() override;
    std::string capiStatusText() override;
    bool restartCapi() override;

    // MonitorServices (the engine's reach)
    void playSound(const char* fileName) override;
    bool hasStatusLine() override { return listener_ != nullptr; }
    void setStatusLine(std::string_view text) override;
    bool setPcClock(const LocalTime& time) override;

private:
    capi::CapiDriverSource& driver_;
    SoundPlayer& sounds_;
    DesktopRuntimeListener* listener_ = nullptr;
    EngineBridge bridge_;
    PeriodicChecks checks_;
    std::unique_ptr<capi::CapiRegistration> registration_;
    std::array<std::string, 5> stateTexts_;
};

}  // namespace linovex::desktop
