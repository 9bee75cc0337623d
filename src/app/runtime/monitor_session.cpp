#include "app/runtime/monitor_session.h"

#include <algorithm>

#include "app/runtime/monitor_setup.h"
#include "events/event_format.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex {

std::string logProblemText(const LogProblem& problem) {
    const std::string path = cp1252ToUtf8(problem.path);
    switch (problem.kind) {
        case LogProblem::Kind::Failing:
            return "the call log " + path + " takes no more lines (disk full?); keeping them until it does";
        case LogProblem::Kind::Recovered:
            return "the call log " + path + " takes lines again; the kept ones are written";
        case LogProblem::Kind::Unopened: {
            std::string why = whyNotAppendable(std::string(problem.path));
            if (why.empty()) why = "it could not be opened";
            return "the call log " + path + " cannot be written (" + why +
                   "): a call's line is lost, and so are the next ones until it can";
        }
        case LogProblem::Kind::Dropped: break;
    }
    return "more than " + std::to_string(problem.pending) + " call log lines waiting; further lines are lost";
}

// The line server: every call event in the chosen format to every client.
class MonitorSession::LineServerOutput final : public SessionOutput {
public:
    LineServerOutput(LineServer& server, EventFormat format) : server_(server), format_(format) {}
    void callEvent(const CallEvent& event) override {
        if (!server_.isOpen()) return;
        const std::string line = formatEvent(format_, event);
        if (!line.empty()) server_.send(line);
    }
    void pollFds(std::vector<pollfd>& fds) const override {
        if (server_.isOpen()) server_.pollFds(fds);
    }
    void service() override {
        if (server_.isOpen()) server_.service();
    }

private:
    LineServer& server_;
    EventFormat format_;
};

// MQTT: the call events, and the channel states through the engine's row changes.
class MonitorSession::MqttSessionOutput final : public SessionOutput {
public:
    explicit MqttSessionOutput(MqttOutput& mqtt) : mqtt_(mqtt) {}
    EngineListener* engineListener() override { return &mqtt_; }
    void callEvent(const CallEvent& event) override { mqtt_.publish(event); }
    void controllersKnown(int count) override { mqtt_.showControllers(count); }

private:
    MqttOutput& mqtt_;
};

MonitorSession::MonitorSession(SessionPorts ports, SessionOptions options, RestartPolicy policy)
    : ports_(std::move(ports)),
      options_(std::move(options)),
      policy_(policy),
      clockSetter_(systemClock_),
      engine_(ports_.clock),
      checks_(engine_, *this, [this] { return restartRegistration(); }),
      callEvents_(engine_),
      capture_([this](const std::string& error) { say("capture stopped: " + error); }),
      lineServer_([this](const std::string& text) { say(text); }),
      mqtt_(engine_, [this](const std::string& text) { say(text); }) {
    registration_ = std::make_unique<capi::CapiRegistration>(ports_.driver, static_cast<capi::CapiEvents&>(*this),
                                                             ports_.clock, ports_.wake, options_.timing);
    if (ports_.dialUp != nullptr) dialUp_.emplace(*ports_.dialUp, engine_.clock());
    if (ports_.messenger != nullptr && dialUp_) voiceServer_.emplace(*ports_.messenger, engine_.clock());
    if (ports_.watcher != nullptr) conflicts_.emplace(*ports_.watcher);
    engine_.LogPath = options_.paths.logPath;
    engine_.TracePath = options_.paths.tracePath;
    engine_.ProgramFolder = options_.paths.programFolder;
    engine_.PhoneBookFolder = options_.paths.phoneBookFolder;
    engine_.setClockSetter(&clockSetter_);
    engine_.events().subscribe(*this);
    if (ports_.sounds != nullptr) {
        sounds_.emplace(*ports_.sounds);
        engine_.events().subscribe(*sounds_);
    }
    engine_.events().subscribe(capture_);
    engine_.events().subscribe(callEvents_);
    callEvents_.addSink([this](const CallEvent& event) {
        for (SessionOutput* output : outputs_) output->callEvent(event);
    });
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), false,
                                              phoneBookNames(engine_));
}

MonitorSession::~MonitorSession() {
    registration_.reset();  // stops a running registration before anything it reports to goes
    for (SessionOutput* output : outputs_) {
        if (EngineListener* listener = output->engineListener()) engine_.events().unsubscribe(*listener);
    }
    engine_.events().unsubscribe(callEvents_);
    engine_.events().unsubscribe(capture_);
    if (sounds_) engine_.events().unsubscribe(*sounds_);
    engine_.events().unsubscribe(*this);
}

void MonitorSession::say(const std::string& text) const {
    if (ports_.say) ports_.say(text);
}

