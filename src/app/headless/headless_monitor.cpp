#include "app/headless/headless_monitor.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include <algorithm>
#include <vector>

#include "app/runtime/monitor_setup.h"
#include "util/clock.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr long kTickNanoseconds = static_cast<long>(kTickMs) * 1000L * 1000L;

sigset_t loopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set, s);
    return set;
}

// Blocks the loop's signals in this thread and in every thread started later (the CAPI
// waiting thread inherits the mask), so that they only ever arrive through the signalfd.
bool blockLoopSignals() {
    const sigset_t set = loopSignals();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

int openSignalFd() {
    const sigset_t set = loopSignals();
    return signalfd(-1, &set, SFD_CLOEXEC);
}

int openTickTimer() {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) return -1;
    itimerspec period{};
    period.it_interval.tv_nsec = kTickNanoseconds;
    period.it_value.tv_nsec = kTickNanoseconds;
    timerfd_settime(fd, 0, &period, nullptr);
    return fd;
}

// Drains a counter descriptor (eventfd, timerfd).
void drain(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

}  // namespace

HeadlessMonitor::HeadlessMonitor(capi::CapiDriverSource& driver, std::FILE* out, std::FILE* err,
                                 HeadlessOptions options)
    : driver_(driver),
      out_(out),
      err_(err),
      options_(options),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      clockSetter_(systemClock_),
      engine_(systemClock_),
      bridge_(engine_, *this),
      checks_(engine_, *this),
      capture_([this](const std::string& error) {
          std::fprintf(err_, "linovex: capture stopped: %s\n", error.c_str());
          std::fflush(err_);
      }),
      callEvents_(engine_),
      eventServer_([this](const std::string& text) { sayError(text); }),
      mqtt_(engine_, [this](const std::string& text) { sayError(text); }) {
    const int wakeFd = wakeFd_;
    registration_ = std::make_unique<capi::CapiRegistration>(
        driver_, bridge_, systemClock_,
        [wakeFd] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        },
        options_.timing);
    engine_.setClockSetter(&clockSetter_);
    engine_.events().subscribe(*this);
    engine_.events().subscribe(capture_);
    engine_.events().subscribe(callEvents_);
    if (options_.json) {
        callEvents_.addSink([this](const CallEvent& event) {
            std::fputs(formatJsonLine(event).c_str(), out_);
            std::fflush(out_);
        });
    }
    callEvents_.addSink([this](const CallEvent& event) {
        if (eventServer_.isOpen()) eventServer_.send(formatEvent(options_.eventFormat, event));
    });
    // Last: what the terminal shows comes first.
    engine_.events().subscribe(mqtt_);
    callEvents_.addSink([this](const CallEvent& event) { mqtt_.publish(event); });
}

void HeadlessMonitor::sayError(const std::string& text) const {
    // Also called from the MQTT connection's thread: one whole line per call.
    std::fprintf(err_, "linovex: %s\n", text.c_str());
    std::fflush(err_);
}

