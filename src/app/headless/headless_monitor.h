#pragma once
// HeadlessMonitor: the monitor without any window. The status line goes to standard output
// (UTF-8) as it changes, an error box becomes its text on standard error, and signals stand
// in for the window's commands: SIGINT/SIGTERM end the monitor, SIGHUP resets it, SIGUSR1
// releases the registration as the window message 1124 does.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/engine_bridge.h"
#include "app/monitor_capture.h"
#include "app/periodic_checks.h"
#include "capi/access/capi_driver.h"
#include "capi/access/capi_registration.h"
#include "dchannel/monitor_services.h"

namespace linovex {

struct HeadlessOptions {
    capi::RegistrationTiming timing{};
    std::optional<std::string> capturePath;  // --capture FILE
};

class HeadlessMonitor final : public FrontEnd, public MonitorShell, public MonitorServices {
public:
    HeadlessMonitor(capi::CapiDriverSource& driver, std::FILE* out, std::FILE* err, HeadlessOptions options = {});
    ~HeadlessMonitor() override;
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    // run: set-up (options, LastRRTime, CapiStart), then the loop until a signal ends it.
    // Returns the exit code: 0 after SIGINT/SIGTERM, 1 when a start of the registration failed.
    int run();

    // FrontEnd
    void refreshController(int controller, bool textOnly) override;
    void presentPremiumAlarm() override;
    void showStatus(const std::string& text) override;
    void showError(const std::string& text, const std::string& caption) override;

    // MonitorShell
    std::string capiStatusText() override;
    bool restartCapi() override;

    // MonitorServices
    bool hasStatusLine() override { return true; }
    void setStatusLine(std::string_view text) override;
    bool setPcClock(const LocalTime& time) override;

private:
    bool setUp();
    // openCapture: the capture of --capture or of the profile, when asked for.
    void openCapture();
    // reset: the reset command without its trace question (the trace is kept).
    bool reset();
    void releaseRegistration();
    void printStatus(std::string_view text, bool always);
    int loop();

    capi::CapiDriverSource& driver_;
    std::FILE* out_;
    std::FILE* err_;
    HeadlessOptions options_;
    int wakeFd_ = -1;  // eventfd: the waiting thread's hand-over notice
    EngineBridge bridge_;
    std::unique_ptr<capi::CapiRegistration> registration_;
    PeriodicChecks checks_;
    std::string lastStatus_;
    MonitorCapture capture_;
};

}  // namespace linovex
