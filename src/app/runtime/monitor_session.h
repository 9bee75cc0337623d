#pragma once
// MonitorSession: one monitor's run time, the same under the desktop window and the headless
// front end: the decoding engine, the CAPI registration with its hand-over, the restarts and
// their back-off, the 200 ms tick with its check pass, the channel rows, the call events and
// the outputs that take them (capture, line server, MQTT, history, programs on call events,
// and what a front end adds). It
// never presents anything: what a front end must show comes back as return values, and the
// engine's events reach any front end that subscribes to engine().events().
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime/channel_rows.h"
#include "app/runtime/conflict_watch.h"
#include "app/runtime/dial_up_watch.h"
#include "app/runtime/line_clock_setter.h"
#include "app/runtime/monitor_capture.h"
#include "app/runtime/periodic_checks.h"
#include "app/runtime/ports.h"
#include "app/runtime/session_options.h"
#include "app/runtime/voice_server.h"
#include "capi/access/capi_driver.h"
#include "capi/access/capi_registration.h"
#include "capi/capi_events.h"
#include "dchannel/engine.h"
#include "events/call_event_model.h"
#include "events/line_server.h"
#include "events/mqtt_output.h"
#include "history/history_recorder.h"
#include "history/history_writer.h"
#include "numbers/number_directory.h"
#include "util/clock.h"
#include "web/web_hub.h"