HeadlessMonitor::~HeadlessMonitor() {
    registration_.reset();  // stops a running registration
    engine_.events().unsubscribe(*this);
    engine_.events().unsubscribe(capture_);
    engine_.events().unsubscribe(callEvents_);
    engine_.events().unsubscribe(mqtt_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void HeadlessMonitor::premiumAlarm(AlarmChange change) {
    if (options_.quiet) {
        // The window's alarm comes to the front after every trace indication while it is pending.
        if (change == AlarmChange::Repeated) presentPremiumAlarm();
        return;
    }
    // Once when raised, then a reminder at most every 10 seconds while it is pending.
    constexpr std::uint32_t kReminderMs = 10000;
    const std::uint32_t now = engine_.clock().tickCount();
    if (change == AlarmChange::Raised || (change == AlarmChange::Repeated && now - lastAlarmTick_ >= kReminderMs)) {
        lastAlarmTick_ = now;
        presentPremiumAlarm();
    }
}

void HeadlessMonitor::presentPremiumAlarm() {
    printStatus(engine_.premiumAlarmText(), true);
    if (!options_.json && ::isatty(::fileno(out_)) != 0) std::fputc('\a', out_);
    std::fflush(out_);
}

void HeadlessMonitor::showStatus(const std::string& text) { printStatus(text, false); }

void HeadlessMonitor::statusWritten(std::string_view text) { printStatus(text, false); }

void HeadlessMonitor::showError(const std::string& text, const std::string& caption) {
    showErrorWithCause(text, caption, "");
}

void HeadlessMonitor::showErrorWithCause(const std::string& text, const std::string& caption,
                                         const std::string& cause) {
    // A restart that fails again for the same reason is said once.
    std::string line = cp1252ToUtf8(caption) + ": " + cp1252ToUtf8(text);
    if (!cause.empty()) line += "\nlinovex: " + cause;
    if (restartPending_ && line == lastError_) return;
    lastError_ = line;
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

void HeadlessMonitor::rowsChanged(std::uint32_t controller) {
    if (options_.quiet || rows_ == nullptr || static_cast<int>(controller) > std::max(engine_.ControllerCount, 1)) {
        return;
    }
    const ControllerRefresh refresh =
        rows_->RefreshController(engine_.calls, static_cast<int>(controller), false, engine_.clock().tickCount());
    int calls[2] = {kNoCall, kNoCall};
    engine_.calls.SelectChannelCalls(controller, calls[0], calls[1]);
    for (const RowUpdate& update : refresh.rows) {
        RowView& shown = shownRows_[static_cast<std::size_t>(update.row)];
        if (update.view == shown) continue;
        shown = update.view;
        const int channel = update.row % 2;
        std::string line = "ISDN" + std::to_string(controller) + " B" + std::to_string(channel + 1) + " " +
                           update.view.status;
        if (update.view.hasCall) {
            const int index = calls[channel];
            const bool incoming = index != kNoCall && engine_.calls.record(index).incoming != 0;
            line += " " + (update.view.msn.empty() ? std::string("?") : update.view.msn);
            line += incoming ? " < " : " > ";
            line += update.view.remote.empty() ? std::string("?") : update.view.remote;
            if (!update.view.name.empty()) line += " (" + update.view.name + ")";
            if (!update.view.service.empty()) line += " " + update.view.service;
        }
        printLine(line);
    }
}

void HeadlessMonitor::callLogged(const LoggedCall& call) {
    if (options_.quiet) return;
    constexpr std::uint32_t kSecondsPerMinute = 60;
    const CallRecord& r = *call.record;
    const bool incoming = r.incoming != 0;
    const char* own = incoming ? r.calledNumber : r.callingNumber;
    const char* remote = incoming ? r.callingNumber : r.calledNumber;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%02u:%02u", call.seconds / kSecondsPerMinute,
                  call.seconds % kSecondsPerMinute);
    std::string line = "ISDN" + std::to_string(call.controller) + " Ende " + (own[0] != '\0' ? own : "?") +
                       (incoming ? " < " : " > ") + (remote[0] != '\0' ? remote : "?") + " Dauer " + duration;
    printLine(line);
}

void HeadlessMonitor::logProblem(const LogProblem& problem) {
    std::fprintf(err_, "%s\n", logProblemText(problem).c_str());
    std::fflush(err_);
}

std::string HeadlessMonitor::capiStatusText() { return registration_->CapiStatusText(); }

bool HeadlessMonitor::restartCapi() {
    registration_->CapiStop();
    if (!startRegistration()) scheduleRetry();
    return true;
}

void HeadlessMonitor::scheduleRetry() {
    // Run as a service, the monitor outlives a line or server that is away for a while.
    if (restartPending_) return;
    restartPending_ = true;
    retryDelay_ = options_.retryFirst;
    retryAtTick_ = engine_.clock().tickCount() + static_cast<std::uint32_t>(retryDelay_.count());
    std::fprintf(err_, "linovex: CAPI could not be started again; next try in %.1f s, then less often\n",
                 static_cast<double>(retryDelay_.count()) / 1000.0);
    std::fflush(err_);
}

void HeadlessMonitor::retryRegistration() {
    if (!restartPending_) return;
    const std::uint32_t now = engine_.clock().tickCount();
    if (static_cast<std::int32_t>(now - retryAtTick_) < 0) return;
    registration_->CapiStop();
    if (startRegistration()) {
        restartPending_ = false;
        lastError_.clear();
        printLine("CAPI registered again");
        engine_.LastFrameTime = engine_.clock().secondsSince1970();
        return;
    }
    retryDelay_ = std::min(retryDelay_ * 2, options_.retryLimit);
    retryAtTick_ = now + static_cast<std::uint32_t>(retryDelay_.count());
}

bool HeadlessMonitor::startRegistration() {
    const bool started = registration_->CapiStart();
    if (started) {
        engine_.ControllerCount = registration_->ControllerCount();
        mqtt_.showControllers(engine_.ControllerCount);
    }
    return started;
}

void HeadlessMonitor::printStatus(std::string_view text, bool always) {
    if (!always && text == lastStatus_) return;
    lastStatus_ = std::string(text);
    printLine(text);
}

void HeadlessMonitor::printLine(std::string_view text) {
    if (options_.json) return;  // standard output carries only the call events then
    if (options_.quiet) {
        std::fprintf(out_, "%s\n", cp1252ToUtf8(text).c_str());
    } else {
        const LocalTime t = engine_.clock().localTime();
        std::fprintf(out_, "%02d:%02d:%02d %s\n", t.hour, t.minute, t.second, cp1252ToUtf8(text).c_str());
    }
    std::fflush(out_);
}

void HeadlessMonitor::applyCommandLineOptions() {
    if (options_.log) engine_.LogOption = *options_.log ? 1 : 0;
    if (options_.trace) engine_.TraceOption = *options_.trace ? 1 : 0;
    if (options_.noClock) engine_.ClockOption = 0;
}

void HeadlessMonitor::printStartInfo() {
    if (options_.quiet || options_.json) return;
    const auto onOff = [](std::uint8_t option) { return option != 0 ? "on" : "off"; };
    std::fprintf(out_, "Linovex (headless): call log %s (%s), trace %s (%s)\n", cp1252ToUtf8(engine_.LogPath).c_str(),
                 onOff(engine_.LogOption), cp1252ToUtf8(engine_.TracePath).c_str(), onOff(engine_.TraceOption));
    const char* clock = engine_.ClockOption == 0 ? "off"
                        : networkTimeActive()    ? "off while network time keeps this machine's clock"
                                                 : "on";
    std::fprintf(out_, "Clock from the line: %s\n", clock);
    std::fflush(out_);
}

void HeadlessMonitor::openCapture() {
    const std::string path = capturePathFor(options_.capturePath, engine_.TracePath);
    if (path.empty()) return;
    std::string error;
    if (!capture_.open(path, error)) {
        std::fprintf(err_, "linovex: no capture: %s\n", error.c_str());
        std::fflush(err_);
    }
}

bool HeadlessMonitor::openEventServer() {
    const std::string text = options_.eventServer ? *options_.eventServer
                                                  : profile::readString("Linovex", "EventServer", "");
    if (text.empty()) return true;
    EventServerAddress address;
    std::string error = "not ADDR:PORT with a numeric address";
    if (parseEventServerAddress(text, address) && eventServer_.open(address, error)) return true;
    std::fprintf(err_, "linovex: no event server on %s: %s\n", text.c_str(), error.c_str());
    std::fflush(err_);
    return false;
}

bool HeadlessMonitor::openMqtt() {
    MqttSettings settings;
    std::string error;
    if (readMqttSettings(options_.mqtt, settings, error)) {
        if (settings.host.empty()) return true;  // off
        if (mqtt_.start(settings, error)) return true;
    }
    sayError("no MQTT output: " + error);
    return false;
}

bool HeadlessMonitor::setUp() {
    readOptionsFromProfile(engine_);
    applyCommandLineOptions();
    openCapture();
    if (!openEventServer()) return false;
    if (!openMqtt()) return false;
    switchOnPhoneBook(engine_);
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), engine_.PhoneBookActive != 0,
                                              phoneBookNames(engine_));
    // Free rows are where every channel starts: only changes from there are printed.
    for (std::size_t row = 0; row < shownRows_.size(); ++row) {
        shownRows_[row] = rows_->RefreshRow(engine_.calls, kNoCall, false, 0);
    }
    printStartInfo();
    engine_.LastRRTime = engine_.clock().secondsSince1970();
    return startRegistration();
}

