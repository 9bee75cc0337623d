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
#include "app/headless/row_line.h"
#include "app/runtime/web_output.h"
#include "events/event_format.h"
#include "util/files.h"
#include "util/text.h"

namespace linovex {

namespace {

// The timer puts this whole value into tv_nsec, which must stay below one second, so kTickMs has
// to be less than 1000.
constexpr long kTickNanoseconds = static_cast<long>(kTickMs) * 1000L * 1000L;

// One set serves both the thread mask and the signalfd. A signal added here is blocked and read by
// the loop, where the switch treats an unlisted one as a request to end.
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

// The signals must be blocked already: an unblocked one would still take its default action
// instead of waiting to be read. The descriptor is a blocking one, so it is read after poll() has
// reported it.
int openSignalFd() {
    const sigset_t set = loopSignals();
    return signalfd(-1, &set, SFD_CLOEXEC);
}

// The monotonic clock keeps the ticks even when the machine's time of day is set from the line.
// it_value arms the first tick and it_interval the following ones; a zero it_value would leave the
// timer disarmed.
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
    // Such a descriptor hands out exactly eight bytes and falls back to zero when read. With
    // nothing pending a read of the timer would block, so the loop calls this after POLLIN.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

}  // namespace

// --json: the call events on standard output, one JSON object a line.
class HeadlessMonitor::JsonLines final : public SessionOutput {
public:
    explicit JsonLines(std::FILE* out) : out_(out) {}
    void callEvent(const CallEvent& event) override {
        std::fputs(formatJsonLine(event).c_str(), out_);
        std::fflush(out_);
    }

private:
    std::FILE* out_;
};

HeadlessMonitor::HeadlessMonitor(capi::CapiDriverSource& driver, std::FILE* out, std::FILE* err,
                                 HeadlessOptions options)
    : out_(out), err_(err), options_(std::move(options)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const int wakeFd = wakeFd_;
    SessionPorts ports{driver, clock_,
                       [wakeFd] {
                           const std::uint64_t one = 1;
                           [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
                       },
                       [this](const std::string& text) { sayError(text); }};
    session_ = std::make_unique<MonitorSession>(ports, static_cast<const SessionOptions&>(options_),
                                                RestartPolicy::Retry);
    // First: what the terminal shows comes before what goes to other programs.
    session_->engine().events().subscribe(*this);
    if (options_.json) {
        json_ = std::make_unique<JsonLines>(out_);
        session_->addOutput(*json_);
    }
}

HeadlessMonitor::~HeadlessMonitor() {
    session_->stopCapi();
    if (json_) session_->removeOutput(*json_);
    session_->engine().events().unsubscribe(*this);
    session_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void HeadlessMonitor::sayError(const std::string& text) const {
    // Also called from the MQTT connection's thread: one whole line per call.
    std::fprintf(err_, "linovex: %s\n", text.c_str());
    std::fflush(err_);
}

void HeadlessMonitor::premiumAlarm(AlarmChange change) {
    if (options_.quiet) {
        // The window's alarm comes to the front after every trace indication while it is pending.
        if (change == AlarmChange::Repeated) presentPremiumAlarm();
        return;
    }
    // Once when raised, then a reminder at most every 10 seconds while it is pending.
    constexpr std::uint32_t kReminderMs = 10000;
    const std::uint32_t now = engine().clock().tickCount();
    if (change == AlarmChange::Raised || (change == AlarmChange::Repeated && now - lastAlarmTick_ >= kReminderMs)) {
        lastAlarmTick_ = now;
        presentPremiumAlarm();
    }
}

void HeadlessMonitor::presentPremiumAlarm() {
    printStatus(engine().premiumAlarmText(), true);
    if (!options_.json && ::isatty(::fileno(out_)) != 0) std::fputc('\a', out_);
    std::fflush(out_);
}

// Shares lastStatus_ with showStatus(), so the same text arriving by both ways in succession is
// printed once.
void HeadlessMonitor::statusWritten(std::string_view text) { printStatus(text, false); }

void HeadlessMonitor::presentFailure(const capi::StartResult& result) {
    if (result.ok() || result.failure == capi::StartFailure::Stopped) return;
    std::string line = cp1252ToUtf8(result.caption) + ": " + cp1252ToUtf8(result.text);
    if (!result.cause.empty()) line += "\nlinovex: " + result.cause;
    // A restart that fails again for the same reason is said once.
    if (session_->retryPending() && line == lastError_) return;
    lastError_ = line;
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

void HeadlessMonitor::rowsChanged(std::uint32_t controller) {
    DChannelEngine& engine = session_->engine();
    if (options_.quiet || static_cast<int>(controller) > std::max(engine.ControllerCount, 1)) return;
    const ControllerRefresh refresh = session_->refreshRows(static_cast<int>(controller), false);
    for (const RowUpdate& update : refresh.rows) {
        RowView& shown = shownRows_[static_cast<std::size_t>(update.row)];
        if (update.view == shown) continue;
        shown = update.view;
        printLine(headlessRowLine(controller, update.row % 2 + 1, update.view.status, update.channel));
    }
}

void HeadlessMonitor::callLogged(const LoggedCall& call) {
    if (options_.quiet) return;
    constexpr std::uint32_t kSecondsPerMinute = 60;
    const CallRecord& r = *call.record;
    const auto orQuestionMark = [](std::string_view number) { return number.empty() ? std::string("?") : std::string(number); };
    char duration[32];
    std::snprintf(duration, sizeof duration, "%02u:%02u", call.seconds / kSecondsPerMinute,
                  call.seconds % kSecondsPerMinute);
    const std::string line = "ISDN" + std::to_string(call.controller) + " Ende " + orQuestionMark(ownNumber(r)) +
                             (r.incoming != 0 ? " < " : " > ") + orQuestionMark(remoteNumber(r)) + " Dauer " + duration;
    printLine(line);
}

void HeadlessMonitor::sayRetry(std::chrono::milliseconds delay, const char* what) {
    std::fprintf(err_, "linovex: %s; next try in %.1f s, then less often\n", what,
                 static_cast<double>(delay.count()) / 1000.0);
    std::fflush(err_);
}

void HeadlessMonitor::presentTick(const TickOutcome& outcome) {
    if (outcome.failedRestart) presentFailure(*outcome.failedRestart);
    if (outcome.failedRetry) presentFailure(*outcome.failedRetry);
    if (outcome.retryIn) sayRetry(*outcome.retryIn, "CAPI could not be started again");
    if (outcome.registeredAgain) {
        lastError_.clear();
        printLine("CAPI registered again");
    }
}

// The text is remembered even when printLine() then drops it for --json.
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
        const LocalTime t = engine().clock().localTime();
        std::fprintf(out_, "%02d:%02d:%02d %s\n", t.hour, t.minute, t.second, cp1252ToUtf8(text).c_str());
    }
    std::fflush(out_);
}

void HeadlessMonitor::printStartInfo() {
    if (options_.quiet || options_.json) return;
    const DChannelEngine& engine = session_->engine();
    // A file that is on but cannot be written is said here, not found out after the first call.
    const auto state = [](std::uint8_t option, const std::string& path) {
        if (option == 0) return std::string("off");
        const std::string why = whyNotAppendable(path);
        return why.empty() ? std::string("on") : "on, but it cannot be written: " + why;
    };
    std::fprintf(out_, "Linovex (headless): call log %s (%s), trace %s (%s)\n", cp1252ToUtf8(engine.LogPath).c_str(),
                 state(engine.LogOption, engine.LogPath).c_str(), cp1252ToUtf8(engine.TracePath).c_str(),
                 state(engine.TraceOption, engine.TracePath).c_str());
    const char* clock = engine.ClockOption == 0 ? "off"
                        : networkTimeActive()   ? "off while network time keeps this machine's clock"
                                                : "on";
    std::fprintf(out_, "Clock from the line: %s\n", clock);
    // The outputs that were opened, where to find them.
    if (session_->capture().isOpen()) std::fprintf(out_, "Capture: %s\n", session_->capture().path().c_str());
    if (session_->lineServer().isOpen()) {
        std::fprintf(out_, "Event server: %s (%s format)\n", session_->lineServer().addressText().c_str(),
                     session_->options().eventFormat == EventFormat::Json ? "json" : "line");
    }
    if (const WebOutput* web = session_->web()) std::fprintf(out_, "Web view: %s\n", web->server().url().c_str());
    std::fflush(out_);
}

bool HeadlessMonitor::setUp() {
    session_->readOptions();
    std::string error;
    if (!session_->openOutputs(error)) {
        sayError(error);
        return false;
    }
    session_->switchOnPhoneBook();
    // Free rows are where every channel starts: only changes from there are printed.
    for (std::size_t row = 0; row < shownRows_.size(); ++row) {
        shownRows_[row] = session_->rows().RefreshRow(engine().calls, kNoCall, false, 0);
    }
    printStartInfo();
    const capi::StartResult started = session_->startCapi();
    presentFailure(started);
    return started.ok();
}

void HeadlessMonitor::reset() {
    const ResetOutcome outcome = session_->reset();
    if (outcome.start.ok()) {
        printLine("Reset (SIGHUP): calls cleared, CAPI registered anew");
        return;
    }
    presentFailure(outcome.start);
    printLine("Reset (SIGHUP): calls cleared; CAPI could not be started");
    if (outcome.retryIn) sayRetry(*outcome.retryIn, "CAPI could not be started again");
}

void HeadlessMonitor::releaseRegistration() {
    // The registration stays away until the silent D-channel check starts it again.
    session_->stopCapi();
    printLine("CAPI released (SIGUSR1); registering again when the line has been silent for 60 s");
}

int HeadlessMonitor::loop() {
    const int signalFd = signalFd_;
    const int timerFd = openTickTimer();
    if (timerFd < 0 || wakeFd_ < 0) {
        std::fprintf(err_, "linovex: cannot set up the event loop\n");
        return 1;
    }
    constexpr std::size_t kOwnFds = 3;
    int exitCode = -1;
    std::vector<pollfd> fds;
    while (exitCode < 0) {
        fds.assign({{wakeFd_, POLLIN, 0}, {timerFd, POLLIN, 0}, {signalFd, POLLIN, 0}});
        session_->pollFds(fds);
        // An output with a time of its own (a program's time limit, a line held back) bounds the wait.
        const auto due = session_->serviceIn();
        const int timeout = due ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(due->count(), 60000)) : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) continue;  // EINTR
        if (ready == 0 ||
            std::any_of(fds.begin() + kOwnFds, fds.end(), [](const pollfd& fd) { return fd.revents != 0; })) {
            session_->service();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            drain(wakeFd_);
            const HandOverOutcome handOver = session_->serveHandOver();
            if (handOver.connectionLost) {
                sayError(*handOver.connectionLost);
                if (handOver.retryIn) sayRetry(*handOver.retryIn, "registering again");
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain(timerFd);  // ticks that piled up while busy count once
            presentTick(session_->tick());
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
        // SIGINT or SIGTERM taken by the stop check while a start (a retry, a restart, a
        // reset) waited for the driver: that start gave up, and the monitor ends.
        if (stopRequested_) exitCode = 0;
    }
    session_->stopCapi();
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
    session_->setStopCheck([this, signalFd] {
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
