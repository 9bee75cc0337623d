#pragma once
// MyFrame: the monitor's one top-level window: caption WindowTitle, the menu, the tool bar of
// five buttons, the status bar (the stretching status line and DialUpGadget), and TMain as
// its client. A typed character 160 is passed on to the window titled "AppZel" (message 1028);
// closing first saves the position, then asks TMain.
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <map>
#include <optional>

#include "app/desktop/calllist/call_list_window.h"

class QLabel;
class QToolBar;

namespace linovex::desktop {

class StatusLine;
class DesktopRuntime;
class DocumentLauncher;
class TMain;
class X11Messenger;

class MyFrame final : public QMainWindow {
    Q_OBJECT
public:
    MyFrame(DesktopRuntime& runtime, DocumentLauncher& launcher, X11Messenger& messenger);
    ~MyFrame() override;

    TMain* main() const { return main_; }
    // action: the menu and tool-bar action of a command (nullptr for an unknown one).
    QAction* action(int command) const;
    QToolBar* toolBar() const { return toolBar_; }
    // setStatusText: the status line (plain text).
    // setEchoStatus: every status line also goes to standard error (a session log), and so do
    // what echo is given (the rows' and the tray's changes).
    void setEchoStatus(bool on) { echoStatus_ = on; }
    void echo(const std::string& line) const;
    void setStatusText(const QString& text);
    QString statusText() const;
    QLabel* DialUpGadget() const { return dialUp_; }
    // statusLine: the status line's label (shows the text elided to its width).
    QLabel* statusLine() const;

    // showCallList: the call list window (made on first use, one per frame) shown and raised;
    // with a call, at that call.
    void showCallList(std::optional<std::int64_t> callId = std::nullopt);
    // callList: the window once made, else nullptr.
    CallListWindow* callList() const { return callList_.data(); }
    // callStored: a new call reached the history file (the UI thread): an open list follows.
    void callStored(std::int64_t id);

    // CanClose: App::CanClose: saves the position (zel_pos), then asks TMain.
    bool CanClose();
    // saveState: what a close keeps (the position and the column widths), without closing:
    // for the desktop session's save and for an end by signal.
    void saveState();

signals:
    // callListShown: the call list window was shown or raised to the user.
    void callListShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // createActions: one action per command, shared by the menu, the tool bar and the tray menu.
    void createActions();
    void buildMenu();
    void buildToolBar();
    void postToAppZel();
    // echoCallListRows: with setEchoStatus, the call list's rows to standard error as they change.
    void echoCallListRows();

    DesktopRuntime& runtime_;
    X11Messenger& messenger_;
    QPointer<CallListWindow> callList_;
    TMain* main_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    StatusLine* status_ = nullptr;
    QLabel* dialUp_ = nullptr;
    std::map<int, QAction*> actions_;
    std::uint32_t AppZelWindow = 0;
    bool echoStatus_ = false;
};

// frameIcon: the monitor's icon (a black emblem on yellow), drawn at run time.
QIcon frameIcon();

}  // namespace linovex::desktop
