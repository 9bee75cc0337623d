#include "app/desktop/capi_desktop_runtime.h"

#include <QPointer>
#include <cstdio>

#include "app/runtime/monitor_setup.h"
#include "util/files.h"
#include "util/process_values.h"

namespace linovex::desktop {

CapiDesktopRuntime::CapiDesktopRuntime(capi::CapiDriverSource& driver, SoundPlayer& sounds,
                                       const OtherPrograms& others, double tickSpeed, QObject* parent)
    : QObject(parent),
      clock_(systemClock_, tickSpeed),
      clockSetter_(systemClock_),
      engine_(clock_),
      bridge_(engine_, *this),
      checks_(engine_, *this),
      dialUp_(others.dialUp, clock_),
      voiceServer_(others.messenger, clock_),
      conflicts_(others.watcher),
      sounds_(sounds) {
    QPointer<CapiDesktopRuntime> self(this);
    // The waiting thread asks for its hand-over through the event loop (queued, thread-safe).
    registration_ = std::make_unique<capi::CapiRegistration>(driver, *this, clock_, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->registration_->serveHandOver();
            },
            Qt::QueuedConnection);
    });
    engine_.setClockSetter(&clockSetter_);
    engine_.events().subscribe(*this);
    engine_.events().subscribe(sounds_);
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), false,
                                              phoneBookNames(engine_));
}

CapiDesktopRuntime::~CapiDesktopRuntime() {
    registration_.reset();  // stops a running registration
    engine_.events().unsubscribe(sounds_);
    engine_.events().unsubscribe(*this);
}

bool CapiDesktopRuntime::switchOnPhoneBook() {
    const bool active = linovex::switchOnPhoneBook(engine_);
    // The Name column comes and goes with the phone book: the model is made anew for it.
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), active,
                                              phoneBookNames(engine_));
    return active;
}

MonitorOptions CapiDesktopRuntime::readOptions() {
    readOptionsFromProfile(engine_);
    return options();
}

void CapiDesktopRuntime::setOptions(const MonitorOptions& options) {
    engine_.SoundOption = options.sound ? 1 : 0;
    engine_.LogOption = options.log ? 1 : 0;
    engine_.TraceOption = options.trace ? 1 : 0;
    engine_.ClockOption = options.clock ? 1 : 0;
    PopupInOption = options.popupIn ? 1 : 0;
    PopupOutOption = options.popupOut ? 1 : 0;
}

MonitorOptions CapiDesktopRuntime::options() const {
    return {engine_.SoundOption != 0, engine_.LogOption != 0, engine_.TraceOption != 0, engine_.ClockOption != 0,
            PopupInOption != 0,       PopupOutOption != 0};
}

bool CapiDesktopRuntime::startRegistration() {
    const bool started = registration_->CapiStart();
    if (started) engine_.ControllerCount = registration_->ControllerCount();
    return started;
}

bool CapiDesktopRuntime::startCapi() {
    engine_.LastRRTime = engine_.clock().secondsSince1970();
    return startRegistration();
}

void CapiDesktopRuntime::stopCapi() { registration_->CapiStop(); }

bool CapiDesktopRuntime::reset() {
    checks_.clearAllCalls();
    const bool started = restartCapi();
    engine_.clearPremiumAlarm();
    return started;
}

bool CapiDesktopRuntime::tick() { return checks_.tick(); }

int CapiDesktopRuntime::controllerCount() const { return registration_->ControllerCount(); }

std::string CapiDesktopRuntime::capiStatusText() const { return registration_->CapiStatusText(); }

std::string CapiDesktopRuntime::capiStatusText() {
    return static_cast<const CapiDesktopRuntime*>(this)->capiStatusText();
}

ControllerRefresh CapiDesktopRuntime::refreshRows(int controller, bool textOnly) {
    return rows_->RefreshController(engine_.calls, controller, textOnly, engine_.clock().tickCount());
}

std::vector<std::string> CapiDesktopRuntime::columnTexts(const RowView& view) const { return rows_->columnTexts(view); }

TrayState CapiDesktopRuntime::trayState() const { return rows_->trayState(); }

std::string CapiDesktopRuntime::trayPicture() const { return rows_->TrayPicture(); }

std::string CapiDesktopRuntime::trayTooltip() const { return TrayTooltip(engine_.StatusText, WindowTitle); }

std::string CapiDesktopRuntime::logPath() const { return engine_.LogPath; }
std::string CapiDesktopRuntime::tracePath() const { return engine_.TracePath; }
bool CapiDesktopRuntime::logWritten() const { return engine_.LogWritten != 0; }
bool CapiDesktopRuntime::traceWritten() const { return engine_.TraceWritten != 0; }