void MonitorSession::readOptions() {
    readOptionsFromProfile(engine_);
    if (options_.log) engine_.LogOption = *options_.log ? 1 : 0;
    if (options_.trace) engine_.TraceOption = *options_.trace ? 1 : 0;
    if (options_.noClock) engine_.ClockOption = 0;
}

bool MonitorSession::switchOnPhoneBook() {
    const bool active = linovex::switchOnPhoneBook(engine_);
    // The Name column comes and goes with the phone book: the model is made anew for it.
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), active,
                                              phoneBookNames(engine_));
    return active;
}

bool MonitorSession::openOutputs(std::string& error) {
    const std::string capturePath = capturePathFor(options_.capturePath, engine_.TracePath);
    if (!capturePath.empty()) {
        std::string why;
        if (!capture_.open(capturePath, why)) say("no capture: " + why);
    }

    const std::string server =
        options_.eventServer ? *options_.eventServer : profile::readString("Linovex", "EventServer", "");
    if (!server.empty()) {
        EventServerAddress address;
        std::string why = "not ADDR:PORT with a numeric address";
        if (!parseEventServerAddress(server, address) || !lineServer_.open(address, why)) {
            error = "no event server on " + server + ": " + why;
            return false;
        }
        lineServerOutput_ = std::make_unique<LineServerOutput>(lineServer_, options_.eventFormat);
        addOutput(*lineServerOutput_);
    }

    MqttSettings settings;
    std::string why;
    if (!readMqttSettings(options_.mqtt, settings, why)) {
        error = "no MQTT output: " + why;
        return false;
    }
    if (!settings.host.empty()) {
        if (!mqtt_.start(settings, why)) {
            error = "no MQTT output: " + why;
            return false;
        }
        mqttOutput_ = std::make_unique<MqttSessionOutput>(mqtt_);
        addOutput(*mqttOutput_);
    }
    return true;
}

void MonitorSession::addOutput(SessionOutput& output) {
    if (std::find(outputs_.begin(), outputs_.end(), &output) != outputs_.end()) return;
    outputs_.push_back(&output);
    if (EngineListener* listener = output.engineListener()) engine_.events().subscribe(*listener);
    if (registration_->registered()) output.controllersKnown(std::max(engine_.ControllerCount, 1));
}

void MonitorSession::removeOutput(SessionOutput& output) {
    const auto found = std::find(outputs_.begin(), outputs_.end(), &output);
    if (found == outputs_.end()) return;
    if (EngineListener* listener = output.engineListener()) engine_.events().unsubscribe(*listener);
    outputs_.erase(found);
}

capi::StartResult MonitorSession::startRegistration() {
    capi::StartResult result = registration_->CapiStart();
    if (result.ok()) {
        retryPending_ = false;
        lossSaid_ = false;
        engine_.ControllerCount = registration_->ControllerCount();
        for (SessionOutput* output : outputs_) output->controllersKnown(engine_.ControllerCount);
    }
    return result;
}

capi::StartResult MonitorSession::startCapi() {
    engine_.LastRRTime = engine_.clock().secondsSince1970();
    return startRegistration();
}

void MonitorSession::stopCapi() { registration_->CapiStop(); }

bool MonitorSession::restartRegistration() {
    // While a retry is planned, the retry's schedule owns the restarts.
    if (retryPending_) return true;
    registration_->CapiStop();
    capi::StartResult result = startRegistration();
    if (result.ok()) return true;
    failedStart_ = std::move(result);
    if (policy_ == RestartPolicy::EndMonitor) return false;
    // A running monitor outlives a line or server that is away for a while: the check pass
    // goes on, and the tick tries again on the back-off schedule.
    return true;
}

std::optional<std::chrono::milliseconds> MonitorSession::scheduleRetry() {
    if (retryPending_) return std::nullopt;
    retryPending_ = true;
    retryDelay_ = options_.retryFirst;
    retryAtTick_ = engine_.clock().tickCount() + static_cast<std::uint32_t>(retryDelay_.count());
    return retryDelay_;
}

void MonitorSession::retryIfDue(TickOutcome& outcome) {
    if (!retryPending_) return;
    const std::uint32_t now = engine_.clock().tickCount();
    if (static_cast<std::int32_t>(now - retryAtTick_) < 0) return;
    registration_->CapiStop();
    capi::StartResult result = startRegistration();
    if (result.ok()) {
        retryPending_ = false;
        outcome.registeredAgain = true;
        engine_.LastFrameTime = engine_.clock().secondsSince1970();
        return;
    }
    outcome.failedRetry = std::move(result);
    retryDelay_ = std::min(retryDelay_ * 2, options_.retryLimit);
    retryAtTick_ = now + static_cast<std::uint32_t>(retryDelay_.count());
}