namespace linovex {

class WebOutput;

// SessionOutput: something that takes the session's call events, e.g. a socket server or a
// notification service. Every member runs on the session's thread.
class SessionOutput {
public:
    virtual ~SessionOutput() = default;
    // engineListener: subscribed to the engine when the output is added (after the front
    // end's own listeners); nullptr for an output that takes only call events.
    virtual EngineListener* engineListener() { return nullptr; }
    // callEvent: RING, CALL, CONNECT, DISCONNECT as the call-event model tells them.
    virtual void callEvent(const CallEvent& /*event*/) {}
    // controllersKnown: a start of the registration found count controllers.
    virtual void controllersKnown(int /*count*/) {}
    // pollFds: descriptors the front end's loop must watch for this output (appended).
    virtual void pollFds(std::vector<pollfd>& /*fds*/) const {}
    // service: one of those descriptors is ready, or serviceIn's time came; never waits.
    virtual void service() {}
    // serviceIn: how soon service() is due with no descriptor ready (a time limit, a line
    // held back); nothing when only the descriptors matter.
    virtual std::optional<std::chrono::milliseconds> serviceIn() const { return std::nullopt; }
    // ticked: after each of the session's 200 ms ticks.
    virtual void ticked() {}
};

// SessionPorts: what a front end lends the session. The platform watches are optional: a
// front end without a window system leaves them null and their checks do nothing.
struct SessionPorts {
    capi::CapiDriverSource& driver;
    Clock& clock;  // the engine's clock; its tick count may run faster than the wall clock
    // wake: called on the CAPI waiting thread when an arrival waits; the front end must call
    // serveHandOver() on the session's thread soon.
    std::function<void()> wake;
    // say: one line for the user (standard error or the session's log), UTF-8, without
    // "linovex: " and line end. Called from any thread.
    std::function<void(const std::string&)> say;
    DialUpSource* dialUp = nullptr;
    WindowMessenger* messenger = nullptr;
    ProgramWatcher* watcher = nullptr;
    SoundPlayer* sounds = nullptr;
    // offload: runs work (the registration's calls, which may wait for the driver or a remote
    // server for seconds) away from the session's thread, then done on the session's thread;
    // each work after the one before, each done in the same order. Empty: both at once, in turn
    // (the headless monitor, whose loop may wait). The session's thread keeps the engine:
    // what the registration tells while work runs elsewhere reaches it just before done.
    std::function<void(std::function<void()> work, std::function<void()> done)> offload = {};
    // historyStored: a call reached the monitor's own history file (its id set); called on
    // the store's thread.
    std::function<void(const history::HistoryCall&)> historyStored = {};
};

// RestartPolicy: what a failed restart of a running monitor leads to.
enum class RestartPolicy {
    EndMonitor,  // the front end ends with exit code 1 (the window's way)
    Retry,       // tried again after SessionOptions::retryFirst, doubling up to retryLimit
};

// TickOutcome: what one tick asks of the front end.
struct TickOutcome {
    bool firstTick = false;         // rows inserted, frame sized, tray icon added
    bool durationsDue = false;      // redraw every row's text (the running durations)
    bool syncWindowState = false;   // a minimised frame goes to the tray
    bool resetTrayTooltip = false;  // the tray icon's tooltip back to the window title
    std::optional<std::string> dialUpText;     // DialUpGadget's new text
    std::vector<std::string> conflictWarnings;  // programs that took the D-channel trace away
    // failedRestart: a restart failed (its error, to present). With RestartPolicy::EndMonitor
    // the front end ends with exit code 1; with Retry it is tried again (retryIn on the first
    // failure of a row, a retry's failure leaves retryIn empty).
    std::optional<capi::StartResult> failedRestart;
    std::optional<std::chrono::milliseconds> retryIn;
    // failedRetry: a retry (after a failed restart or a lost connection) failed as well; the
    // next one comes later, whatever the policy.
    std::optional<capi::StartResult> failedRetry;
    bool registeredAgain = false;  // a retry worked: "CAPI registered again"
};

// HandOverOutcome: what serving the waiting thread's arrival came to.
struct HandOverOutcome {
    bool served = false;  // a message was fetched and handled
    // connectionLost: the connection to the CAPI server broke, said once per loss
    // ("connection to the CAPI server HOST:PORT lost: ..."); it is tried again after retryIn.
    std::optional<std::string> connectionLost;
    std::optional<std::chrono::milliseconds> retryIn;
};

// ResetOutcome: the reset command's result.
struct ResetOutcome {
    capi::StartResult start;                        // failure None when registered anew
    std::optional<std::chrono::milliseconds> retryIn;  // Retry policy: the first try again
};

// logProblemText: what a front end says of a problem of the call log, one UTF-8 line without
// its end ("the call log ... takes no more lines ...").
std::string logProblemText(const LogProblem& problem);

class MonitorSession final : private capi::CapiEvents, private MonitorShell, private EngineListener {
public:
    MonitorSession(SessionPorts ports, SessionOptions options, RestartPolicy policy);
    ~MonitorSession() override;
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    DChannelEngine& engine() { return engine_; }
    const DChannelEngine& engine() const { return engine_; }
    const SessionOptions& options() const { return options_; }

    // readOptions: the option bytes from the profile, then the command line's --log,
    // --trace and --no-clock over them; the numbers' settings (country, area code, contact
    // files) from the profile and the locale, places in the language in use.
    void readOptions();
    // numbers: the remote numbers' facts and the contacts, set up by readOptions() from the
    // profile (the contact files are read at the ticks); nullptr before.
    NumberDirectory* numbers() { return numbers_.get(); }

    // switchOnPhoneBook: the phone-book switch; the row model is made anew for the Name
    // column, shown while the phone book is active or contacts are named (Contacts), with
    // the phone book's names, else the contacts', else the caller's place unless
    // PlaceInNames is 0. Returns whether the Name column is shown.
    bool switchOnPhoneBook();

    // openOutputs: the capture, the line server, MQTT and the history as the options and the
    // profile ask.
    // False with error set when the line server or MQTT was asked for and cannot work (the
    // monitor must not run without what the user asked for); a capture that cannot be
    // written is said and left off, and so is a history that cannot be (the call log goes on).
    bool openOutputs(std::string& error);
    // addOutput: output takes every call event from now on; it must outlive the session or
    // be removed first.
    void addOutput(SessionOutput& output);
    void removeOutput(SessionOutput& output);

