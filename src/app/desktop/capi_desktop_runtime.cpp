#include "app/desktop/capi_desktop_runtime.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <future>
#include <set>

#include "app/runtime/monitor_setup.h"
#include "util/files.h"
#include "util/process_values.h"
#include "util/text.h"

namespace linovex::desktop {

CapiDesktopRuntime::CapiDesktopRuntime(capi::CapiDriverSource& driver, SoundPlayer& sounds,
                                       const OtherPrograms& others, double tickSpeed, const SessionOptions& options,
                                       QObject* parent)
    : QObject(parent), sounds_(sounds), clock_(systemClock_, tickSpeed) {
    QPointer<CapiDesktopRuntime> self(this);
    SessionPorts ports{driver, clock_,
                       // The waiting thread asks for its hand-over through the event loop (queued, thread-safe).
                       [self] {
                           QMetaObject::invokeMethod(
                               self.data(),
                               [self] {
                                   if (self) self->serveHandOver();
                               },
                               Qt::QueuedConnection);
                       },
                       // The session's log: standard error, one whole line per call (also from MQTT's thread).
                       [](const std::string& text) {
                           std::fprintf(stderr, "linovex: %s\n", text.c_str());
                           std::fflush(stderr);
                       },
                       &others.dialUp, &others.messenger, &others.watcher, &sounds,
                       // The registration's calls on their own thread, in turn; done comes back queued.
                       [this](std::function<void()> work, std::function<void()> done) {
                           capiThread_.start([this, work = std::move(work), done = std::move(done)]() mutable {
                               work();
                               // Dropped with this object when it is gone (its pending calls go with it).
                               QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
                           });
                       },
                       // A call in the history file, told on the writer's thread: to the window's thread.
                       [self](const history::HistoryCall& call) {
                           QMetaObject::invokeMethod(
                               self.data(),
                               [self, call] {
                                   if (self && self->listener_ != nullptr) self->listener_->historyStored(call);
                               },
                               Qt::QueuedConnection);
                       }};
    capiThread_.setMaxThreadCount(1);
    capiThread_.setExpiryTimeout(-1);
    session_ = std::make_unique<MonitorSession>(ports, options, RestartPolicy::EndMonitor);
    session_->setStopCheck([this] { return ending_.load(); });
    session_->engine().events().subscribe(*this);
    serviceTimer_ = new QTimer(this);
    serviceTimer_->setSingleShot(true);
    connect(serviceTimer_, &QTimer::timeout, this, [this] {
        session_->service();
        watchOutputs();
    });
}

CapiDesktopRuntime::~CapiDesktopRuntime() {
    // The calls still queued run to their end (a start gives up at once); the session's end
    // then stops a running registration here, the window being gone. The queue is drained by
    // a last call of its own, not by waitForDone(), which ends the thread: the CAPI process
    // started from that thread dies with it (its parent-death signal follows the thread), and
    // the stop's trace-off requests would find it gone.
    ending_ = true;
    std::promise<void> drained;
    capiThread_.start([&drained] { drained.set_value(); });
    drained.get_future().wait();
    session_->engine().events().unsubscribe(*this);
    session_.reset();
}

std::string CapiDesktopRuntime::historyFile() const { return session_->historyFile(); }

void CapiDesktopRuntime::serveHandOver() {
    session_->serveHandOver([this](const HandOverOutcome& outcome) {
        if (outcome.connectionLost) sayInStatusLine(*outcome.connectionLost);
        watchOutputs();  // a call event may have queued bytes for a client
    });
}

bool CapiDesktopRuntime::openOutputs(std::string& error) {
    const bool opened = session_->openOutputs(error);
    watchOutputs();
    return opened;
}

void CapiDesktopRuntime::addOutput(SessionOutput& output) {
    session_->addOutput(output);
    watchOutputs();
}

void CapiDesktopRuntime::watchOutputs() {
    std::vector<pollfd> fds;
    session_->pollFds(fds);
    std::set<int> wanted;
    for (const pollfd& fd : fds) {
        wanted.insert(fd.fd);
        Watch& watch = watches_[fd.fd];
        if (watch.read == nullptr) {
            watch.read = new QSocketNotifier(fd.fd, QSocketNotifier::Read, this);
            connect(watch.read, &QSocketNotifier::activated, this, [this] {
                session_->service();
                watchOutputs();
            });
        }
        const bool writing = (fd.events & POLLOUT) != 0;
        if (writing && watch.write == nullptr) {
            watch.write = new QSocketNotifier(fd.fd, QSocketNotifier::Write, this);
            connect(watch.write, &QSocketNotifier::activated, this, [this] {
                session_->service();
                watchOutputs();
            });
        }
        if (watch.write != nullptr) watch.write->setEnabled(writing);
    }
    // A descriptor the outputs closed is watched no longer (before its number can be reused).
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.count(it->first) != 0) {
            ++it;
            continue;
        }
        for (QSocketNotifier* notifier : {it->second.read, it->second.write}) {
            if (notifier == nullptr) continue;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        it = watches_.erase(it);
    }
    // An output's own time (a program's time limit, a line held back) without a descriptor ready.
    if (const auto due = session_->serviceIn()) {
        serviceTimer_->start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(due->count(), 60000)));
    } else {
        serviceTimer_->stop();
    }
}