void HeadlessMonitor::reset() {
    checks_.clearAllCalls();
    registration_->CapiStop();
    engine_.clearPremiumAlarm();
    if (startRegistration()) {
        printLine("Reset (SIGHUP): calls cleared, CAPI registered anew");
    } else {
        printLine("Reset (SIGHUP): calls cleared; CAPI could not be started");
        scheduleRetry();
    }
}

void HeadlessMonitor::releaseRegistration() {
    // The registration stays away until the silent D-channel check starts it again.
    registration_->CapiStop();
    printLine("CAPI released (SIGUSR1); registering again when the line has been silent for 60 s");
}

int HeadlessMonitor::loop() {
    const int signalFd = signalFd_;
    const int timerFd = openTickTimer();
    if (timerFd < 0 || wakeFd_ < 0) {
        std::fprintf(err_, "linovex: cannot set up the event loop\n");
        return 1;
    }
    int exitCode = -1;
    std::vector<pollfd> fds;
    while (exitCode < 0) {
        fds.assign({{wakeFd_, POLLIN, 0}, {timerFd, POLLIN, 0}, {signalFd, POLLIN, 0}});
        eventServer_.pollFds(fds);
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
        if (std::any_of(fds.begin() + 3, fds.end(), [](const pollfd& fd) { return fd.revents != 0; })) {
            eventServer_.service();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            drain(wakeFd_);
            registration_->serveHandOver();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain(timerFd);  // ticks that piled up while busy count once
            if (!checks_.tick()) exitCode = 1;
            retryRegistration();
        }
        if ((fds[2].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                switch (info.ssi_signo) {
                    case SIGHUP: reset(); break;
                    case SIGUSR1: releaseRegistration(); break;
                    default: exitCode = 0; break;
                }
            }
        }
    }
    registration_->CapiStop();
    ::close(timerFd);
    return exitCode;
}

int HeadlessMonitor::run() {
    if (!blockLoopSignals()) return 1;
    signalFd_ = openSignalFd();
    if (signalFd_ < 0) {
        std::fprintf(err_, "linovex: cannot set up the event loop\n");
        return 1;
    }
    // SIGINT or SIGTERM while a start waits for the driver (a server that never answers)
    // ends that start at once; the monitor then ends as after any stop request.
    const int signalFd = signalFd_;
    registration_->setStopCheck([this, signalFd] {
        pollfd pending{signalFd, POLLIN, 0};
        if (::poll(&pending, 1, 0) <= 0) return stopRequested_;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        timespec none{};
        siginfo_t info{};
        // Only the ending signals are taken here; SIGHUP and SIGUSR1 wait for the loop.
        if (::sigtimedwait(&set, &info, &none) > 0) stopRequested_ = true;
        return stopRequested_;
    });
    const bool started = setUp();
    int exitCode = 0;
    if (stopRequested_) exitCode = 0;
    else if (!started) exitCode = 1;
    else exitCode = loop();
    ::close(signalFd_);
    signalFd_ = -1;
    return exitCode;
}

}  // namespace linovex