void CapiDesktopRuntime::takeFileStates() {
    engine_.LogWritten = FILE_Exist(engine_.LogPath.c_str(), nullptr) ? 1 : 0;
    engine_.TraceWritten = FILE_Exist(engine_.TracePath.c_str(), nullptr) ? 1 : 0;
}

void CapiDesktopRuntime::setLogWritten(bool written) { engine_.LogWritten = written ? 1 : 0; }
void CapiDesktopRuntime::setTraceWritten(bool written) { engine_.TraceWritten = written ? 1 : 0; }

void CapiDesktopRuntime::deleteLog() {
    engine_.files().removeFile(engine_.LogPath);
    engine_.LogWritten = 0;
}

void CapiDesktopRuntime::deleteTrace() {
    engine_.TraceWritten = 0;
    engine_.TraceStartTick = 0;
    engine_.files().removeFile(engine_.TracePath);
}

void CapiDesktopRuntime::showStatus(const std::string& text) {
    if (listener_ != nullptr) listener_->statusLine(text);
}

void CapiDesktopRuntime::showError(const std::string& text, const std::string& caption) {
    showErrorWithCause(text, caption, std::string());
}

void CapiDesktopRuntime::showErrorWithCause(const std::string& text, const std::string& caption,
                                            const std::string& cause) {
    if (listener_ != nullptr) listener_->errorBox(text, caption, cause);
}

void CapiDesktopRuntime::openHelp() {
    if (listener_ != nullptr) listener_->openHelp();
}

int CapiDesktopRuntime::decodeFrame(std::uint32_t controller, FrameDirection direction,
                                    std::span<const std::uint8_t> frame) {
    return bridge_.decodeFrame(controller, direction, frame);
}

void CapiDesktopRuntime::premiumAlarmStep() { bridge_.premiumAlarmStep(); }

void CapiDesktopRuntime::clearControllerCalls(int controller) { bridge_.clearControllerCalls(controller); }

void CapiDesktopRuntime::setLastFrameTime(std::int64_t seconds) { bridge_.setLastFrameTime(seconds); }

void CapiDesktopRuntime::firstTick() {
    if (listener_ != nullptr) listener_->firstTick();
}

void CapiDesktopRuntime::sendPendingNotice() {
    voiceServer_.sendPendingNotice(*rows_, dialUp_, engine_.ClockMatchCount);
}

void CapiDesktopRuntime::checkDialUp() {
    dialUp_.CheckDialUp();
    if (listener_ != nullptr) listener_->dialUpText(dialUp_.DialUpGadget());
}

void CapiDesktopRuntime::sendDialUpNotice() { voiceServer_.SendDialUpNotice(dialUp_); }

void CapiDesktopRuntime::sendChannelNotice() { voiceServer_.SendChannelNotice(*rows_, engine_.ClockMatchCount); }

bool CapiDesktopRuntime::checkConflictingPrograms() {
    for (const ConflictEvent& event : conflicts_.check()) {
        if (event.kind == ConflictEvent::Kind::Appeared) {
            if (listener_ != nullptr) listener_->conflictWarning(std::string(event.program->warning));
            continue;
        }
        // The program has ended: the monitor takes the D-channel trace again.
        showStatus(registration_->CapiStatusText());
        resetTrayTooltip();
        if (!restartCapi()) return false;
    }
    return true;
}

void CapiDesktopRuntime::refreshDurations() {
    if (listener_ == nullptr) return;
    for (int controller = 1; controller <= kControllers; ++controller) listener_->controllerChanged(controller, true);
}

void CapiDesktopRuntime::syncWindowState() {
    if (listener_ != nullptr) listener_->syncWindowState();
}

void CapiDesktopRuntime::resetTrayTooltip() {
    if (listener_ != nullptr) listener_->resetTrayTooltip();
}

bool CapiDesktopRuntime::restartCapi() {
    registration_->CapiStop();
    return startRegistration();
}

void CapiDesktopRuntime::rowsChanged(std::uint32_t controller) {
    if (listener_ != nullptr) listener_->controllerChanged(static_cast<int>(controller), false);
}

void CapiDesktopRuntime::statusWritten(std::string_view text) { showStatus(std::string(text)); }

void CapiDesktopRuntime::premiumAlarm(AlarmChange change) {
    // Raised, and again after every manufacturer indication while it is pending.
    if (change != AlarmChange::Cleared && listener_ != nullptr) listener_->premiumAlarm(engine_.premiumAlarmText());
}

void CapiDesktopRuntime::logProblem(const LogProblem& problem) {
    // Said once per change, like the headless monitor, on standard error (the session's log).
    std::fprintf(stderr, "%s\n", logProblemText(problem).c_str());
}

}  // namespace linovex::desktop