    // startCapi: LastRRTime = now, then the first start of the registration; its result to
    // done (with an offload, later). The form returning it is for a session without offload.
    void startCapi(std::function<void(const capi::StartResult&)> done);
    capi::StartResult startCapi();
    // stopCapi: releases the registration (another program's message 1124, SIGUSR1, the end).
    void stopCapi();
    // reset: every call freed and every row redrawn, the status line back to the driver's
    // text, the premium-rate alarm ended and the registration started anew (its outcome to
    // done; the form returning it is for a session without offload).
    void reset(std::function<void(const ResetOutcome&)> done);
    ResetOutcome reset();
    // tick: one 200 ms tick (and a retry that is due). With an offload, the result of a
    // restart or retry comes with the first tick after it ended.
    TickOutcome tick();
    // serveHandOver: the waiting thread's arrival, fetched and handled; a connection found
    // lost is said at once and tried again on the back-off schedule. The outcome to done
    // (with an offload, later); the form returning it is for a session without offload.
    void serveHandOver(std::function<void(const HandOverOutcome&)> done);
    HandOverOutcome serveHandOver();
    // setStopCheck: polled while a start waits for the driver (on the offload's thread when
    // there is one); true gives the start up.
    void setStopCheck(std::function<bool()> stopRequested);
    // capiBusy: a call of the registration is under way elsewhere (offload only).
    bool capiBusy() const { return capiInFlight_ != 0; }

    bool retryPending() const { return retryPending_; }
    int controllerCount() const { return capiState_.controllers; }
    std::string capiStatusText() const override { return capiStatusText_; }
    // registration: for a session without offload (elsewhere it may be in use on another thread).
    const capi::CapiRegistration& registration() const { return *registration_; }

    ChannelRowModel& rows() { return *rows_; }
    const ChannelRowModel& rows() const { return *rows_; }
    // refreshRows: both rows of controller (1 to 8) as the call table has them now.
    ControllerRefresh refreshRows(int controller, bool textOnly);

    // The outputs the session opened itself.
    const MonitorCapture& capture() const { return capture_; }
    const LineServer& lineServer() const { return lineServer_; }
    const MqttOutput& mqtt() const { return mqtt_; }
    // web: the web view while it runs; nullptr when it is off.
    const WebOutput* web() const { return webOutput_.get(); }
    // registrationRestarts: starts of the registration after the first (restarts, retries, resets).
    std::uint64_t registrationRestarts() const { return registrationStarts_ > 0 ? registrationStarts_ - 1 : 0; }
    // figures: the counters the web view's /metrics shows.
    web::MonitorFigures figures() const;
    // historyFile: the monitor's own history file once the outputs are open; "" when the
    // history is off. historyFailures: the tries to write a store that failed so far.
    const std::string& historyFile() const { return historyFile_; }
    std::size_t historyFailures() const;

    // pollFds: every output's descriptors (appended); service: serves the outputs after the
    // loop saw one of them ready or serviceIn's time came.
    void pollFds(std::vector<pollfd>& fds) const;
    void service();
    // serviceIn: the soonest time an output wants service() without a descriptor ready (the
    // loop's longest wait); nothing when none does.
    std::optional<std::chrono::milliseconds> serviceIn() const;

private:
    class LineServerOutput;
    class MqttSessionOutput;
    class HistoryOutput;
    class HookOutput;
    class KeptCapiEvents;
    // CapiState: what the session's thread knows of the registration, as the last call left it.
    struct CapiState {
        bool registered = false;
        int controllers = 0;
    };
    using StartDone = std::function<void(const capi::StartResult&)>;

