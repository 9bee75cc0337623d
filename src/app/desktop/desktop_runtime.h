#pragma once
// DesktopRuntime: everything the desktop window asks of the monitor's run time, and
// DesktopRuntimeListener: everything the run time tells the window. The window draws what it
// is given (the row model's views) and never reaches the engine by itself; so the run time
// behind this seam can be exchanged without touching a widget. Texts are Windows-1252 bytes. Every call is on
// the user-interface thread.
#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/channel_rows.h"
#include "history/history_call.h"
#include "app/runtime/window_state.h"
#include "util/profile_keys.h"

namespace linovex::desktop {

// MonitorOptions: the option bytes the check boxes stand for, the profile's switches.
using MonitorOptions = profile::Switches;

class DesktopRuntimeListener {
public:
    virtual ~DesktopRuntimeListener() = default;
    // firstTick: the first timer tick (rows inserted, frame sized, the tray icon added).
    virtual void firstTick() = 0;
    // controllerChanged: controller's (1 to 8) rows must be drawn again; textOnly: status only
    // (the running durations).
    virtual void controllerChanged(int controller, bool textOnly) = 0;
    // statusLine: the status line's new text.
    virtual void statusLine(const std::string& text) = 0;
    // premiumAlarm: the premium-rate alarm is presented (raised, then again after every trace
    // indication while it is pending): its text in the status line, the frame up and topmost.
    virtual void premiumAlarm(const std::string& text) = 0;
    // errorBox: a modal error box (start-up failures of the registration); cause, when not
    // empty, goes to the box's details.
    virtual void errorBox(const std::string& text, const std::string& caption, const std::string& cause) = 0;
    // openHelp: the help contents command, asked for by the run time.
    virtual void openHelp() = 0;
    // dialUpText: the dial-up state for DialUpGadget (at most 10 characters shown).
    virtual void dialUpText(const std::string& text) = 0;
    // conflictWarning: a program that takes the D-channel trace away appeared: the frame pops
    // up in front with the warning in the status line.
    virtual void conflictWarning(const std::string& text) = 0;
    // The tray and popup duties of the periodic checks: SyncWindowState, the tooltip back to WindowTitle.
    virtual void syncWindowState() {}
    virtual void resetTrayTooltip() {}
    // historyStored: a call (its row number set) reached the monitor's history file.
    virtual void historyStored(const history::HistoryCall& /*call*/) {}
};

class DesktopRuntime {
public:
    virtual ~DesktopRuntime() = default;

    virtual void setListener(DesktopRuntimeListener* listener) = 0;

    // switchOnPhoneBook: the phone-book switch; true when the Name column is to be shown.
    virtual bool switchOnPhoneBook() = 0;
    // readOptions: the options from the profile (section Orbalink) into the option bytes.
    virtual MonitorOptions readOptions() = 0;
    // setOptions: new option bytes; they take effect at once.
    virtual void setOptions(const MonitorOptions& options) = 0;
    virtual MonitorOptions options() const = 0;

    // startCapi: LastRRTime = now, then CapiStart. The run time may start in the background
    // and return true at once: a failure then comes as the error box of a later tick, which
    // returns false. False after its error box: the monitor ends with exit code 1.
    virtual bool startCapi() = 0;
    // stopCapi: CapiStop (message 1124 from another program, and the end); it may end later.
    virtual void stopCapi() = 0;
    // reset: the reset command without its question: every call freed and every row redrawn,
    // the status line back to the driver's text, CapiStop and CapiStart, the premium-rate
    // alarm ended. False when the start failed (or, in the background, as startCapi).
    virtual bool reset() = 0;
    // tick: one 200 ms tick; false when a start or restart of the registration failed (after
    // its error box). It never waits for the driver.
    virtual bool tick() = 0;

    virtual int controllerCount() const = 0;
    virtual std::string capiStatusText() const = 0;
    // refreshRows: the two rows of controller 1 to 8 (row 2 * (controller - 1) and the next)
    // as the row model has them now; textOnly: the status texts only. A full refresh of
    // controller 1 also recomputes the tray state (trayUpdated).
    virtual ControllerRefresh refreshRows(int controller, bool textOnly) = 0;
    // columnTexts: what a row view sets, from column 1 on.
    virtual std::vector<std::string> columnTexts(const RowView& view) const = 0;
    // The tray: the state of controller 1's rows, its picture ("ICON00" to "ICON22") and tooltip.
    virtual TrayState trayState() const = 0;
    virtual std::string trayPicture() const = 0;
    virtual std::string trayTooltip() const = 0;

    // The call log and the trace file as the commands see them.
    virtual std::string logPath() const = 0;
    virtual std::string tracePath() const = 0;
    // helpFolder: where the handbook lies (profile key ZelHelp, else the program's folder).
    virtual std::string helpFolder() const = 0;
    virtual bool logWritten() const = 0;
    virtual bool traceWritten() const = 0;
    // takeFileStates: LogWritten and TraceWritten from the existence of the two files.
    virtual void takeFileStates() = 0;
    virtual void setLogWritten(bool written) = 0;
    virtual void setTraceWritten(bool written) = 0;
    // deleteLog: removes the call log (a missing file is no error), LogWritten = 0.
    virtual void deleteLog() = 0;
    // deleteTrace: TraceWritten = 0, the trace's start tick forgotten, the file removed.
    virtual void deleteTrace() = 0;
    // historyFile: the monitor's history file (LINOVEX.sqlite), UTF-8; empty when the history is off.
    virtual std::string historyFile() const { return {}; }
};

}  // namespace linovex::desktop
