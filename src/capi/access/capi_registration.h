#pragma once
// CapiRegistration: one CAPI registration at a time, from CapiStart to CapiStop: the
// loaded driver, the application id, the controllers, the form of the trace messages and
// the waiting thread. Every member runs on the thread that owns the registration (the
// main window's thread); only the waiting thread runs beside it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capi/access/capi_driver.h"
#include "capi/access/capi_thread.h"
#include "capi/access/remote_config.h"
#include "capi/capi_events.h"
#include "capi/capi_message.h"
#include "capi/trace_control.h"
#include "util/clock.h"

namespace linovex::capi {

// Registration values passed to the driver.
inline constexpr unsigned kMaxLogicalConnections = 2;
inline constexpr unsigned kMaxBDataBlocks = 1;
inline constexpr unsigned kMaxBDataLength = 128;

// RegistrationTiming: the bounds of the waits (tests shorten them).
struct RegistrationTiming {
    // One wait of the waiting thread; it looks at the stop flag at least this often.
    std::chrono::milliseconds waitTimeout{200};
    // How long CapiStop waits for the waiting thread to end.
    std::chrono::milliseconds threadEndBound{2000};
    // How long CapiStop collects the confirmations of its trace-off requests (a server
    // answers within milliseconds; a stop must end within 3 s whatever the server does).
    std::chrono::milliseconds confirmationBound{1000};
    // How long the management calls of one start (installed .. register) may take in all;
    // the owner's thread never waits longer for the driver.
    std::chrono::milliseconds managementBound{1500};
    // How long a message of a remote server may stay incomplete before the connection
    // counts as lost.
    std::chrono::milliseconds stallBound{20000};
    // Send and receive time-out of the application's socket (a server that stops reading).
    std::chrono::milliseconds socketTimeout{500};
    // How long a management call may take to return once its connection was shut down.
    std::chrono::milliseconds releaseBound{500};
};

// StartFailure: why a start failed, for a front end that retries and names the cause.
enum class StartFailure {
    None,
    DriverMissing,        // libcapi20 not found or not loadable
    NotInstalled,         // the local driver reports CAPI as not installed
    Connection,           // the remote server cannot be reached, stalls or drops the connection
    WrongVersion,         // not CAPI 2.0
    WrongManufacturer,    // not a supported adapter
    RegistrationRefused,  // REGISTER refused with an error code
    Stopped,              // the owner was asked to stop while the start waited for the driver
    LibraryStuck,         // an earlier call never returned: the library cannot be used again
};

// StartResult: the outcome of one start. `cause` names what failed and where to look (the
// configuration libcapi20 read, the server it tried and the system error).
struct StartResult {
    StartFailure failure = StartFailure::None;
    std::string text;     // the error box text (Windows-1252); empty on success and Stopped
    std::string caption;  // the error box caption
    std::string cause;    // one line for standard error or the error box's details (UTF-8/ASCII)
    bool ok() const { return failure == StartFailure::None; }
};

class CapiRegistration {
public:
    // clock: the monitor's clock (the time of a start). notifyWindow: called on the waiting
    // thread when an arrival waits; it must make the owner call serveHandOver() on its own
    // thread soon (the WM_CAPIMESSAGE of the monitor).
    CapiRegistration(CapiDriverSource& source, CapiEvents& events, Clock& clock, std::function<void()> notifyWindow,
                     RegistrationTiming timing = {});
    // The destructor stops a running registration.
    ~CapiRegistration();
    CapiRegistration(const CapiRegistration&) = delete;
    CapiRegistration& operator=(const CapiRegistration&) = delete;

    // CapiStart: loads and checks the driver, registers, counts the controllers, starts the
    // waiting thread, clears the calls of controllers 1 to 8 and switches the trace on for
    // each controller. On a failure it unloads the driver and returns why, with the error
    // box text (caption `common` 1) and the cause for the front end to present; the first
    // start's failure ends the monitor with exit code 1. Also kept as lastStart().
    StartResult CapiStart();
    const StartResult& lastStart() const { return lastStart_; }

