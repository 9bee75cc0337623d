#pragma once
// TMain: the frame's client: the strip of six option boxes, the channel list below it, the
// 200 ms timer, and every command of the menu, the tool bar and the tray menu with its
// enabler and questions. It draws what the run time (DesktopRuntime) tells it.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/desktop/desktop_runtime.h"
#include "app/runtime/window_state.h"

class QCheckBox;
class QMenu;
class QTimer;

namespace linovex::listctl {
class TMyListWindow;
}

namespace linovex::desktop {

class DocumentLauncher;
class MyFrame;
class TrayIcon;
class X11Messenger;

// Control numbers of the option boxes and the channel list.
inline constexpr int kBoxSound = 427;
inline constexpr int kBoxLog = 428;
inline constexpr int kBoxTrace = 429;
inline constexpr int kBoxClock = 126;
inline constexpr int kBoxPopupIn = 457;
inline constexpr int kBoxPopupOut = 456;
inline constexpr int kChannelListId = 20;
inline constexpr unsigned kChannelListFlags = 26;
inline constexpr int kTimerMilliseconds = 200;

class TMain final : public QWidget, public DesktopRuntimeListener {
    Q_OBJECT
public:
    TMain(MyFrame* frame, DesktopRuntime& runtime, DocumentLauncher& launcher, X11Messenger& messenger);
    ~TMain() override;

    // SetupWindow: CAPI registration first (false when it failed: the monitor ends with exit
    // code 1), then labels, menu texts, list columns and widths, the timer, the options.
    bool SetupWindow();
    // FillAndSizeWindow: the first tick's rows and the frame's size.
    void FillAndSizeWindow();
    // command: runs a command of the menu, tool bar or tray menu.
    void command(int id);
    // updateEnablers: the file commands enabled as the call log and the trace exist.
    void updateEnablers();
    // saveColumnWidths: the list's column widths to the profile (as a close keeps them).
    void saveColumnWidths();
    // CanClose: saves the column widths; a hidden monitor closes at once; the question is asked
    // when the focus is on the window, the list, or the Sound, Protokoll or Trace box.
    bool CanClose();
    // RefreshController: draws controller's (1 to 8) two rows from the run time.
    void RefreshController(int controller, bool textOnly);
    // startInTray: the frame stays hidden (WindowState Hidden) when a tray host runs, else it
    // is shown as if the user had opened it: without a tray nothing could bring it back.
    void startInTray();
    // UpdateTrayState: the call popup and the tray picture after controller 1's rows changed.
    void UpdateTrayState();
    // SyncWindowState: a minimised frame goes to the tray; one found visible counts as popped up.
    WindowState SyncWindowState();
    // trayLeftClick: the tray icon's left button.
    void trayLeftClick();
    // showRunningMonitor: a second start asked this monitor into view.
    void showRunningMonitor();
    // showMissedCalls: the tray's mark and tooltip line for so many missed calls not yet seen
    // (0: none); said in the session's log (--verbose) when it changes.
    void showMissedCalls(std::int64_t missed);
    WindowState windowState() const { return windowState_.state(); }
    TrayIcon* tray() const { return tray_; }

    listctl::TMyListWindow* list() const { return list_; }
    QCheckBox* box(int control) const;
    bool phoneBookActive() const { return phoneBookActive_; }
    QTimer* timer() const { return timer_; }

    // DesktopRuntimeListener
    void firstTick() override;
    void controllerChanged(int controller, bool textOnly) override;
    void statusLine(const std::string& text) override;
    void premiumAlarm(const std::string& text) override;
    void errorBox(const std::string& text, const std::string& caption, const std::string& cause) override;
    void openHelp() override;
    void dialUpText(const std::string& text) override;
    void conflictWarning(const std::string& text) override;
    void syncWindowState() override;
    void resetTrayTooltip() override;
    void historyStored(const history::HistoryCall& call) override;

signals:
    // fatal: a start of the registration failed after its error box: end with exit code 1.
    void fatal();
    // trayChanged: the tray state of controller 1 was recomputed (picture and popup follow it).
    void trayChanged();
    // callListAsked: a second start (--history) asks for the call list; it is shown before
    // this returns, and the asking start is told so.
    void callListAsked();
    // callStored: a call reached the monitor's history file (after the call list heard of it).
    void callStored(const linovex::history::HistoryCall& call);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void optionClicked(int control);
    void popupClicked();
    void onTimer();
    void resetCommand();
    void messageReceived(quint32 number, qint32 first, qint32 second);
    // ask: a Yes/No question captioned WindowTitle; true on Yes.
    bool ask(const char* text, bool errorIcon);
    int soundBoxBottom() const;
    // applyWindowRequests: does to the frame what a window-state transition asks.
    void applyWindowRequests(const WindowRequests& requests);
    // followTrayHost: a tray host that came or went since the start is used from now on.
    void followTrayHost();
    void buildLayout();
    // fitListToRows: the frame's height corrected so that the list is exactly its rows' height.
    void fitListToRows();
    // echoRowStatus: a row's status text to the session log (--verbose) when it changed.
    void echoRowStatus(int row, const std::string& status);

    MyFrame* frame_;
    X11Messenger& messenger_;
    DesktopRuntime& runtime_;
    DocumentLauncher& launcher_;
    bool phoneBookActive_ = false;
    listctl::TMyListWindow* list_ = nullptr;
    std::array<QCheckBox*, 6> boxes_{};
    QTimer* timer_ = nullptr;
    TrayIcon* tray_ = nullptr;
    bool trayAvailable_ = false;
    WindowStateMachine windowState_;
    std::array<std::string, 16> echoedRows_{};
    std::string echoedTrayPicture_;
    std::optional<std::int64_t> echoedMissed_;
    bool inTick_ = false;
    int rowsHeight_ = 0;     // the list's height for its rows, from the first tick
    bool fitOnShow_ = false;
    QPointer<QMessageBox> tickError_;  // the box of an error that arose in the tick, while open
};

}  // namespace linovex::desktop
