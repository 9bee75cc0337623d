/*
 * Runs one monitor by tying the CAPI registration, the call engine, the check pass and the outputs
 * together. Frames come from the registration through decodeFrame() into the engine; the call
 * events that result are handed to each entry of outputs_. Starting, stopping and serving the
 * registration goes through runCapi(), which works inline or on the offload port and in both cases
 * finishes on the session's thread. Failed restarts and lost connections share one back-off
 * schedule, which tick() drives, and tick() also gathers what the front end has to show.
 */
#include "app/runtime/monitor_session.h"

#include <algorithm>
#include <utility>

#include "app/runtime/monitor_setup.h"
#include "app/runtime/web_output.h"
#include "events/event_format.h"
#include "history/history_settings.h"
#include "history/pg_db.h"
#include "hooks/hook_runner.h"
#include "lang/language_choice.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/profile_keys.h"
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
            // The check gets the path's own bytes; the UTF-8 form above is for the message alone.
            // An empty answer means no obstacle was found by now, so a general reason fills the
            // gap.
            std::string why = whyNotAppendable(std::string(problem.path));
            if (why.empty()) why = "it could not be opened";
            return "the call log " + path + " cannot be written (" + why +
                   "): a call's line is lost, and so are the next ones until it can";
        }
        // Dropped leaves the switch for the return below, which also gives the function a result
        // should the kind hold a value outside the enum.
        case LogProblem::Kind::Dropped: break;
    }
    return "more than " + std::to_string(problem.pending) + " call log lines waiting; further lines are lost";
}

