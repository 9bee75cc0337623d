#pragma once
// HeadlessMonitor: the monitor without any window. Standard output shows, each line with the
// local time, every status line and every change of a channel row as the window would draw
// it (with --quiet: the bare status lines only); an error box becomes its text on standard
// error. Signals stand in for the window's commands: SIGINT/SIGTERM end the monitor, SIGHUP
// resets it, SIGUSR1 releases the registration as the window message 1124 does.
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/runtime/channel_rows.h"
#include "app/runtime/engine_bridge.h"
#include "app/runtime/line_clock_setter.h"
#include "app/runtime/monitor_capture.h"
#include "app/runtime/periodic_checks.h"
#include "app/runtime/session_options.h"
#include "capi/access/capi_driver.h"
#include "capi/access/capi_registration.h"
#include "dchannel/engine.h"
#include "events/call_event_model.h"
#include "events/event_format.h"
#include "events/line_server.h"
#include "events/mqtt_output.h"
#include "util/clock.h"

namespace linovex {

// HeadlessOptions: the session's options and what only the terminal has.
struct HeadlessOptions : SessionOptions {
    bool quiet = false;  // only the bare status lines, as the status bar shows them
    bool json = false;   // --json: the call events on standard output instead
};

class HeadlessMonitor final : public FrontEnd, public MonitorShell, public EngineListener {
public:
    HeadlessMonitor(capi::CapiDriverSource& driver, std::FILE* out, std::FILE* err, HeadlessOptions options = {});
    ~HeadlessMonitor() override;
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    // run: set-up (options, LastRRTime, CapiStart), then the loop until a signal ends it.
    // Returns the exit code: 0 after SIGINT/SIGTERM, 1 when the first start of the
    // registration failed.
    int run();

    DChannelEngine& engine() { return engine_; }

    // FrontEnd
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;
    void showErrorWithCause(const std::string& text, const std::string& caption, const std::string& cause) override;

    // MonitorShell
    std::string capiStatusText() override;
    bool restartCapi() override;

    // EngineListener
    void statusWritten(std::string_view text) override;
    void premiumAlarm(AlarmChange change) override;
    void rowsChanged(std::uint32_t controller) override;
    void callLogged(const LoggedCall& call) override;
    void logProblem(const LogProblem& problem) override;

private:
    bool setUp();
    void applyCommandLineOptions();
    void printStartInfo();
    // startRegistration: CapiStart, and the engine learns the controllers it found.
    bool startRegistration();
    // scheduleRetry: after a failed restart, the first try again (unless one is planned).
    void scheduleRetry();
    // retryRegistration: a start after a failed restart, when its time has come.
    void retryRegistration();
    // openCapture: the capture of --capture or of the profile, when asked for.
    void openCapture();
    // reset: the reset command without its trace question (the trace is kept).
    void reset();
    void releaseRegistration();
    void printStatus(std::string_view text, bool always);
    // printLine: one line on standard output, with the local time unless quiet.
    void printLine(std::string_view text);
    void presentPremiumAlarm();
    // openEventServer: the line server of --event-server or of the profile; false when it was
    // asked for and cannot listen.
    bool openEventServer();
    // openMqtt: the MQTT output of --mqtt or of the profile; false when its settings are
    // unusable (a broker that is away is tried again, it ends nothing).
    bool openMqtt();
    int loop();
    // sayError: one line on standard error, "linovex: " first.
    void sayError(const std::string& text) const;

    capi::CapiDriverSource& driver_;
    std::FILE* out_;
    std::FILE* err_;
    HeadlessOptions options_;
    int wakeFd_ = -1;    // eventfd: the waiting thread's hand-over notice
    int signalFd_ = -1;  // SIGINT, SIGTERM, SIGHUP, SIGUSR1, read by the loop
    SystemClock systemClock_;
    LineClockSetter clockSetter_;
    DChannelEngine engine_;
    EngineBridge bridge_;
    std::unique_ptr<capi::CapiRegistration> registration_;
    PeriodicChecks checks_;
    std::unique_ptr<ChannelRowModel> rows_;
    std::array<RowView, 2 * kControllers> shownRows_{};
    std::string lastStatus_;
    std::string lastError_;
    bool stopRequested_ = false;  // SIGINT/SIGTERM came while a start waited for the driver
    std::uint32_t lastAlarmTick_ = 0;
    bool restartPending_ = false;
    std::chrono::milliseconds retryDelay_{};
    std::uint32_t retryAtTick_ = 0;
    MonitorCapture capture_;
    CallEventModel callEvents_;
    LineServer eventServer_;
    MqttOutput mqtt_;
};

}  // namespace linovex
