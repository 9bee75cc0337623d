#include "capi/access/capi_registration.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "capi/access/frame_peek.h"
#include "capi/access/management_call.h"
#include "capi/indication_answers.h"
#include "capi/registration_rules.h"
#include "capi/registration_texts.h"
#include "util/clock.h"

namespace linovex::capi {
namespace {

// libcapi20 hands out messages in receive buffers of at least this size; a length field
// claiming more is cut to it.
constexpr std::size_t kDriverReceiveBufferSize = kLibraryReceiveBuffer;
constexpr int kHighestController = kMaxControllers;
constexpr int kFirstController = 1;

std::string systemError(int error) { return error == 0 ? std::string("no system error") : std::strerror(error); }

std::string outcomeText(ManagementCall::Outcome outcome, std::chrono::milliseconds bound) {
    switch (outcome) {
        case ManagementCall::Outcome::TimedOut:
            return "no answer within " + std::to_string(bound.count()) + " ms";
        case ManagementCall::Outcome::Stuck: return "the call did not return";
        default: return "";
    }
}

}  // namespace

CapiRegistration::CapiRegistration(CapiDriverSource& source, CapiEvents& events, Clock& clock,
                                   std::function<void()> notifyWindow, RegistrationTiming timing)
    : source_(source), events_(events), clock_(clock), notifyWindow_(std::move(notifyWindow)), timing_(timing) {}

CapiRegistration::~CapiRegistration() { CapiStop(); }

bool CapiRegistration::CapiThreadRunning() const { return thread_ && thread_->state().CapiThreadRunning; }

void CapiRegistration::unload() {
    if (CapiDriver && libraryStuck_) CapiDriver->keepLoaded();
    CapiDriver.reset();
}

StartResult CapiRegistration::fail(StartFailure failure, std::string text, std::string cause) {
    StartResult result{failure, std::move(text), capiErrorCaption(), std::move(cause)};
    if (failure == StartFailure::Stopped) result.text.clear();
    // The library keeps its management connection open after a failed call; the next start
    // must find a fresh one.
    if (installedThisStart_ && !libraryStuck_) dropManagementConnection();
    unload();
    return result;
}

StartResult CapiRegistration::connectionFailure(const std::string& what, int error) {
    return fail(StartFailure::Connection, notInstalledText(), what + " - " + describeConfig(config_) + ": " + why(error));
}

std::string CapiRegistration::why(int error) const {
    // A driver in a process of its own knows better than errno what went wrong (it crashed).
    if (CapiDriver) {
        if (auto lost = CapiDriver->lostConnection()) return *lost;
    }
    return systemError(error);
}

void CapiRegistration::dropManagementConnection() {
    // The library closes its management connection only when an application is released;
    // a placeholder application id (no connection of its own) lets it do that now.
    const CapiFunctions& f = CapiDriver->functions();
    if (f.allocApplId == nullptr || !remote()) return;
    const unsigned placeholder = f.allocApplId(-1);
    if (placeholder != 0) f.release(placeholder);
}

StartResult CapiRegistration::CapiStart() {
    if (CapiDriver) CapiStop();
    lossCause_.clear();
    lossWhat_.clear();
    lostPending_ = false;
    installedThisStart_ = false;
    lastStart_ = startSteps();
    return lastStart_;
}

StartResult CapiRegistration::startSteps() {
    if (libraryStuck_)
        return {StartFailure::LibraryStuck, notInstalledText(), capiErrorCaption(),
                "an earlier call into libcapi20 never returned; restart the monitor"};
    const auto missing = [this](const char* usual) {
        const std::string why = source_.whyMissing();
        return fail(StartFailure::DriverMissing, notInstalledText(),
                    why.empty() ? std::string("libcapi20 (") + kCapiLibraryName + ") " + usual : why);
    };
    if (!source_.FindCapiDriver()) return missing("was not found in the system library folders");
    // A driver file that cannot be loaded, or lacks an entry point, is no usable CAPI.
    CapiDriver = source_.load();
    if (!CapiDriver) return missing("could not be loaded");
    const CapiFunctions f = CapiDriver->functions();
    config_ = readCapiConfig();

    ManagementCall call(config_, std::chrono::steady_clock::now() + timing_.managementBound, stopRequested_,
                        timing_.releaseBound,
                        [driver = CapiDriver.get()] { return driver->abandonCalls("the CAPI process was ended"); });
    // Runs one management call; a call that did not come back in time is a lost connection.
    std::string late;
    auto run = [&](const std::function<void(CallSlot&)>& body) {
        const auto outcome = call.run(body);
        if (outcome == ManagementCall::Outcome::Stuck) libraryStuck_ = true;
        late = outcome == ManagementCall::Outcome::Done ? std::string() : outcomeText(outcome, timing_.managementBound);
        return outcome;
    };
    auto interrupted = [&](ManagementCall::Outcome o) { return o == ManagementCall::Outcome::Stopped; };

    auto outcome = run([isInstalled = f.isInstalled](CallSlot& s) { s.result = isInstalled(); });
    if (interrupted(outcome)) return fail(StartFailure::Stopped, {}, "stopped while connecting");
    if (!late.empty()) return connectionFailure("connecting: " + late, 0);
    if (call.slot().result != kCapiNoError) {
        // Without a REMOTE line the library used the local device.
        const StartFailure failure = remote() ? StartFailure::Connection : StartFailure::NotInstalled;
        return fail(failure, notInstalledText(),
                    "CAPI not reachable - " + describeConfig(config_) + ": " + why(call.slot().error));
    }
    installedThisStart_ = true;
    if (f.driverName != nullptr) {
        // The library's own reading of its configuration decides the framing.
        if (const char* name = f.driverName(); name != nullptr && *name != '\0') config_.module = moduleOf(name);
    }

    outcome = run([getVersion = f.getVersion](CallSlot& s) { s.returnedNull = getVersion(0, s.buffer.data()) == nullptr; });
    if (interrupted(outcome)) return fail(StartFailure::Stopped, {}, "stopped while asking the version");
    if (!late.empty()) return connectionFailure("asking the CAPI version: " + late, 0);
    if (call.slot().returnedNull) return connectionFailure("asking the CAPI version failed", call.slot().error);
    std::array<std::uint32_t, 4> rawVersion{};
    std::memcpy(rawVersion.data(), call.slot().buffer.data(), sizeof rawVersion);
    const DriverVersion version = reduceVersion(rawVersion[0], rawVersion[1], rawVersion[2], rawVersion[3]);
    if (!isCapiVersionAccepted(version))
        return fail(StartFailure::WrongVersion, notInstalledText(),
                    "the driver offers CAPI " + std::to_string(version.capiMajor) + "." +
                        std::to_string(version.capiMinor) + ", 2.0 is needed");

    outcome = run([getManufacturer = f.getManufacturer](CallSlot& s) {
        s.returnedNull = getManufacturer(0, s.buffer.data()) == nullptr;
    });
    if (interrupted(outcome)) return fail(StartFailure::Stopped, {}, "stopped while asking the manufacturer");
    if (!late.empty()) return connectionFailure("asking the manufacturer: " + late, 0);
    // A failing call is a lost connection, not an adapter of the wrong make.
    if (call.slot().returnedNull) return connectionFailure("asking the manufacturer failed", call.slot().error);
    std::array<char, kManufacturerBufferSize> manufacturerBuffer{};
    std::memcpy(manufacturerBuffer.data(), call.slot().buffer.data(), manufacturerBuffer.size() - 1);
    const std::string manufacturer(manufacturerBuffer.data());

    variant_ = traceVariantFor(manufacturer);
    capiStatusText_ = statusText(manufacturer, version);
    events_.showStatus(capiStatusText_);
    if (!isDriverAccepted(capiStatusText_))
        return fail(StartFailure::WrongManufacturer, wrongManufacturerText(), {});

    outcome = run([getProfile = f.getProfile](CallSlot& s) { s.result = getProfile(0, s.buffer.data()); });
    if (interrupted(outcome)) return fail(StartFailure::Stopped, {}, "stopped while asking the profile");
    if (!late.empty()) return connectionFailure("asking the profile: " + late, 0);
    // The remote modules report a request that got no answer this way; the controller
    // count would be a guess.
    if (remote() && call.slot().result == kCapiMsgOsResourceError)
        return connectionFailure("asking the profile failed", call.slot().error);
    const ControllerCounts counts =
        controllerCountsFromProfile(std::span<const std::uint8_t>(call.slot().buffer.data(), kProfileBufferSize));
    controllerCount_ = counts.capped;

    outcome = run([registerApplication = f.registerApplication](CallSlot& s) {
        s.result = registerApplication(kMaxLogicalConnections, kMaxBDataBlocks, kMaxBDataLength, &s.applId);
    });
    if (interrupted(outcome)) return fail(StartFailure::Stopped, {}, "stopped while registering");
    if (!late.empty()) return connectionFailure("registering: " + late, 0);
    if (call.slot().result != kCapiNoError) {
        std::string cause;
        if (remote()) cause = "REGISTER failed - " + describeConfig(config_) + ": " + why(call.slot().error);
        return fail(remote() ? StartFailure::Connection : StartFailure::RegistrationRefused,
                    registrationErrorText(registrationFailedText(), call.slot().result), cause);
    }
    applId_ = call.slot().applId;
    // Whole frames only, a stall or a broken frame a lost connection: the driver's process
    // watches the application's connection (libcapi20 trusts every length it reads).
    CapiDriver->watchApplication(applId_, timing_.stallBound, timing_.socketTimeout);

    thread_ = std::make_unique<MyCapiThread>(applId_, f.waitForMessage, notifyWindow_, timing_.waitTimeout);
    thread_->Start();

    for (int controller = kFirstController; controller <= kHighestController; ++controller)
        events_.clearControllerCalls(controller);
    for (int controller = kFirstController; controller <= controllerCount_; ++controller)
        SetDChannelTrace(true, static_cast<std::uint32_t>(controller));

    events_.setLastFrameTime(clock_.secondsSince1970());
    return {};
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
    if (!CapiDriver || lostPending_) return;
    const auto bytes = convertToMessage(message.record, message.keepClassFunction, sendBuffer_);
    if (bytes.empty()) return;
    // A failed send on a remote connection (refused, or timed out with part of the frame
    // written) leaves the stream out of step: the driver's process reports it as lost.
    CapiDriver->functions().putMessage(applId_, sendBuffer_.data());
}

void CapiRegistration::markLost(const std::string& cause) {
    if (lostPending_) return;
    lostPending_ = true;
    lossCause_ = cause + " - " + describeConfig(config_);
    lossWhat_ = cause;
}

std::string CapiRegistration::serverName() const {
    if (config_.driver.empty()) return "/dev/capi20";
    const int port = config_.port == -1 || config_.port == 0 ? kRemoteDefaultPort : config_.port;
    return config_.host + ":" + std::to_string(port & 0xFFFF);
}

bool CapiRegistration::serveHandOver() {
    if (!thread_ || !CapiDriver) return false;
    const bool served = thread_->state().handOver.serve([this] { return CapiMessageArrived() == kCapiNoError; });
    if (auto lost = CapiDriver->lostConnection()) markLost(*lost);
    if (lostPending_) releaseLostConnection();
    return served;
}

void CapiRegistration::releaseLostConnection() {
    // No trace-off requests and no confirmations to wait for: the connection is gone.
    thread_->state().CapiStopRequested = true;
    thread_->state().handOver.cancel();
    const bool threadEnded = waitForThreadEnd();
    CapiDriver->functions().release(applId_);
    if (!threadEnded) CapiDriver->keepLoaded();
    thread_.reset();
    unload();
}

unsigned CapiRegistration::CapiMessageArrived() {
    if (!CapiDriver || lostPending_) return kCapiReceiveQueueEmpty;
    constexpr std::size_t bound = kDriverReceiveBufferSize;
    unsigned char* raw = nullptr;
    const unsigned result = CapiDriver->functions().getMessage(applId_, &raw);
    if (result != kCapiNoError) return result;
    if (raw == nullptr) return kCapiReceiveQueueEmpty;
    // Nothing beyond what arrived is read, whatever the message's length field says.
    const auto message = messageBytes(std::span<const std::uint8_t>(raw, bound));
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
    while (pendingConfirmations_ != 0 && !lostPending_ && !CapiDriver->lostConnection()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) break;
        const auto step = std::min(left, timing_.waitTimeout);
        // Fetching blocks on an empty queue, so each fetch waits for "ready" first.
        timeval timeout = toTimeval(step);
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
