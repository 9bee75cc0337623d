#pragma once
// CapiDesktopRuntime: the desktop's run time: the decoding engine, the CAPI registration with
// its waiting thread (hand-overs served on the Qt event loop), the 200 ms check pass with its
// watches on other programs (dial-up connections, the voice server, conflicting programs) and
// the channel-row model. The engine's events reach the window through DesktopRuntimeListener.
#include <QObject>
#include <memory>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/sound_player.h"
#include "app/runtime/channel_rows.h"
#include "app/runtime/conflict_watch.h"
#include "app/runtime/dial_up_watch.h"
#include "app/runtime/engine_bridge.h"
#include "app/runtime/line_clock_setter.h"
#include "app/runtime/periodic_checks.h"
#include "app/runtime/ports.h"
#include "app/runtime/voice_server.h"
#include "capi/access/capi_driver.h"
#include "capi/access/capi_registration.h"
#include "dchannel/engine.h"
#include "util/clock.h"

namespace linovex::desktop {

class CapiDesktopRuntime final : public QObject,
                                 public DesktopRuntime,
                                 public FrontEnd,
                                 public MonitorShell,
                                 public EngineListener,
                                 public capi::CapiEvents {
    Q_OBJECT
public:
    // OtherPrograms: the platform's view of the machine's other programs.
    struct OtherPrograms {
        DialUpSource& dialUp;
        WindowMessenger& messenger;
        ProgramWatcher& watcher;
    };
    // tickSpeed: the tick count runs this many times as fast (beside a sped-up line simulator).
    CapiDesktopRuntime(capi::CapiDriverSource& driver, SoundPlayer& sounds, const OtherPrograms& others,
                       double tickSpeed = 1.0, QObject* parent = nullptr);
    ~CapiDesktopRuntime() override;

    DChannelEngine& engine() { return engine_; }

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
    ControllerRefresh refreshRows(int controller, bool textOnly) override;
    std::vector<std::string> columnTexts(const RowView& view) const override;
    TrayState trayState() const override;
    std::string trayPicture() const override;
    std::string trayTooltip() const override;
    std::string logPath() const override;
    std::string tracePath() const override;
    bool logWritten() const override;
    bool traceWritten() const override;
    void takeFileStates() override;
    void setLogWritten(bool written) override;
    void setTraceWritten(bool written) override;
    void deleteLog() override;
    void deleteTrace() override;

    // FrontEnd and CapiEvents (the CAPI layer's reports; the engine's part goes to the bridge)
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;
    void showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) override;
    void openHelp() override;
    int decodeFrame(std::uint32_t controller, FrameDirection direction, std::span<const std::uint8_t> frame) override;
    void premiumAlarmStep() override;
    void clearControllerCalls(int controller) override;
    void setLastFrameTime(std::int64_t seconds) override;

    // MonitorShell (the check pass)
    void firstTick() override;
    void sendPendingNotice() override;
    void refreshDurations() override;
    void checkDialUp() override;
    void syncWindowState() override;
    void sendDialUpNotice() override;
    void sendChannelNotice() override;
    bool checkConflictingPrograms() override;
    void resetTrayTooltip() override;
    std::string capiStatusText() override;
    bool restartCapi() override;

    // EngineListener
    unsigned interests() const override { return kOtherEvents; }
    void rowsChanged(std::uint32_t controller) override;
    void statusWritten(std::string_view text) override;
    void premiumAlarm(AlarmChange change) override;
    void logProblem(const LogProblem& problem) override;

private:
    // startRegistration: CapiStart, and the engine learns the controllers it found.
    bool startRegistration();

    DesktopRuntimeListener* listener_ = nullptr;
    SystemClock systemClock_;
    FasterTickClock clock_;
    LineClockSetter clockSetter_;
    DChannelEngine engine_;
    EngineBridge bridge_;
    PeriodicChecks checks_;
    DialUpWatch dialUp_;
    VoiceServerNotices voiceServer_;
    ConflictWatch conflicts_;
    SoundRequests sounds_;  // the engine's sound requests to the player
    std::unique_ptr<capi::CapiRegistration> registration_;
    std::unique_ptr<ChannelRowModel> rows_;
};

}  // namespace linovex::desktop