bool CapiDesktopRuntime::switchOnPhoneBook() { return session_->switchOnPhoneBook(); }

MonitorOptions CapiDesktopRuntime::readOptions() {
    session_->readOptions();
    return options();
}

void CapiDesktopRuntime::setOptions(const MonitorOptions& options) {
    DChannelEngine& engine = session_->engine();
    engine.SoundOption = options.sound ? 1 : 0;
    engine.LogOption = options.log ? 1 : 0;
    engine.TraceOption = options.trace ? 1 : 0;
    engine.ClockOption = options.clock ? 1 : 0;
    PopupInOption = options.popupIn ? 1 : 0;
    PopupOutOption = options.popupOut ? 1 : 0;
}

MonitorOptions CapiDesktopRuntime::options() const {
    const DChannelEngine& engine = session_->engine();
    return {engine.SoundOption != 0, engine.LogOption != 0, engine.TraceOption != 0, engine.ClockOption != 0,
            PopupInOption != 0,      PopupOutOption != 0};
}

bool CapiDesktopRuntime::present(const capi::StartResult& result) {
    if (result.ok()) return true;
    if (result.failure == capi::StartFailure::Stopped || listener_ == nullptr) return false;
    listener_->errorBox(result.text, result.caption, result.cause);
    if (result.failure == capi::StartFailure::WrongManufacturer) listener_->openHelp();
    return false;
}

void CapiDesktopRuntime::endWith(const capi::StartResult& result) {
    if (!failed_) failed_ = result;
}

bool CapiDesktopRuntime::startCapi() {
    // The window is built and shown meanwhile; the session ticks once the registration stands.
    firstStart_ = true;
    session_->startCapi([this](const capi::StartResult& result) {
        firstStart_ = false;
        watchOutputs();
        if (!result.ok()) endWith(result);
    });
    return true;
}

void CapiDesktopRuntime::stopCapi() { session_->stopCapi(); }

bool CapiDesktopRuntime::reset() {
    session_->reset([this](const ResetOutcome& outcome) {
        watchOutputs();
        if (!outcome.start.ok()) endWith(outcome.start);
    });
    return true;
}

void CapiDesktopRuntime::measureTick() {
    const auto now = std::chrono::steady_clock::now();
    ++ticks_;
    if (lastTick_) {
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastTick_) -
                          std::chrono::milliseconds(kTickMs);
        if (late > worstLateness_ || worstTick_ == 0) {
            worstLateness_ = late;
            worstTick_ = ticks_;
        }
    }
    lastTick_ = now;
}

bool CapiDesktopRuntime::tick() {
    measureTick();
    // A tick that comes while the failure's box is open does nothing; the monitor ends after it.
    if (presenting_) return true;
    if (failed_) {
        if (!failedShown_) {
            failedShown_ = true;
            presenting_ = true;
            present(*failed_);
            presenting_ = false;
        }
        return false;
    }
    // Before the first start stands there is nothing to tick (the rows follow its controllers).
    if (firstStart_) return true;
    const TickOutcome outcome = session_->tick();
    watchOutputs();  // a timed-out call's events may have queued bytes for a client
    if (listener_ != nullptr) {
        if (outcome.firstTick) listener_->firstTick();
        if (outcome.durationsDue) {
            for (int controller = 1; controller <= kControllers; ++controller) {
                listener_->controllerChanged(controller, true);
            }
        }
        if (outcome.dialUpText) listener_->dialUpText(*outcome.dialUpText);
        if (outcome.syncWindowState) listener_->syncWindowState();
        if (outcome.resetTrayTooltip) listener_->resetTrayTooltip();
        for (const std::string& warning : outcome.conflictWarnings) listener_->conflictWarning(warning);
    }
    // A retry after a lost connection keeps trying; only the check pass's restart ends the monitor.
    if (outcome.failedRetry) {
        const capi::StartResult& failed = *outcome.failedRetry;
        sayInStatusLine("CAPI could not be started again: " + (failed.cause.empty() ? failed.text : failed.cause));
    }
    if (outcome.registeredAgain) sayInStatusLine("CAPI registered again");
    // The window's way: a registration that cannot be started again ends the monitor.
    if (outcome.failedRestart) {
        presenting_ = true;
        const bool shown = present(*outcome.failedRestart);
        presenting_ = false;
        return shown;
    }
    return true;
}