ResetOutcome MonitorSession::reset() {
    ResetOutcome outcome;
    checks_.clearAllCalls();
    registration_->CapiStop();
    engine_.clearPremiumAlarm();
    outcome.start = startRegistration();
    if (!outcome.start.ok() && policy_ == RestartPolicy::Retry) outcome.retryIn = scheduleRetry();
    return outcome;
}

TickOutcome MonitorSession::tick() {
    TickOutcome outcome;
    collecting_ = &outcome;
    failedStart_.reset();
    const bool running = checks_.tick();
    collecting_ = nullptr;
    if (failedStart_) {
        outcome.failedRestart = std::move(*failedStart_);
        failedStart_.reset();
        if (running && policy_ == RestartPolicy::Retry) outcome.retryIn = scheduleRetry();
        return outcome;
    }
    retryIfDue(outcome);
    return outcome;
}

HandOverOutcome MonitorSession::serveHandOver() {
    HandOverOutcome outcome;
    outcome.served = registration_->serveHandOver();
    if (!registration_->connectionLost()) {
        lossSaid_ = false;
        return outcome;
    }
    if (lossSaid_) return outcome;
    lossSaid_ = true;
    outcome.connectionLost =
        "connection to the CAPI server " + registration_->serverName() + " lost: " + registration_->lossWhat();
    // Not the minute of the silent-line check: a server that comes back is used within seconds.
    outcome.retryIn = scheduleRetry();
    return outcome;
}

void MonitorSession::setStopCheck(std::function<bool()> stopRequested) {
    registration_->setStopCheck(std::move(stopRequested));
}

int MonitorSession::controllerCount() const { return registration_->ControllerCount(); }

std::string MonitorSession::capiStatusText() const { return registration_->CapiStatusText(); }


ControllerRefresh MonitorSession::refreshRows(int controller, bool textOnly) {
    return rows_->RefreshController(engine_.calls, controller, textOnly, engine_.clock().tickCount());
}

void MonitorSession::pollFds(std::vector<pollfd>& fds) const {
    for (const SessionOutput* output : outputs_) output->pollFds(fds);
}

void MonitorSession::service() {
    for (SessionOutput* output : outputs_) output->service();
}

// --- what the CAPI layer tells -----------------------------------------------------------

int MonitorSession::decodeFrame(std::uint32_t controller, FrameDirection direction,
                                std::span<const std::uint8_t> frame) {
    return engine_.receiveFrame(controller, direction, frame);
}

void MonitorSession::premiumAlarmStep() { engine_.repeatPremiumAlarm(); }

void MonitorSession::clearControllerCalls(int controller) {
    if (controller > 0) engine_.ClearControllerCalls(static_cast<std::uint32_t>(controller));
}

void MonitorSession::setLastFrameTime(std::int64_t seconds) { engine_.LastFrameTime = seconds; }

// The driver's text goes to the status line as every other status text does: through the
// engine's listeners, without becoming the call summary (StatusText) the tray shows.
void MonitorSession::showStatus(const std::string& text) { engine_.events().statusWritten(text); }

// --- the check pass's duties ----------------------------------------------------------

void MonitorSession::firstTick() {
    if (collecting_ != nullptr) collecting_->firstTick = true;
}

void MonitorSession::sendPendingNotice() {
    if (voiceServer_) voiceServer_->sendPendingNotice(*rows_, *dialUp_, engine_.ClockMatchCount);
}

void MonitorSession::refreshDurations() {
    if (collecting_ != nullptr) collecting_->durationsDue = true;
}

void MonitorSession::checkDialUp() {
    if (!dialUp_) return;
    dialUp_->CheckDialUp();
    if (collecting_ != nullptr) collecting_->dialUpText = dialUp_->DialUpGadget();
}

void MonitorSession::syncWindowState() {
    if (collecting_ != nullptr) collecting_->syncWindowState = true;
}

void MonitorSession::sendDialUpNotice() {
    if (voiceServer_) voiceServer_->SendDialUpNotice(*dialUp_);
}

void MonitorSession::sendChannelNotice() {
    if (voiceServer_) voiceServer_->SendChannelNotice(*rows_, engine_.ClockMatchCount);
}

void MonitorSession::resetTrayTooltip() {
    if (collecting_ != nullptr) collecting_->resetTrayTooltip = true;
}

bool MonitorSession::checkConflictingPrograms() {
    if (!conflicts_) return true;
    for (const ConflictEvent& event : conflicts_->check()) {
        if (event.kind == ConflictEvent::Kind::Appeared) {
            if (collecting_ != nullptr) collecting_->conflictWarnings.emplace_back(event.program->warning);
            continue;
        }
        // The program has ended: the monitor takes the D-channel trace again.
        showStatus(registration_->CapiStatusText());
        resetTrayTooltip();
        if (!restartRegistration()) return false;
    }
    return true;
}

void MonitorSession::logProblem(const LogProblem& problem) { say(logProblemText(problem)); }

}  // namespace linovex
