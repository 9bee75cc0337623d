#include "app/headless/headless_monitor.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

#include "app/monitor_setup.h"
#include "dchannel/call_log.h"
#include "dchannel/call_table.h"
#include "util/clock.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr long kTickNanoseconds = 200L * 1000L * 1000L;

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
      bridge_(*this),
      checks_(*this) {
    const int wakeFd = wakeFd_;
    registration_ = std::make_unique<capi::CapiRegistration>(
        driver_, bridge_,
        [wakeFd] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        },
        options_.timing);
    setMonitorServices(this);
    bridge_.setFrameTap([this](std::uint32_t controller, std::uint8_t directionByte, std::span<const std::uint8_t> frame) {
        const std::string error = capture_.frameSeen(controller, directionByte, frame);
        if (!error.empty()) {
            std::fprintf(err_, "linovex: capture stopped: %s\n", error.c_str());
            std::fflush(err_);
        }
    });
}

HeadlessMonitor::~HeadlessMonitor() {
    registration_.reset();  // stops a running registration
    setMonitorServices(nullptr);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void HeadlessMonitor::refreshController(int, bool) {}

void HeadlessMonitor::presentPremiumAlarm() {
    // Every repetition is printed, like the window's alarm that comes to the front each time.
    printStatus(premiumAlarmText(), true);
    if (::isatty(::fileno(out_)) != 0) std::fputc('\a', out_);
    std::fflush(out_);
}

void HeadlessMonitor::showStatus(const std::string& text) { printStatus(text, false); }

void HeadlessMonitor::setStatusLine(std::string_view text) { printStatus(text, false); }

void HeadlessMonitor::showError(const std::string& text, const std::string& caption) {
    std::fprintf(err_, "%s: %s\n", cp1252ToUtf8(caption).c_str(), cp1252ToUtf8(text).c_str());
    std::fflush(err_);
}

bool HeadlessMonitor::setPcClock(const LocalTime& time) {
    SystemClock clock;
    return clock.setLocalTime(time);  // refused without the privilege, silently
}

std::string HeadlessMonitor::capiStatusText() { return registration_->CapiStatusText(); }

bool HeadlessMonitor::restartCapi() {
    registration_->CapiStop();
    return registration_->CapiStart();
}

void HeadlessMonitor::printStatus(std::string_view text, bool always) {
    if (!always && text == lastStatus_) return;
    lastStatus_ = std::string(text);
    std::fprintf(out_, "%s\n", cp1252ToUtf8(text).c_str());
    std::fflush(out_);
}

void HeadlessMonitor::openCapture() {
    const std::string path = capturePathFor(options_.capturePath);
    if (path.empty()) return;
    std::string error;
    if (!capture_.open(path, error)) {
        std::fprintf(err_, "linovex: no capture: %s\n", error.c_str());
        std::fflush(err_);
    }
}

bool HeadlessMonitor::setUp() {
    readOptionsFromProfile();
    openCapture();
    switchOnPhoneBook();
    LastRRTime = currentClock().secondsSince1970();
    return registration_->CapiStart();
}

bool HeadlessMonitor::reset() {
    checks_.clearAllCalls();
    registration_->CapiStop();
    const bool started = registration_->CapiStart();
    PremiumAlarm = 0;
    return started;
}

void HeadlessMonitor::releaseRegistration() {
    // The registration stays away until the silent D-channel check starts it again.
    registration_->CapiStop();
}

int HeadlessMonitor::loop() {
    const int signalFd = openSignalFd();
    const int timerFd = openTickTimer();
    if (signalFd < 0 || timerFd < 0 || wakeFd_ < 0) {
        std::fprintf(err_, "linovex: cannot set up the event loop\n");
        return 1;
    }
    int exitCode = -1;
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {timerFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    while (exitCode < 0) {
        if (::poll(fds, 3, -1) < 0) continue;  // EINTR
        if ((fds[0].revents & POLLIN) != 0) {
            drain(wakeFd_);
            registration_->serveHandOver();
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain(timerFd);  // ticks that piled up while busy count once
            if (!checks_.tick()) exitCode = 1;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                switch (info.ssi_signo) {
                    case SIGHUP:
                        if (!reset()) exitCode = 1;
                        break;
                    case SIGUSR1: releaseRegistration(); break;
                    default: exitCode = 0; break;
                }
            }
        }
    }
    registration_->CapiStop();
    ::close(timerFd);
    ::close(signalFd);
    return exitCode;
}

int HeadlessMonitor::run() {
    if (!blockLoopSignals()) return 1;
    if (!setUp()) return 1;
    return loop();
}

}  // namespace linovex
