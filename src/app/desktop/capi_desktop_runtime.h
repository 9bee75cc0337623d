#pragma once
// CapiDesktopRuntime: the desktop's run time: a thin adapter of the monitor session to the Qt
// event loop and the window. The registration's calls (start, stop, restarts, the waiting
// thread's hand-overs), which may wait seconds for the driver or a remote server, run in turn
// on a thread of their own and come back as queued calls; the engine stays on the window's
// thread. The outputs' sockets are watched by socket notifiers, and what the session returns
// (a failed start, a tick's duties) and the engine's events reach the window through
// DesktopRuntimeListener.
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/desktop/desktop_runtime.h"
#include "app/runtime/monitor_session.h"
#include "app/runtime/ports.h"
#include "capi/access/capi_driver.h"
#include "dchannel/engine.h"
#include "util/clock.h"

class QSocketNotifier;
class QTimer;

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
    // worstTickLateness: how much later than its 200 ms the tick came at worst, and how many
    // ticks there were (--verbose says it at the end).
    std::chrono::milliseconds worstTickLateness() const { return worstLateness_; }
    long long ticks() const { return ticks_; }
    long long worstTick() const { return worstTick_; }  // which tick (from 1) came latest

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
    std::string historyFile() const override;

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
    // endWith: a failed start of the registration, shown and ended with by the next tick.
    void endWith(const capi::StartResult& result);
    void measureTick();
    void serveHandOver();
    // sayInStatusLine: a UTF-8 notice of the registration in the status line and the log.
    void sayInStatusLine(const std::string& text);
    // watchOutputs: a socket notifier for each descriptor the outputs wait on, none more, and
    // the service timer set to the outputs' own next time.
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
    QTimer* serviceTimer_ = nullptr;  // single shot, for the outputs' serviceIn
    // The registration's calls, one after the other (the session's offload).
    QThreadPool capiThread_;
    std::atomic<bool> ending_{false};  // a start under way gives up
    bool firstStart_ = false;          // the first start is under way: the session waits
    bool presenting_ = false;          // a failure's box is open
    std::optional<capi::StartResult> failed_;  // a start that failed (the first, or the reset's)
    bool failedShown_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastTick_;
    std::chrono::milliseconds worstLateness_{0};
    long long ticks_ = 0;
    long long worstTick_ = 0;
};

}  // namespace linovex::desktop
