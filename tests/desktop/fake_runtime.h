/*
 * Lets the tests drive the desktop window without a real CAPI connection and see what it asks for.
 * A test fills public fields, the window reads them through the overridden interfaces, and
 * counters or recorded paths show which calls came back. Events go the other way: the window
 * registers a listener, and the test fetches it to send ticks, row changes and texts. Message
 * boxes would block such a test, so a timer-driven helper has to be created before the call that
 * opens one.
 */
#pragma once
// FakeRuntime: a DesktopRuntime double for the widget tests: rows and flags set by the test,
// the commands counted. FakeLauncher: a DocumentLauncher double that records what it opens.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/launch.h"

namespace linovex::desktop {

class FakeRuntime : public DesktopRuntime {
public:
    void setListener(DesktopRuntimeListener* listener) override { listener_ = listener; }
    bool switchOnPhoneBook() override { return phoneBook; }
    // Takes the values the test set instead of parsing the profile file. Until this call,
    // options() returns the defaults.
    MonitorOptions readOptions() override { return options_ = profileOptions; }
    void setOptions(const MonitorOptions& options) override { options_ = options; }
    MonitorOptions options() const override { return options_; }
    bool startCapi() override {
        // Counted before the result is known, so failed attempts show up too. The same flag also
        // decides the result of reset().
        ++starts;
        return startSucceeds;
    }
    void stopCapi() override { ++stops; }
    bool reset() override {
        ++resets;
        return startSucceeds;
    }
    bool tick() override {
        ++ticks;
        return true;
    }
    int controllerCount() const override { return controllers; }
    std::string capiStatusText() const override { return "AVM Capi 2.0"; }
    // refreshRows: the rows the test set, cut to the status for a text-only refresh.
    ControllerRefresh refreshRows(int controller, bool textOnly) override {
        ControllerRefresh refresh;
        for (int i = 0; i < 2; ++i) {
            // A controller the test did not set gets an entry with two default rows here, because
            // operator[] of the map creates it.
            RowView view = rowsOf[controller][static_cast<std::size_t>(i)];
            if (textOnly) view = RowView{true, false, view.status, kColourNormal, {}, {}, {}, {}, false};
            // Controllers count from 1 and have two rows each: the second line of controller 2
            // becomes row 2 * 1 + 1 = 3.
            refresh.rows.push_back({2 * (controller - 1) + i, view, {}});
        }
        refresh.trayUpdated = controller == 1 && !textOnly;
        return refresh;
    }
    // columnTexts: the real model's column order.
    std::vector<std::string> columnTexts(const RowView& view) const override {
        // Built anew on each call, so a change of phoneBook takes effect at once.
        return ChannelRowModel(StateTexts{}, phoneBook, nullptr).columnTexts(view);
    }
    TrayState trayState() const override { return tray; }
    std::string trayPicture() const override {
        return "ICON" + std::to_string(tray.rows[0].digit) + std::to_string(tray.rows[1].digit);
    }
    std::string trayTooltip() const override { return tooltip; }
    std::string logPath() const override { return log; }
    std::string tracePath() const override { return trace; }
    std::string helpFolder() const override { return help; }
    bool logWritten() const override { return logFlag; }
    bool traceWritten() const override { return traceFlag; }
    // Does nothing, so the two file flags change only through the test, the setters and the
    // deletions.
    void takeFileStates() override {}
    void setLogWritten(bool written) override { logFlag = written; }
    void setTraceWritten(bool written) override { traceFlag = written; }
    void deleteLog() override {
        ++logDeletions;
        logFlag = false;
    }
    void deleteTrace() override {
        ++traceDeletions;
        traceFlag = false;
    }

    std::string historyFile() const override { return history; }

    DesktopRuntimeListener* listener() const { return listener_; }

    bool phoneBook = false;
    bool startSucceeds = true;
    int controllers = 1;
    MonitorOptions profileOptions;
    std::map<int, std::array<RowView, 2>> rowsOf;
    TrayState tray;
    std::string tooltip = "Linovex V1.35";
    std::string log = "/nonexistent/LINOVEX.TXT";
    std::string trace = "/nonexistent/TRACE.TXT";
    std::string help;
    std::string history;
    bool logFlag = false;
    bool traceFlag = false;
    int starts = 0, stops = 0, resets = 0, ticks = 0, logDeletions = 0, traceDeletions = 0;

private:
    // Not owned, and null until a window has registered, so a test can send events only after
    // that.
    DesktopRuntimeListener* listener_ = nullptr;
    MonitorOptions options_;
};

class FakeLauncher final : public DocumentLauncher {
public:
    bool hasAssociatedProgram(const std::string&) override { return associated; }
    // Succeeds whatever associated says; that flag answers hasAssociatedProgram() alone.
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool associated = true;
    std::vector<std::string> opened;
};

// ModalAnswer: answers the next modal message box with button and keeps its title and text.
// Every box the test does not expect is answered too, so that no test can hang on one.
class ModalAnswer {
public:
    explicit ModalAnswer(QMessageBox::StandardButton button) : button_(button) {
        // A modal box runs its own event loop, in which this timer keeps firing. That is how the
        // box gets answered while the test's call is still blocked.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            ++count;
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            format = box->textFormat();
            QAbstractButton* answer = box->button(button_);
            // Falls back to the first button when the box lacks the requested one, for example a
            // plain Ok box met by a No.
            if (answer == nullptr) answer = box->buttons().value(0);
            answer->click();
        });
        timer_.start();
    }

    int count = 0;
    QString title;
    QString text;
    QString details;
    Qt::TextFormat format = Qt::AutoText;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};

}  // namespace linovex::desktop
