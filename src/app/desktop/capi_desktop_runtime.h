#pragma once
// CapiDesktopRuntime: the desktop's run time: a thin adapter of the monitor session to the Qt
// event loop and the window. The waiting thread's hand-overs are served on the event loop,
// the outputs' sockets are watched by socket notifiers, and what the session returns (a failed
// start, a tick's duties) and the engine's events reach the window through
// DesktopRuntimeListener.
#include <QObject>
#include <map>
#include <memory>

#include "app/desktop/desktop_runtime.h"
#include "app/runtime/monitor_session.h"
#include "app/runtime/ports.h"
#include "capi/access/capi_driver.h"
#include "dchannel/engine.h"
#include "util/clock.h"

class QSocketNotifier;

namespace linovex::desktop {

class CapiDesktopRuntime final : public QObject, public DesktopRuntime, private EngineListener {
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
                       double tickSpeed = 1.0, const SessionOptions& options = {}, QObject* parent = nullptr);
    ~CapiDesktopRuntime() override;

    // The premium-rate alarm's error sound.
    static constexpr const char* kAlarmSound = "alarm.wav";

    MonitorSession& session() { return *session_; }
    DChannelEngine& engine() { return session_->engine(); }

    // openOutputs: the session's outputs (capture, line server, MQTT); false with error set
    // when one that was asked for cannot work.
    bool openOutputs(std::string& error);
    // addOutput: one more output of the session (the desktop notifications).
    void addOutput(SessionOutput& output);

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
    std::string helpFolder() const override;
    bool logWritten() const override;
    bool traceWritten() const override;
    void takeFileStates() override;
    void setLogWritten(bool written) override;
    void setTraceWritten(bool written) override;
    void deleteLog() override;
    void deleteTrace() override;

private:
    // EngineListener: what the window draws of the engine's events
    unsigned interests() const override { return kOtherEvents; }
    void rowsChanged(std::uint32_t controller) override;
    void statusWritten(std::string_view text) override;
    void premiumAlarm(AlarmChange change) override;
    void logProblem(const LogProblem& problem) override;

    // present: a failed start as the window shows it (the error box, the help file for an
    // adapter of the wrong make); false when it failed.
    bool present(const capi::StartResult& result);
    // sayInStatusLine: a UTF-8 notice of the registration in the status line and the log.
    void sayInStatusLine(const std::string& text);
    // watchOutputs: a socket notifier for each descriptor the outputs wait on, none more.
    void watchOutputs();

    DesktopRuntimeListener* listener_ = nullptr;
    SoundPlayer& sounds_;
    SystemClock systemClock_;
    FasterTickClock clock_;
    std::unique_ptr<MonitorSession> session_;
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    std::map<int, Watch> watches_;
};

}  // namespace linovex::desktop