int CapiDesktopRuntime::controllerCount() const { return session_->controllerCount(); }

std::string CapiDesktopRuntime::capiStatusText() const { return session_->capiStatusText(); }

ControllerRefresh CapiDesktopRuntime::refreshRows(int controller, bool textOnly) {
    return session_->refreshRows(controller, textOnly);
}

std::vector<std::string> CapiDesktopRuntime::columnTexts(const RowView& view) const {
    return session_->rows().columnTexts(view);
}

TrayState CapiDesktopRuntime::trayState() const { return session_->rows().trayState(); }

std::string CapiDesktopRuntime::trayPicture() const { return session_->rows().TrayPicture(); }

std::string CapiDesktopRuntime::trayTooltip() const {
    return TrayTooltip(session_->engine().StatusText, WindowTitle);
}

std::string CapiDesktopRuntime::logPath() const { return session_->engine().LogPath; }
std::string CapiDesktopRuntime::tracePath() const { return session_->engine().TracePath; }
std::string CapiDesktopRuntime::helpFolder() const { return session_->options().paths.helpFolder; }
bool CapiDesktopRuntime::logWritten() const { return session_->engine().LogWritten != 0; }
bool CapiDesktopRuntime::traceWritten() const { return session_->engine().TraceWritten != 0; }

void CapiDesktopRuntime::takeFileStates() {
    DChannelEngine& engine = session_->engine();
    engine.LogWritten = FILE_Exist(engine.LogPath.c_str(), nullptr) ? 1 : 0;
    engine.TraceWritten = FILE_Exist(engine.TracePath.c_str(), nullptr) ? 1 : 0;
}

void CapiDesktopRuntime::setLogWritten(bool written) { session_->engine().LogWritten = written ? 1 : 0; }
void CapiDesktopRuntime::setTraceWritten(bool written) { session_->engine().TraceWritten = written ? 1 : 0; }

void CapiDesktopRuntime::deleteLog() {
    DChannelEngine& engine = session_->engine();
    engine.files().removeFile(engine.LogPath);
    engine.LogWritten = 0;
}

void CapiDesktopRuntime::deleteTrace() {
    DChannelEngine& engine = session_->engine();
    engine.TraceWritten = 0;
    engine.TraceStartTick = 0;
    engine.files().removeFile(engine.TracePath);
}

void CapiDesktopRuntime::logProblem(const LogProblem& problem) {
    // The session's log has it already; the window says it where the user looks.
    if (listener_ != nullptr) listener_->statusLine(logProblemText(problem));
}

void CapiDesktopRuntime::sayInStatusLine(const std::string& text) {
    // Also the session's log: a user who looks for why the line went quiet finds it there.
    std::fprintf(stderr, "linovex: %s\n", text.c_str());
    if (listener_ != nullptr) listener_->statusLine(text);  // ASCII: the host of the configuration, the system error
}

void CapiDesktopRuntime::rowsChanged(std::uint32_t controller) {
    // Passing false asks for the full refresh, since calls may have come, gone or changed state.
    if (listener_ != nullptr) listener_->controllerChanged(static_cast<int>(controller), false);
}

void CapiDesktopRuntime::statusWritten(std::string_view text) {
    if (listener_ != nullptr) listener_->statusLine(std::string(text));
}

void CapiDesktopRuntime::premiumAlarm(AlarmChange change) {
    // Raised, and again after every manufacturer indication while it is pending.
    if (change == AlarmChange::Cleared) return;
    if (listener_ != nullptr) listener_->premiumAlarm(session_->engine().premiumAlarmText());
    // The error sound through the sound player, whatever the Sound box says: the X bell is muted
    // on most desktops. The bell only when there is no sound file.
    if (!sounds_.play(kAlarmSound)) QApplication::beep();
}

}  // namespace linovex::desktop