// The line server: every call event in the chosen format to every client.
class MonitorSession::LineServerOutput final : public SessionOutput {
public:
    LineServerOutput(LineServer& server, EventFormat format) : server_(server), format_(format) {}
    void callEvent(const CallEvent& event) override {
        // Asked before formatting, so a closed server costs no work per event. An event for which
        // the format yields an empty line is not sent.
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
    std::optional<std::chrono::milliseconds> serviceIn() const override {
        return server_.isOpen() ? server_.serviceIn() : std::nullopt;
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

// The history: every finished call to the stores' own threads, the monitor's file and, with
// HistoryUrl, the site's server (the engine's thread only hands it over); what goes wrong
// with a store is said from its thread.
class MonitorSession::HistoryOutput final : public SessionOutput {
public:
    HistoryOutput(std::vector<history::WriterSettings> stores, const std::function<void(const std::string&)>& say)
        : recorder_([this](history::HistoryCall call) {
              // Each store but the last gets a copy and the last takes the original, so a single
              // store costs no copy. Writing i + 1 < size() instead of i < size() - 1 matters for
              // an empty list, where the subtraction would wrap to a huge number.
              for (std::size_t i = 0; i + 1 < writers_.size(); ++i) writers_[i]->add(call);
              if (!writers_.empty()) writers_.back()->add(std::move(call));
          }) {
        // The recorder's callback reads writers_ when a call finishes, so it is enough that the
        // list is filled here, after the recorder was made.
        for (auto& settings : stores) writers_.push_back(std::make_unique<history::HistoryWriter>(std::move(settings), say));
    }
    EngineListener* engineListener() override { return &recorder_; }
    void callEvent(const CallEvent& event) override { recorder_.callEvent(event); }
    std::size_t failures() const {
        std::size_t sum = 0;
        for (const auto& writer : writers_) sum += writer->failures();
        return sum;
    }

private:
    std::vector<std::unique_ptr<history::HistoryWriter>> writers_;
    history::HistoryRecorder recorder_;  // made after the writers it feeds, gone before them
};

// Programs on call events: started from the session's thread, their pipes and process
// descriptors served by the front end's loop, their time limits by serviceIn.
class MonitorSession::HookOutput final : public SessionOutput {
public:
    HookOutput(hooks::HookSettings settings, const std::function<void(const std::string&)>& say)
        : runner_(std::move(settings), say) {}
    void callEvent(const CallEvent& event) override { runner_.callEvent(event); }
    void pollFds(std::vector<pollfd>& fds) const override { runner_.pollFds(fds); }
    void service() override { runner_.service(); }
    std::optional<std::chrono::milliseconds> serviceIn() const override { return runner_.serviceIn(); }

private:
    hooks::HookRunner runner_;
};

// What the registration tells the session. Inline it goes straight on; while an offloaded call
// runs, it is kept (on that call's thread) and told on the session's thread just before the
// call's done, so the engine only ever runs on the session's thread.
class MonitorSession::KeptCapiEvents final : public capi::CapiEvents {
public:
    using Call = std::function<void(capi::CapiEvents&)>;
    // statusText: the session's copy of the driver's text, written as showStatus reaches it.
    KeptCapiEvents(capi::CapiEvents& session, std::string& statusText) : session_(session), statusText_(statusText) {}

    // keep: from now on the calls are kept; take ends that and hands them over.
    void keep() { keeping_ = true; }
    // Leaves kept_ empty and the switch off, so that the next job starts with a list of its own
    // and calls made between jobs go straight to the session.
    std::vector<Call> take() {
        keeping_ = false;
        return std::exchange(kept_, {});
    }

    int decodeFrame(std::uint32_t controller, FrameDirection direction,
                    std::span<const std::uint8_t> frame) override {
        if (!keeping_) return session_.decodeFrame(controller, direction, frame);
        // The frame is copied because the span only borrows the caller's buffer, which need not
        // last until the replay. The engine has not seen the frame yet, so 0 stands in for its
        // result, and the result of the replay is dropped.
        kept_.emplace_back([controller, direction, bytes = std::vector<std::uint8_t>(frame.begin(), frame.end())](
                               capi::CapiEvents& events) { events.decodeFrame(controller, direction, bytes); });
        return 0;
    }
    void premiumAlarmStep() override {
        pass([](capi::CapiEvents& events) { events.premiumAlarmStep(); });
    }
    void clearControllerCalls(int controller) override {
        pass([controller](capi::CapiEvents& events) { events.clearControllerCalls(controller); });
    }
    void setLastFrameTime(std::int64_t seconds) override {
        pass([seconds](capi::CapiEvents& events) { events.setLastFrameTime(seconds); });
    }
    void showStatus(const std::string& text) override {
        // The text is stored inside the kept call and not right here: that way statusText_ changes
        // on the session's thread, together with the status line.
        pass([this, text](capi::CapiEvents& events) {
            statusText_ = text;
            events.showStatus(text);
        });
    }

private:
    // The one place that chooses between keeping and passing on, for the events without a result.
    // A kept call gets its receiver as an argument when it is replayed, so it holds no reference
    // to one.
    void pass(Call call) {
        if (keeping_) {
            kept_.push_back(std::move(call));
        } else {
            call(session_);
        }
    }

    capi::CapiEvents& session_;
    std::string& statusText_;
    bool keeping_ = false;
    std::vector<Call> kept_;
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
    // Made before the registration, which reports to it from its first call on.
    capiEvents_ = std::make_unique<KeptCapiEvents>(static_cast<capi::CapiEvents&>(*this), capiStatusText_);
    registration_ = std::make_unique<capi::CapiRegistration>(ports_.driver, *capiEvents_, ports_.clock, ports_.wake,
                                                             options_.timing);
    if (ports_.dialUp != nullptr) dialUp_.emplace(*ports_.dialUp, engine_.clock());
    // A voice server exists only together with dialUp_. The notice methods further down rely on
    // this: they test voiceServer_ and then dereference dialUp_ untested.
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
    // The list is walked for each event, so outputs added after construction are served without
    // another sink. They are called in the order in which they were added.
    callEvents_.addSink([this](const CallEvent& event) {
        for (SessionOutput* output : outputs_) output->callEvent(event);
    });
    // Starts without the Name column; switchOnPhoneBook() replaces the model once it is known
    // whether there are names to show.
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), false,
                                              phoneBookNames(engine_));
}

MonitorSession::~MonitorSession() {
    registration_.reset();  // stops a running registration before anything it reports to goes
    // outputs_ holds bare pointers: whoever adds an output must keep it alive until removeOutput()
    // or until this loop has run.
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

// The profile is read first and the start options are laid over it. An unset log or trace option
// leaves the profile's value, a set one wins either way, while noClock can only switch the clock
// option off. With trace on in the profile and options_.trace holding false, TraceOption ends up
// 0.
void MonitorSession::readOptions() {
    readOptionsFromProfile(engine_);
    if (options_.log) engine_.LogOption = *options_.log ? 1 : 0;
    if (options_.trace) engine_.TraceOption = *options_.trace ? 1 : 0;
    if (options_.noClock) engine_.ClockOption = 0;
    // The places come in German or English: the data names German places in German, and
    // English is what any other reader is most likely to read.
    const std::string language = languageCodeInUse() == "de" ? "de" : "en";
    // Detached first, since the assignment below destroys the old directory while callEvents_
    // would still point to it. Keep this order whenever numbers_ is replaced.
    callEvents_.setNumbers(nullptr);
    numbers_ = std::make_unique<NumberDirectory>(readNumberSettings(messagesLocaleOfProcess()), language);
    callEvents_.setNumbers(numbers_.get());
}

// Returns whether the rows have names, which is not the same as whether the phone book is active:
// contacts alone are enough for true. The row model, MQTT and, if it runs, the web view get fresh
// lookups here, so that they agree on the names.
bool MonitorSession::switchOnPhoneBook() {
    const bool active = linovex::switchOnPhoneBook(engine_);
    // The Name column comes and goes with the names: the model is made anew for it. Contacts
    // name callers without any voice server's folder, so they bring the column too.
    const bool names = active || !profile::readString(profile::keys::kContacts).empty();
    rows_ = std::make_unique<ChannelRowModel>(fetchStateTexts(), names, rowNames(), rowPlaces());
    mqtt_.setNames(rowNames());
    if (webOutput_) {
        webOutput_->setLookups(rowNames(), rowPlaces());
    }
    return names;
}

NameLookup MonitorSession::rowNames() {
    // The phone book is asked first and its name wins; contacts fill in only where it has none.
    // The book lookup is held by value, whereas numbers_ is read through the session at each call,
    // so a directory made anew by readOptions() is used at once and none at all is allowed.
    return [this, book = phoneBookNames(engine_)](std::string_view remote, std::string_view own) {
        std::string name = book(remote, own);
        if (!name.empty() || numbers_ == nullptr) return name;
        const NumberDescription d = numbers_->describe(remote);
        return d.contact ? utf8ToCp1252(d.contact->name) : std::string();
    };
}

PlaceLookup MonitorSession::numberPlaces() {
    // The same directory as the call events', asked when the row is drawn: readOptions() may
    // have made it anew since.
    return [this](std::string_view remote) {
        if (numbers_ == nullptr) return std::string();
        const NumberDescription d = numbers_->describe(remote);
        // A number with a contact gets no place, because rowNames() can already give that
        // contact's name. The text is turned into code page 1252, as the names are.
        return d.contact ? std::string() : utf8ToCp1252(d.facts.place);
    };
}

std::size_t MonitorSession::historyFailures() const { return historyOutput_ ? historyOutput_->failures() : 0; }

PlaceLookup MonitorSession::rowPlaces() {
    // The flag is read when the lookup is made and not for each row, so a changed setting shows
    // once the lookups are made again. An empty lookup stands for no places.
    return profile::readFlag(profile::keys::kPlaceInNames) ? numberPlaces() : PlaceLookup();
}

web::MonitorFigures MonitorSession::figures() const {
    web::MonitorFigures f;
    f.frames = framesReceived_;
    // Taken from the copy in capiState_ and not from registration_, which may be at work on the
    // offload's thread at this moment.
    f.registered = capiState_.registered;
    f.controllers = capiState_.controllers;
    f.registrationRestarts = registrationRestarts();
    f.lineServerClients = lineServer_.clientCount();
    f.lineServerDropped = lineServer_.droppedCount();
    // No client and a client without a connection both give 0.
    f.mqttConnected = mqtt_.client() != nullptr && mqtt_.client()->connected() ? 1 : 0;
    f.historyOn = historyOutput_ != nullptr;
    f.historyFailures = historyFailures();
    return f;
}

// Opens whatever the options and the profile ask for. A web view, event server or MQTT output that
// was asked for and cannot run makes this fail with a message in error; a capture that cannot be
// opened and the warnings about history and hooks are merely said, and the start goes on.
bool MonitorSession::openOutputs(std::string& error) {
    // The web view first: one asked for where it must not run stops the start before anything opened.
    std::string webError;
    std::optional<web::WebSettings> webSettings = web::readWebSettings(options_.web, webError);
    if (!webError.empty()) {
        error = "no web view: " + webError;
        return false;
    }

    const std::string capturePath = capturePathFor(options_.capturePath, engine_.TracePath);
    if (!capturePath.empty()) {
        std::string why;
        if (!capture_.open(capturePath, why)) say("no capture: " + why);
    }

    // A given option wins even when it is empty, which makes it the way to switch off a server
    // named in the profile.
    const std::string server =
        options_.eventServer ? *options_.eventServer : profile::readString("Linovex", "EventServer", "");
    if (!server.empty()) {
        EventServerAddress address;
        // Preset for an address that does not parse, since open() is then not reached. When it is
        // reached, open() gets the same string for its own reason.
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
    // An empty host means that no MQTT output is wanted, which is no error.
    if (!settings.host.empty()) {
        if (!mqtt_.start(settings, why)) {
            error = "no MQTT output: " + why;
            return false;
        }
        mqttOutput_ = std::make_unique<MqttSessionOutput>(mqtt_);
        addOutput(*mqttOutput_);
    }

    std::string warning;
    // The same warning string serves both settings readers and is said once after the block, so a
    // warning is heard even when no history is opened.
    if (auto historySettings = history::readHistorySettings(options_.paths.logFolder(), warning)) {
        historySettings->callLog = engine_.LogPath;
        // The stored call reaches the front end's port and the web view's pages.
        historySettings->stored = [stored = ports_.historyStored, hub = &webHub_](const history::HistoryCall& call) {
            if (stored) stored(call);
            hub->publish("stored", "{\"id\":" + std::to_string(call.id) + "}");
        };
        // A server address is no file, so historyFile_ then stays as it was. The web view below
        // reads it, which is why the history has to be set up before the web view.
        if (!history::isServerUrl(historySettings->path)) historyFile_ = historySettings->path;
        // This copies the settings, so callLog and the stored callback must be set above it; the
        // original is still whole for serverSettings() on the next line.
        std::vector<history::WriterSettings> stores = {*historySettings};
        if (auto site = history::serverSettings(*historySettings, warning)) stores.push_back(std::move(*site));
        historyOutput_ = std::make_unique<HistoryOutput>(std::move(stores), [this](const std::string& text) { say(text); });
        addOutput(*historyOutput_);
    }
    if (!warning.empty()) say(warning);

    std::vector<std::string> hookWarnings;
    hooks::HookSettings hookSettings = hooks::readHookSettings(hookWarnings);
    for (const std::string& text : hookWarnings) say(text);
    if (hookSettings.any()) {
        hookOutput_ = std::make_unique<HookOutput>(std::move(hookSettings), [this](const std::string& text) { say(text); });
        addOutput(*hookOutput_);
    }

    if (webSettings) {
        webSettings->filesFolder = options_.paths.webFolder;
        webSettings->historyFile = historyFile_;
        // Held in a local until start() succeeds: a refused web view is destroyed on return,
        // without having entered outputs_ or been subscribed to the engine.
        auto output = std::make_unique<WebOutput>(
            engine_, webHub_, [this] { return figures(); }, [this](const std::string& text) { say(text); });
        std::string refused;
        if (!output->start(*webSettings, refused)) {
            error = "no web view on " + webSettings->address.host + ":" + std::to_string(webSettings->address.port) +
                    ": " + refused;
            return false;
        }
        if (webSettings->filesFolder.empty()) say("web view: the page's files (web/index.html) were not found");
        webOutput_ = std::move(output);
        webOutput_->setLookups(rowNames(), rowPlaces());
        addOutput(*webOutput_);
    }
    return true;
}

// Adding an output twice has no effect, so it is not subscribed or fed twice. One that comes after
// the registration has missed the controllersKnown() call of the start and gets it here, with at
// least 1 even if the engine's count is 0.
void MonitorSession::addOutput(SessionOutput& output) {
    if (std::find(outputs_.begin(), outputs_.end(), &output) != outputs_.end()) return;
    outputs_.push_back(&output);
    if (EngineListener* listener = output.engineListener()) engine_.events().subscribe(*listener);
    if (capiState_.registered) output.controllersKnown(std::max(engine_.ControllerCount, 1));
}

// The counterpart of addOutput(): an output that is not in the list is ignored, and the listener
// is unsubscribed so that the output may be destroyed afterwards.
void MonitorSession::removeOutput(SessionOutput& output) {
    const auto found = std::find(outputs_.begin(), outputs_.end(), &output);
    if (found == outputs_.end()) return;
    if (EngineListener* listener = output.engineListener()) engine_.events().unsubscribe(*listener);
    outputs_.erase(found);
}

// Runs work, which may wait on the driver, and then done, which may touch the session. Without an
// offload port both have run before this returns. With one, work must keep off the engine and the
// session's state and leave its results in shared objects, and the port has to call done on the
// session's thread after work has ended.
void MonitorSession::runCapi(std::function<void()> work, std::function<void()> done) {
    if (!ports_.offload) {
        work();
        done();
        return;
    }
    ++capiInFlight_;
    auto kept = std::make_shared<std::vector<KeptCapiEvents::Call>>();
    ports_.offload(
        [this, work = std::move(work), kept] {
            // Switched on inside the job, on the thread that makes the calls. There is one switch
            // and one list for the session, so two jobs must not overlap.
            capiEvents_->keep();
            work();
            *kept = capiEvents_->take();
        },
        [this, done = std::move(done), kept] {
            --capiInFlight_;
            // Replayed in the order they were made and before done, so that done finds the engine
            // as it would be after an inline run.
            for (const KeptCapiEvents::Call& call : *kept) call(static_cast<capi::CapiEvents&>(*this));
            done();
        });
}

// Asks the registration itself and therefore belongs inside work. The done half copies the result
// to capiState_, which the session's thread can read at any time.
MonitorSession::CapiState MonitorSession::capiStateNow() const {
    return {registration_->registered(), registration_->ControllerCount()};
}

// Shared by the first start, reset() and the restarts; stopFirst ends the old registration within
// the same job. The result and the state travel in a shared object, because this method may have
// returned long before the job runs.
void MonitorSession::startRegistration(bool stopFirst, StartDone done) {
    struct Started {
        capi::StartResult result;
        CapiState state;
    };
    auto started = std::make_shared<Started>();
    // Set before the job is handed over, so that a check pass or a due retry in the meantime does
    // not begin a second start.
    starting_ = true;
    ++registrationStarts_;
    runCapi(
        [this, stopFirst, started] {
            if (stopFirst) registration_->CapiStop();
            started->result = registration_->CapiStart();
            started->state = capiStateNow();
        },
        [this, started, done = std::move(done)] {
            starting_ = false;
            capiState_ = started->state;
            // Success ends the retry schedule and lets the next lost connection be reported again.
            // After a failure retryPending_ stays as it is and the engine keeps its previous
            // controller count; the caller's done decides what follows.
            if (started->result.ok()) {
                retryPending_ = false;
                lossSaid_ = false;
                engine_.ControllerCount = capiState_.controllers;
                for (SessionOutput* output : outputs_) output->controllersKnown(engine_.ControllerCount);
            }
            done(started->result);
        });
}

void MonitorSession::startCapi(std::function<void(const capi::StartResult&)> done) {
    engine_.LastRRTime = engine_.clock().secondsSince1970();
    startRegistration(false, std::move(done));
}

capi::StartResult MonitorSession::startCapi() {
    capi::StartResult result;
    // The lambda refers to a local, so this form is for a session without an offload port, where
    // done has run before the return. The same holds for the other overloads that return their
    // outcome.
    startCapi([&result](const capi::StartResult& started) { result = started; });
    return result;
}

void MonitorSession::stopCapi() {
    auto state = std::make_shared<CapiState>();
    runCapi(
        [this, state] {
            registration_->CapiStop();
            *state = capiStateNow();
        },
        [this, state] { capiState_ = *state; });
}

// False tells the check pass that the monitor is to end, which happens only with the EndMonitor
// policy and a failure already known. The failure itself stays in failedStart_ for tick() to
// report, also when an offloaded start delivers it later.
bool MonitorSession::restartRegistration() {
    // While a retry is planned, the retry's schedule owns the restarts; a start under way
    // (offloaded) is the restart.
    if (retryPending_ || starting_) return true;
    startRegistration(true, [this](const capi::StartResult& result) {
        if (!result.ok()) failedStart_ = result;
    });
    // Without an offload the start is over here; with one, its failure comes with a later tick.
    if (failedStart_ && policy_ == RestartPolicy::EndMonitor) return false;
    // A running monitor outlives a line or server that is away for a while: the check pass
    // goes on, and the tick tries again on the back-off schedule.
    return true;
}

// Plans the first retry and returns its delay for the user's message. While one is planned it
// returns nothing and leaves the schedule alone, so repeated failures neither shorten nor restart
// the wait.
std::optional<std::chrono::milliseconds> MonitorSession::scheduleRetry() {
    if (retryPending_) return std::nullopt;
    retryPending_ = true;
    retryDelay_ = options_.retryFirst;
    retryAtTick_ = engine_.clock().tickCount() + static_cast<std::uint32_t>(retryDelay_.count());
    return retryDelay_;
}

void MonitorSession::retryIfDue() {
    if (!retryPending_ || starting_) return;
    const std::uint32_t now = engine_.clock().tickCount();
    // The tick counter has 32 bits and wraps, so the signed difference is compared and not the two
    // values. With a retry due at 0x10 and now at 0xFFFFFFF8 the difference is -24 and the retry
    // waits, though now is the larger number. This holds while both lie less than 2^31 ms apart,
    // about 24 days.
    if (static_cast<std::int32_t>(now - retryAtTick_) < 0) return;
    startRegistration(true, [this, now](const capi::StartResult& result) {
        if (result.ok()) {
            registeredAgain_ = true;
            engine_.LastFrameTime = engine_.clock().secondsSince1970();
            return;
        }
        failedRetry_ = result;
        // The wait doubles up to the limit: from 2 s with a limit of 30 s the delays are 2, 4, 8,
        // 16, 30 and 30 s. The next time counts from the start of the attempt, so a slow attempt
        // uses up part of its own wait.
        retryDelay_ = std::min(retryDelay_ * 2, options_.retryLimit);
        retryAtTick_ = now + static_cast<std::uint32_t>(retryDelay_.count());
    });
}

// Clears the calls, stops, and starts anew as a chain of jobs, so an offload port has to run them
// in the order given. A failed start plans a retry only with the Retry policy; retryIn stays empty
// when one was planned already.
void MonitorSession::reset(std::function<void(const ResetOutcome&)> done) {
    checks_.clearAllCalls();
    stopCapi();
    // An empty job, so that the alarm is cleared in its turn: after the events kept during the
    // stop have been replayed and before the new start.
    runCapi([] {}, [this] { engine_.clearPremiumAlarm(); });
    startRegistration(false, [this, done = std::move(done)](const capi::StartResult& result) {
        ResetOutcome outcome;
        outcome.start = result;
        if (!result.ok() && policy_ == RestartPolicy::Retry) outcome.retryIn = scheduleRetry();
        done(outcome);
    });
}

ResetOutcome MonitorSession::reset() {
    ResetOutcome outcome;
    reset([&outcome](const ResetOutcome& reset) { outcome = reset; });
    return outcome;
}

// One round of the periodic work: number data, the check pass, the outputs, then failures and
// retries. An offloaded start answers between ticks, so its result is reported by the first tick
// after it.
TickOutcome MonitorSession::tick() {
    TickOutcome outcome;
    // Points to the local outcome for the check pass alone. The duties below write through it and
    // find null at other times, in which case they leave the mark out.
    collecting_ = &outcome;
    if (numbers_) {
        for (const std::string& line : numbers_->check(engine_.clock().tickCount())) say(line);
    }
    const bool running = checks_.tick();
    collecting_ = nullptr;
    for (SessionOutput* output : outputs_) output->ticked();
    // Returns before retryIfDue(), so a retry planned here waits at least until the next tick.
    // None is planned when the check pass has said that the monitor is to stop.
    if (failedStart_) {
        outcome.failedRestart = std::move(*failedStart_);
        failedStart_.reset();
        if (running && policy_ == RestartPolicy::Retry) outcome.retryIn = scheduleRetry();
        return outcome;
    }
    retryIfDue();
    if (failedRetry_) outcome.failedRetry = std::move(*failedRetry_);
    // Moving the value out leaves the optional engaged; without the reset the same failure would
    // be reported at each tick.
    failedRetry_.reset();
    outcome.registeredAgain = std::exchange(registeredAgain_, false);
    return outcome;
}

void MonitorSession::serveHandOver(std::function<void(const HandOverOutcome&)> done) {
    struct Served {
        bool served = false;
        bool lost = false;
        std::string what;  // "connection to the CAPI server ... lost: ..."
        CapiState state;
    };
    auto served = std::make_shared<Served>();
    runCapi(
        [this, served] {
            served->served = registration_->serveHandOver();
            // Asked after serving, so that a loss met while serving is already part of this
            // outcome.
            served->lost = registration_->connectionLost();
            if (served->lost) {
                served->what = "connection to the CAPI server " + registration_->serverName() +
                               " lost: " + registration_->lossWhat();
            }
            served->state = capiStateNow();
        },
        [this, served, done = std::move(done)] {
            capiState_ = served->state;
            HandOverOutcome outcome;
            outcome.served = served->served;
            if (!served->lost) {
                lossSaid_ = false;
            } else if (!lossSaid_) {
                // A loss is reported once, however often this is called while it lasts. The mark
                // is cleared when a later call finds the connection in place or when a start
                // succeeds.
                lossSaid_ = true;
                outcome.connectionLost = served->what;
                // Not the minute of the silent-line check: a server that comes back is used within seconds.
                outcome.retryIn = scheduleRetry();
            }
            done(outcome);
        });
}

HandOverOutcome MonitorSession::serveHandOver() {
    HandOverOutcome outcome;
    serveHandOver([&outcome](const HandOverOutcome& served) { outcome = served; });
    return outcome;
}

void MonitorSession::setStopCheck(std::function<bool()> stopRequested) {
    registration_->setStopCheck(std::move(stopRequested));
}


ControllerRefresh MonitorSession::refreshRows(int controller, bool textOnly) {
    return rows_->RefreshController(engine_.calls, controller, textOnly, engine_.clock().tickCount());
}

void MonitorSession::pollFds(std::vector<pollfd>& fds) const {
    for (const SessionOutput* output : outputs_) output->pollFds(fds);
}

void MonitorSession::service() {
    // Outputs must not be added or removed from within these calls, since that would change the
    // list while it is being walked.
    for (SessionOutput* output : outputs_) output->service();
}

// The shortest wait that an output asks for, or nothing when none has a time limit: answers of
// none, 500 ms and 200 ms give 200 ms.
std::optional<std::chrono::milliseconds> MonitorSession::serviceIn() const {
    std::optional<std::chrono::milliseconds> soonest;
    for (const SessionOutput* output : outputs_) {
        const auto in = output->serviceIn();
        if (in && (!soonest || *in < *soonest)) soonest = in;
    }
    return soonest;
}

// --- what the CAPI layer tells -----------------------------------------------------------

int MonitorSession::decodeFrame(std::uint32_t controller, FrameDirection direction,
                                std::span<const std::uint8_t> frame) {
    // Controllers count from 1 and the array from 0. A number outside the array is left out of the
    // figures, and its frame still goes to the engine.
    if (controller >= 1 && controller <= framesReceived_.size()) ++framesReceived_[controller - 1];
    return engine_.receiveFrame(controller, direction, frame);
}

void MonitorSession::premiumAlarmStep() { engine_.repeatPremiumAlarm(); }

void MonitorSession::clearControllerCalls(int controller) {
    // Zero and negative numbers are left out, because the cast would turn -1 into 4294967295.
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
    // Only a mark: the front end redraws the durations when it reads the outcome of the tick.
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

// Without a watcher there is nothing to check and the pass goes on. A program that has appeared
// yields a warning for the tick's outcome; one that has ended leads to a restart of the
// registration, and a false from there ends the pass before the remaining events are handled.
bool MonitorSession::checkConflictingPrograms() {
    if (!conflicts_) return true;
    for (const ConflictEvent& event : conflicts_->check()) {
        if (event.kind == ConflictEvent::Kind::Appeared) {
            if (collecting_ != nullptr) collecting_->conflictWarnings.push_back(conflictWarning(*event.program));
            continue;
        }
        // The program has ended: the monitor takes the D-channel trace again.
        showStatus(capiStatusText_);
        resetTrayTooltip();
        if (!restartRegistration()) return false;
    }
    return true;
}

void MonitorSession::logProblem(const LogProblem& problem) { say(logProblemText(problem)); }

}  // namespace linovex
