#include "capi/access/capi_registration.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "capi/indication_answers.h"
#include "capi/registration_rules.h"
#include "capi/registration_texts.h"
#include "util/clock.h"

namespace linovex::capi {
namespace {

// libcapi20 hands out messages in receive buffers of at least this size; a length field
// claiming more is cut to it.
constexpr std::size_t kDriverReceiveBufferSize = 2048;
constexpr int kHighestController = kMaxControllers;
constexpr int kFirstController = 1;

}  // namespace

CapiRegistration::CapiRegistration(CapiDriverSource& source, CapiEvents& events, std::function<void()> notifyWindow,
                                   RegistrationTiming timing)
    : source_(source), events_(events), notifyWindow_(std::move(notifyWindow)), timing_(timing) {}

CapiRegistration::~CapiRegistration() { CapiStop(); }

bool CapiRegistration::CapiThreadRunning() const { return thread_ && thread_->state().CapiThreadRunning; }

bool CapiRegistration::failStart(const std::string& text) {
    events_.showError(text, capiErrorCaption());
    unload();
    return false;
}

void CapiRegistration::unload() { CapiDriver.reset(); }

bool CapiRegistration::CapiStart() {
    if (CapiDriver) CapiStop();
    if (!source_.FindCapiDriver()) return failStart(notInstalledText());
    // A driver file that cannot be loaded, or lacks an entry point, is no usable CAPI.
    CapiDriver = source_.load();
    if (!CapiDriver) return failStart(notInstalledText());
    const CapiFunctions& f = CapiDriver->functions();

    if (f.isInstalled() != kCapiNoError) return failStart(notInstalledText());

    std::array<std::uint32_t, 4> rawVersion{};
    if (f.getVersion(0, reinterpret_cast<unsigned char*>(rawVersion.data())) == nullptr)
        return failStart(notInstalledText());
    const DriverVersion version = reduceVersion(rawVersion[0], rawVersion[1], rawVersion[2], rawVersion[3]);
    if (!isCapiVersionAccepted(version)) return failStart(notInstalledText());

    std::array<unsigned char, kManufacturerBufferSize> manufacturerBuffer{};
    f.getManufacturer(0, manufacturerBuffer.data());
    manufacturerBuffer.back() = 0;
    const std::string manufacturer(reinterpret_cast<const char*>(manufacturerBuffer.data()));

    variant_ = traceVariantFor(manufacturer);
    capiStatusText_ = statusText(manufacturer, version);
    events_.showStatus(capiStatusText_);
    if (!isDriverAccepted(capiStatusText_)) {
        failStart(wrongManufacturerText());
        events_.openHelp();
        return false;
    }

    CountControllers();

    unsigned applId = 0;
    const unsigned registered = f.registerApplication(kMaxLogicalConnections, kMaxBDataBlocks, kMaxBDataLength, &applId);
    if (registered != kCapiNoError) return failStart(registrationErrorText(registrationFailedText(), registered));
    applId_ = applId;

    thread_ = std::make_unique<MyCapiThread>(applId_, f.waitForMessage, notifyWindow_, timing_.waitTimeout);
    thread_->Start();

    for (int controller = kFirstController; controller <= kHighestController; ++controller)
        events_.clearControllerCalls(controller);
    for (int controller = kFirstController; controller <= controllerCount_; ++controller)
        SetDChannelTrace(true, static_cast<std::uint32_t>(controller));

    events_.setLastFrameTime(currentClock().secondsSince1970());
    return true;
}

int CapiRegistration::CountControllers() {
    std::array<unsigned char, kProfileBufferSize> profile{};
    CapiDriver->functions().getProfile(0, profile.data());
    const ControllerCounts counts = controllerCountsFromProfile(profile);
    controllerCount_ = counts.capped;
    return counts.installed;
}

void CapiRegistration::SetDChannelTrace(bool on, std::uint32_t controller) {
    put(traceRequest(variant_, on, controller, applId16()));
}

void CapiRegistration::put(const OutgoingMessage& message) {
    if (!CapiDriver) return;
    const auto bytes = convertToMessage(message.record, message.keepClassFunction, sendBuffer_);
    if (bytes.empty()) return;
    CapiDriver->functions().putMessage(applId_, sendBuffer_.data());
}

bool CapiRegistration::serveHandOver() {
    if (!thread_ || !CapiDriver) return false;
    return thread_->state().handOver.serve([this] { return CapiMessageArrived() == kCapiNoError; });
}

unsigned CapiRegistration::CapiMessageArrived() {
    if (!CapiDriver) return kCapiReceiveQueueEmpty;
    unsigned char* raw = nullptr;
    const unsigned result = CapiDriver->functions().getMessage(applId_, &raw);
    if (result != kCapiNoError) return result;
    if (raw == nullptr) return kCapiReceiveQueueEmpty;
    const auto message = messageBytes(std::span<const std::uint8_t>(raw, kDriverReceiveBufferSize));
    // A message too short for what the monitor reads is dropped like a failed fetch.
    if (!parseMessage(message, capiMessage_)) return kCapiNoError;
    if (subcommandOf(capiMessage_) == Subcommand::Indication) {
        if (auto answer = HandleIndication(capiMessage_, message, applId16(), events_)) put(*answer);
    } else {
        --pendingConfirmations_;
    }
    return kCapiNoError;
}

bool CapiRegistration::waitForThreadEnd() {
    if (!thread_) return true;
    if (thread_->join(timing_.threadEndBound)) return true;
    // A driver whose wait ignores the time-out: shutting the application's socket down
    // wakes it.
    const CapiFunctions& f = CapiDriver->functions();
    if (f.fileNo != nullptr) {
        const int fd = f.fileNo(applId_);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        if (thread_->join(timing_.threadEndBound)) return true;
    }
    return false;
}

void CapiRegistration::collectConfirmations() {
    const CapiFunctions& f = CapiDriver->functions();
    const auto deadline = std::chrono::steady_clock::now() + timing_.confirmationBound;
    while (pendingConfirmations_ != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) break;
        // Fetching blocks on an empty queue, so each fetch waits for "ready" first.
        timeval timeout = toTimeval(std::min(left, timing_.waitTimeout));
        const unsigned ready = f.waitForMessage(applId_, &timeout);
        if (ready == kCapiReceiveQueueEmpty) continue;
        if (ready != kCapiNoError) break;
        // "Ready" without a message: the connection is gone.
        if (CapiMessageArrived() != kCapiNoError) break;
    }
}

void CapiRegistration::CapiStop() {
    if (!CapiDriver) return;
    pendingConfirmations_ = 0;
    if (thread_) {
        thread_->state().CapiStopRequested = true;
        // A hand-over waiting for this thread would wait for ever: release it. Its message
        // stays queued and is collected below.
        thread_->state().handOver.cancel();
    }
    for (int controller = kHighestController; controller > kFirstController; --controller) {
        if (controller > controllerCount_) continue;
        ++pendingConfirmations_;
        SetDChannelTrace(false, static_cast<std::uint32_t>(controller));
    }
    ++pendingConfirmations_;
    SetDChannelTrace(false, kFirstController);

    const bool threadEnded = waitForThreadEnd();
    // With the waiting thread stuck inside the driver, the driver's wait cannot be trusted
    // to return either.
    if (threadEnded) collectConfirmations();

    CapiDriver->functions().release(applId_);
    if (!threadEnded) CapiDriver->keepLoaded();
    thread_.reset();
    unload();
}

}  // namespace linovex::capi