    // runCapi: work on the registration, through the offload when there is one (see SessionPorts).
    void runCapi(std::function<void()> work, std::function<void()> done);
    CapiState capiStateNow() const;
    // startRegistration: CapiStop (stopFirst), CapiStart; the result to done on this thread.
    void startRegistration(bool stopFirst, StartDone done);
    // restartRegistration: CapiStop, CapiStart; a failure is kept for the tick's outcome.
    bool restartRegistration();
    // scheduleRetry: plans the first try again; its delay, or nothing when one is planned already.
    std::optional<std::chrono::milliseconds> scheduleRetry();
    // retryIfDue: a planned retry whose time has come; its result goes with a tick's outcome.
    void retryIfDue();
    void say(const std::string& text) const;
    // numberPlaces: the places of the numbers' directory for the Name column, for numbers
    // that no contact names.
    PlaceLookup numberPlaces();
    // rowNames: the phone book's name of a number, else its contact's (Windows-1252, as the
    // rows hold texts).
    NameLookup rowNames();
    // rowPlaces: the places of numbers no name names, when the profile shows them (PlaceInNames).
    PlaceLookup rowPlaces();

    // capi::CapiEvents
    int decodeFrame(std::uint32_t controller, FrameDirection direction, std::span<const std::uint8_t> frame) override;
    void premiumAlarmStep() override;
    void clearControllerCalls(int controller) override;
    void setLastFrameTime(std::int64_t seconds) override;
    void showStatus(const std::string& text) override;

    // MonitorShell: the check pass's duties, collected for the tick's outcome
    void firstTick() override;
    void sendPendingNotice() override;
    void refreshDurations() override;
    void checkDialUp() override;
    void syncWindowState() override;
    void sendDialUpNotice() override;
    void sendChannelNotice() override;
    void resetTrayTooltip() override;
    bool checkConflictingPrograms() override;

    // EngineListener (the session's own: the call log's problems)
    unsigned interests() const override { return kOtherEvents; }
    void logProblem(const LogProblem& problem) override;

    SessionPorts ports_;
    SessionOptions options_;
    RestartPolicy policy_;
    SystemClock systemClock_;
    LineClockSetter clockSetter_;
    DChannelEngine engine_;
    PeriodicChecks checks_;
    std::unique_ptr<KeptCapiEvents> capiEvents_;  // between the registration and this session
    std::unique_ptr<capi::CapiRegistration> registration_;
    CapiState capiState_;
    std::string capiStatusText_;  // the driver's text of the last start
    int capiInFlight_ = 0;        // offloaded calls not yet done
    bool starting_ = false;       // a start of the registration is under way
    std::unique_ptr<ChannelRowModel> rows_;
    std::optional<DialUpWatch> dialUp_;
    std::optional<VoiceServerNotices> voiceServer_;
    std::optional<ConflictWatch> conflicts_;
    std::optional<SoundRequests> sounds_;

    std::unique_ptr<NumberDirectory> numbers_;  // before the model that points to it
    // The web view's state: made before the history's writers, whose threads tell it of stored
    // calls, and gone after them.
    web::WebHub webHub_;
    std::array<std::uint64_t, web::MonitorFigures::kControllers> framesReceived_{};
    std::uint64_t registrationStarts_ = 0;
    CallEventModel callEvents_;
    std::vector<SessionOutput*> outputs_;
    MonitorCapture capture_;
    LineServer lineServer_;
    MqttOutput mqtt_;
    std::unique_ptr<LineServerOutput> lineServerOutput_;
    std::unique_ptr<MqttSessionOutput> mqttOutput_;
    std::unique_ptr<HistoryOutput> historyOutput_;
    std::string historyFile_;
    std::unique_ptr<HookOutput> hookOutput_;
    std::unique_ptr<WebOutput> webOutput_;

    TickOutcome* collecting_ = nullptr;  // the outcome of the tick under way
    std::optional<capi::StartResult> failedStart_;  // of a restart, for the next tick's outcome
    std::optional<capi::StartResult> failedRetry_;  // of a retry, the same
    bool registeredAgain_ = false;                  // a retry worked, the same
    bool retryPending_ = false;
    bool lossSaid_ = false;  // the current loss of the connection was said
    std::chrono::milliseconds retryDelay_{};
    std::uint32_t retryAtTick_ = 0;
};

}  // namespace linovex