    // setStopCheck: polled while a start waits for the driver; when it returns true the
    // start gives up at once (StartFailure::Stopped, no error box). The headless monitor
    // passes a look at its pending signals.
    void setStopCheck(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }

    // connectionLost: the remote connection broke while registered (closed, a message the
    // library cannot take, a stall, a failed send); the registration was then released
    // and the restart after the silent D-channel follows. lossCause names why.
    bool connectionLost() const { return !lossCause_.empty(); }
    const std::string& lossCause() const { return lossCause_; }
    // lossWhat: what broke, without the configuration ("the server closed the connection").
    const std::string& lossWhat() const { return lossWhat_; }
    // serverName: "HOST:PORT" of the remote server the configuration names, "/dev/capi20"
    // for the local device (as read by the last start).
    std::string serverName() const;

    // CapiStop: switches the trace off from the highest controller down to 1, waits a
    // bounded time for the waiting thread to end and for the confirmations, releases and
    // unloads. Does nothing when no driver is loaded.
    void CapiStop();

    // serveHandOver: the handler of the waiting thread's notification: fetches and handles
    // one message when an arrival is pending. False when nothing was pending.
    bool serveHandOver();

    // CapiMessageArrived: fetches one message into CapiMessage and handles it: an indication
    // is answered, a confirmation lowers PendingConfirmations. Returns the fetch's result
    // (0 for a message, 0x1104 when the queue is empty).
    unsigned CapiMessageArrived();

    // SetDChannelTrace: puts the manufacturer request that switches controller's trace.
    void SetDChannelTrace(bool on, std::uint32_t controller);

    // CountControllers: asks the profile of controller 0; ControllerCount becomes the
    // number of installed controllers capped at 8. Returns the uncapped number.
    int CountControllers();

    bool registered() const { return CapiDriver != nullptr; }
    int ControllerCount() const { return controllerCount_; }
    bool BerkomTrace() const { return variant_ == TraceVariant::Berkom; }
    const std::string& CapiStatusText() const { return capiStatusText_; }
    unsigned CapiApplId() const { return applId_; }
    int PendingConfirmations() const { return pendingConfirmations_; }
    bool CapiThreadRunning() const;
    const CapiMessage& CapiMessageRecord() const { return capiMessage_; }

private:
    StartResult startSteps();
    StartResult fail(StartFailure failure, std::string text, std::string cause);
    StartResult connectionFailure(const std::string& what, int error);
    // why: the driver's own account of a failure, else the system error.
    std::string why(int error) const;
    void dropManagementConnection();
    void unload();
    void put(const OutgoingMessage& message);
    bool waitForThreadEnd();
    void collectConfirmations();
    void markLost(const std::string& cause);
    void releaseLostConnection();
    bool remote() const { return config_.module == RemoteModule::Rcapi || config_.module == RemoteModule::Fritzbox; }
    std::uint16_t applId16() const { return static_cast<std::uint16_t>(applId_ & 0xFFFF); }

    CapiDriverSource& source_;
    CapiEvents& events_;
    Clock& clock_;
    std::function<void()> notifyWindow_;
    RegistrationTiming timing_;

    std::unique_ptr<CapiDriverModule> CapiDriver;
    std::unique_ptr<MyCapiThread> thread_;
    unsigned applId_ = 0;
    int controllerCount_ = 0;
    TraceVariant variant_ = TraceVariant::Avm;
    std::string capiStatusText_;
    int pendingConfirmations_ = 0;
    CapiMessage capiMessage_;
    SendBuffer sendBuffer_{};

    std::function<bool()> stopRequested_;
    StartResult lastStart_;
    CapiConfig config_;
    bool installedThisStart_ = false;
    bool libraryStuck_ = false;
    bool lostPending_ = false;
    std::string lossCause_;
    std::string lossWhat_;
};

}  // namespace linovex::capi
