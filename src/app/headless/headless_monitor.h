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
#include "app/runtime/monitor_session.h"
#include "app/runtime/session_options.h"
#include "capi/access/capi_driver.h"
#include "dchannel/engine.h"
#include "util/clock.h"

namespace linovex {

// HeadlessOptions: the session's options and what only the terminal has.
struct HeadlessOptions : SessionOptions {
    bool quiet = false;  // only the bare status lines, as the status bar shows them
    bool json = false;   // --json: the call events on standard output instead
};

class HeadlessMonitor final : public EngineListener {
public:
    HeadlessMonitor(capi::CapiDriverSource& driver, std::FILE* out, std::FILE* err, HeadlessOptions options = {});
    ~HeadlessMonitor() override;
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    // run: set-up (options, outputs, LastRRTime, CapiStart), then the loop until a signal
    // ends it. Returns the exit code: 0 after SIGINT/SIGTERM, 1 when the first start of the
    // registration failed or an output asked for cannot work.
    int run();

    MonitorSession& session() { return *session_; }
    DChannelEngine& engine() { return session_->engine(); }

    // EngineListener: what the terminal shows of the engine's events
    void statusWritten(std::string_view text) override;
    void premiumAlarm(AlarmChange change) override;
    void rowsChanged(std::uint32_t controller) override;
    void callLogged(const LoggedCall& call) override;

private:
    class JsonLines;

    bool setUp();
    void printStartInfo();
    // presentFailure: a failed start as its box would say it, with its cause, on standard
    // error; one that fails again for the same reason while retrying is said once.
    void presentFailure(const capi::StartResult& result);
    void presentTick(const TickOutcome& outcome);
    // sayRetry: "<what>; next try in N s, then less often" on standard error.
    void sayRetry(std::chrono::milliseconds delay, const char* what);
    void reset();
    void releaseRegistration();
    void printStatus(std::string_view text, bool always);
    // printLine: one line on standard output, with the local time unless quiet.
    void printLine(std::string_view text);
    void presentPremiumAlarm();
    int loop();
    // sayError: one line on standard error, "linovex: " first.
    void sayError(const std::string& text) const;

    std::FILE* out_;
    std::FILE* err_;
    HeadlessOptions options_;
    int wakeFd_ = -1;    // eventfd: the waiting thread's hand-over notice
    int signalFd_ = -1;  // SIGINT, SIGTERM, SIGHUP, SIGUSR1, read by the loop
    SystemClock clock_;
    std::unique_ptr<MonitorSession> session_;
    std::unique_ptr<JsonLines> json_;
    std::array<RowView, 2 * kControllers> shownRows_{};
    std::string lastStatus_;
    std::string lastError_;
    bool stopRequested_ = false;  // SIGINT/SIGTERM came while a start waited for the driver
    std::uint32_t lastAlarmTick_ = 0;
};

}  // namespace linovex
