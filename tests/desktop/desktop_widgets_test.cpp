// The desktop's frame and main window on Qt's offscreen platform, over a run-time double:
// set-up order, option boxes and their profile keys, commands with their enablers and
// questions, the close question, message 1124, relabelling through a language file, and
// texts from the line shown as plain text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <memory>

#include "app/desktop/about_dlg.h"
#include "app/desktop/calllist/call_list_model.h"
#include "app/desktop/commands.h"
#include "app/desktop/my_frame.h"
#include "app/desktop/t_main.h"
#include "app/desktop/window_position.h"
#include "app/desktop/x11_messenger.h"
#include "fake_runtime.h"
#include "history/history_store.h"
#include "temp_profile.h"
#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "listctl/my_list_window.h"
#include "listctl/text_conversion.h"
#include "util/process_values.h"

namespace linovex::desktop {
namespace {

namespace fs = std::filesystem;

// Fixture for the window tests. Member order matters: dir_ is initialised from profile_, and
// frame_ is handed the runtime, launcher and messenger, so it is declared after them and destroyed
// before them.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LS_init is a free function and its texts outlive a test, so they are loaded afresh here
        // rather than taken over from whatever ran before.
        LS_init(dir_.c_str(), "LX", "<deutsch>", false);  // built-in texts
    }
    void TearDown() override {
        // The frame goes first, while the texts it was built with are still loaded; then the store
        // returns to the built-in texts in case the test loaded a language file.
        frame_.reset();
        LS_init(dir_.c_str(), "LX", "<deutsch>", false);
    }
    void writeFile(const std::string& name, const std::string& text) { profile_.dir().write(name, text); }
    std::string profileText() { return profile_.text(); }
    bool profileHas(const std::string& line) { return profile_.hasLine(line); }

    // Builds the frame and runs the main window's set-up.
    bool build() {
        // Nothing is built in SetUp(), so a test can first fill runtime_, write profile.ini or
        // load a language file. Settings that the set-up reads have to be made before build().
        frame_ = std::make_unique<MyFrame>(runtime_, launcher_, messenger_);
        const bool ok = frame_->main()->SetupWindow();
        // Several tests run the event loop while they wait. A running timer could tick in between
        // and change rows or counters they are about to check.
        frame_->main()->timer()->stop();  // the tests tick by hand
        return ok;
    }
    TMain& main() { return *frame_->main(); }
    listctl::TMyListWindow& list() { return *main().list(); }
    QString headerTitle(int column) {
        // Asks the model instead of the header widget, so the title can be compared without the
        // window being shown.
        return list().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    testing::TempProfile profile_;
    const std::string dir_ = profile_.folder();
    FakeRuntime runtime_;
    FakeLauncher launcher_;
    X11Messenger messenger_;  // no X display here: finds and sends nothing
    std::unique_ptr<MyFrame> frame_;
};

// Makes a row with a call on it. The name and nameIsPlace fields keep their defaults, so tests of
// the name column set them afterwards.
RowView callRow(const char* status, int colour, const char* msn, const char* remote, const char* service) {
    RowView row;
    row.status = status;
    row.colour = colour;
    row.hasCall = true;
    row.msn = msn;
    row.remote = remote;
    row.service = service;
    return row;
}

// --- Set-up ---------------------------------------------------------------------------------

TEST_F(DesktopTest, AFailedRegistrationStopsTheSetUpBeforeAnythingElse) {
    // The failure has to be set before build(), because the set-up calls startCapi(). The double
    // still counts the failed attempt, hence one start, and the missing columns show that the
    // set-up returned before making them.
    runtime_.startSucceeds = false;
    EXPECT_FALSE(build());
    EXPECT_EQ(runtime_.starts, 1);
    EXPECT_EQ(list().model()->columnCount(), 0);
    EXPECT_FALSE(main().timer()->isActive());
}

TEST_F(DesktopTest, SetUpMakesColumnsAndSetsTheBoxesFromTheOptions) {
    // The values are positional. As the checks below expect, sound, trace and both pop-up boxes
    // start on, while log and clock start off.
    runtime_.profileOptions = {true, false, true, false, true, true};
    // Key 20 lists widths by column: 22 for column 0, a zero for column 1 and 75 for column 2. The
    // list may be shorter than the table, here three entries for five columns.
    writeFile("profile.ini", "[Orbalink]\n20=22,0,75\n");
    ASSERT_TRUE(build());
    ASSERT_EQ(list().model()->columnCount(), 5);
    const char* titles[] = {"#", "Status", "MSN", "Gegenstelle", "Dienst"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(headerTitle(i), QString::fromLatin1(titles[i]));
    EXPECT_EQ(list().columnWidthAt(0), 22);   // widths from the profile
    // The default of 100 is scaled by the list's font, so the expected width comes from the same
    // function; a fixed number would depend on the fonts of the machine.
    EXPECT_EQ(list().columnWidthAt(1), listctl::scaledColumnWidth(100, list().font()));  // 0 is skipped
    EXPECT_EQ(list().columnWidthAt(2), 75);
    EXPECT_TRUE(main().box(kBoxSound)->isChecked());
    EXPECT_FALSE(main().box(kBoxLog)->isChecked());
    EXPECT_TRUE(main().box(kBoxTrace)->isChecked());
    EXPECT_FALSE(main().box(kBoxClock)->isChecked());
    EXPECT_TRUE(main().box(kBoxPopupIn)->isChecked());
    EXPECT_TRUE(main().box(kBoxPopupOut)->isChecked());
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Linovex V1.35"));
}

TEST_F(DesktopTest, PhoneBookAddsTheNameColumn) {
    // One flag drives both the window's columns and the cell texts of the double, so headers and
    // cells shift together. The name goes in before the service, which moves Dienst from column 4
    // to column 5.
    runtime_.phoneBook = true;
    ASSERT_TRUE(build());
    ASSERT_EQ(list().model()->columnCount(), 6);
    EXPECT_EQ(headerTitle(4), QStringLiteral("Name"));
    EXPECT_EQ(headerTitle(5), QStringLiteral("Dienst"));
}

// A place standing in for a name is drawn faint; a name keeps the row's colour and its bytes;
// a text-only refresh leaves the cell as it was.
TEST_F(DesktopTest, ThePlaceInTheNameColumnIsFaintARealNameIsNot) {
    runtime_.phoneBook = true;
    runtime_.rowsOf[1][0] = callRow("klingelt", 8, "5551", "0891234567", "Sprache");
    // The texts are single-byte, with 0xFC for the letter ü. A hex escape runs on for as long as
    // hex digits follow; here the n ends it, but a letter from a to f would be swallowed.
    runtime_.rowsOf[1][0].name = "M\xFCnchen";
    runtime_.rowsOf[1][0].nameIsPlace = true;
    runtime_.rowsOf[1][1] = callRow("> belegt (00:01)", 1, "5552", "0301234567", "Sprache");
    runtime_.rowsOf[1][1].name = "M\xFCller & Co";
    ASSERT_TRUE(build());
    runtime_.listener()->firstTick();
    const auto foreground = [this](int row) {
        // Column 4 is the name column while the phone book is on. The colour is read from the
        // model's foreground brush, so no painting is needed.
        return list().model()->index(row, 4).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(list().GetColumnText(0, 4), "M\xFCnchen");
    EXPECT_EQ(foreground(0), QColor(listctl::kFaintTextRgb));
    EXPECT_EQ(list().GetColumnText(1, 4), "M\xFCller & Co");
    // Colour 1 is drawn as red. Row 0 carries colour 8 and would be green, as the last check of
    // this test shows once its name is a real one.
    EXPECT_EQ(foreground(1), QColor(255, 0, 0));

    // For a text-only refresh the double hands over a view with the normal colour and an empty
    // name. Drawing the name cell from that view would lose both the text and the faint colour.
    runtime_.listener()->controllerChanged(1, true);
    EXPECT_EQ(foreground(0), QColor(listctl::kFaintTextRgb));
    runtime_.rowsOf[1][0].name = "Anna";  // the phone book read again
    runtime_.rowsOf[1][0].nameIsPlace = false;
    // False asks for a full refresh. Only then does the double pass on the new name and the
    // cleared place flag, and the cell changes from faint to the row's own colour.
    runtime_.listener()->controllerChanged(1, false);
    EXPECT_EQ(list().GetColumnText(0, 4), "Anna");
    EXPECT_EQ(foreground(0), QColor(0, 150, 0));
}

TEST_F(DesktopTest, FirstTickFillsNumberedRowsAndSizesTheFrame) {
    // Two controllers with two lines each give four rows. The second line of controller 1 is row
    // 1, and the first line of controller 2 is row 2 * (2 - 1) + 0 = 2.
    runtime_.controllers = 2;
    runtime_.rowsOf[1][1] = callRow("klingelt", 8, "4711", "0301234567", "Telefonie");
    runtime_.rowsOf[2][0] = callRow("< belegt (01:15)", 1, "4712", "089", "Sprache");
    ASSERT_TRUE(build());
    // The frame has to be visible and the pending events handled before the heights below mean
    // anything, since layout and resizing take effect through the event loop.
    frame_->show();
    runtime_.listener()->firstTick();
    QCoreApplication::processEvents();
    ASSERT_EQ(list().lineCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list().GetColumnText(i, 0), std::to_string(i + 1));
    EXPECT_EQ(list().GetColumnText(1, 1), "klingelt");
    EXPECT_EQ(list().GetColumnText(1, 3), "0301234567");
    EXPECT_EQ(list().GetColumnText(1, 4), "Telefonie");
    EXPECT_EQ(list().GetColumnText(2, 1), "< belegt (01:15)");
    // Every row is in view without scrolling.
    EXPECT_GE(list().viewport()->height(), list().rowRect(3).bottom());
    // A text-only redraw changes the status and leaves the rest.
    runtime_.rowsOf[2][0].status = "< belegt (01:16)";
    // This change is a decoy: the text-only refresh drops the remote number, so the cell has to
    // keep "089" while the status moves on by a second.
    runtime_.rowsOf[2][0].remote = "changed";
    runtime_.listener()->controllerChanged(2, true);
    EXPECT_EQ(list().GetColumnText(2, 1), "< belegt (01:16)");
    EXPECT_EQ(list().GetColumnText(2, 3), "089");
    // A call that ended empties its row's cells.
    runtime_.rowsOf[1][1] = RowView();
    runtime_.rowsOf[1][1].status = "frei";
    // Clearing cells takes a full refresh; a text-only one would replace the status and leave the
    // old numbers standing.
    runtime_.listener()->controllerChanged(1, false);
    EXPECT_EQ(list().GetColumnText(1, 1), "frei");
    EXPECT_EQ(list().GetColumnText(1, 2), "");
    EXPECT_EQ(list().GetColumnText(1, 4), "");
}

// --- Option boxes --------------------------------------------------------------------------

TEST_F(DesktopTest, EachBoxWritesItsProfileKeyAtOnce) {
    ASSERT_TRUE(build());
    struct Case {
        int box;
        const char* key;
        // A pointer to member lets one loop check four different options. In the expressions below
        // c.option is evaluated first and then applied to the options returned by the runtime.
        bool MonitorOptions::*option;
    };
    const Case cases[] = {{kBoxSound, "ZelSound", &MonitorOptions::sound},
                          {kBoxLog, "ZelLog", &MonitorOptions::log},
                          {kBoxTrace, "ZelTrace", &MonitorOptions::trace},
                          {kBoxClock, "ZelTime", &MonitorOptions::clock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The first click is expected to switch the box on, so the case relies on boxes that start
        // unchecked: profileOptions is left at its defaults. The second click covers the way back
        // to 0.
        main().box(c.box)->click();
        EXPECT_TRUE(profileHas(std::string(c.key) + "=1")) << profileText();
        EXPECT_TRUE(runtime_.options().*c.option);
        main().box(c.box)->click();
        EXPECT_TRUE(profileHas(std::string(c.key) + "=0")) << profileText();
        EXPECT_FALSE(runtime_.options().*c.option);
    }
}

TEST_F(DesktopTest, PopupBoxesShareOneKey) {
    // The key is a sum: 1 for the incoming box and 2 for the outgoing one. The clicks below go
    // from 3 to 2, 0, 1 and back to 3, so each of the four values is written once.
    runtime_.profileOptions.popupIn = runtime_.profileOptions.popupOut = true;  // ZelPop "3"
    ASSERT_TRUE(build());
    main().box(kBoxPopupIn)->click();
    EXPECT_TRUE(profileHas("ZelPop=2"));
    // The runtime's options have to follow the file: with the key at 2, incoming is off and
    // outgoing is still on.
    EXPECT_FALSE(runtime_.options().popupIn);
    EXPECT_TRUE(runtime_.options().popupOut);
    main().box(kBoxPopupOut)->click();
    EXPECT_TRUE(profileHas("ZelPop=0"));
    main().box(kBoxPopupIn)->click();
    EXPECT_TRUE(profileHas("ZelPop=1"));
    main().box(kBoxPopupOut)->click();
    EXPECT_TRUE(profileHas("ZelPop=3"));
}

// --- Commands --------------------------------------------------------------------------------

TEST_F(DesktopTest, FileCommandsFollowTheirFlags) {
    ASSERT_TRUE(build());
    // The tests call this by hand after changing a flag, before they look at the actions. With
    // both flags off, the log and trace commands are disabled while reset and help stay available.
    main().updateEnablers();
    EXPECT_FALSE(frame_->action(kCommandShowLog)->isEnabled());
    EXPECT_FALSE(frame_->action(kCommandDeleteLog)->isEnabled());
    EXPECT_FALSE(frame_->action(kCommandShowTrace)->isEnabled());
    EXPECT_TRUE(frame_->action(kCommandReset)->isEnabled());
    EXPECT_TRUE(frame_->action(kCommandHelp)->isEnabled());
    runtime_.logFlag = true;
    main().updateEnablers();
    EXPECT_TRUE(frame_->action(kCommandShowLog)->isEnabled());
    EXPECT_TRUE(frame_->action(kCommandDeleteLog)->isEnabled());
    // The two flags are independent: a written log enables the log's commands and leaves the trace
    // command disabled.
    EXPECT_FALSE(frame_->action(kCommandShowTrace)->isEnabled());
    runtime_.traceFlag = true;
    main().updateEnablers();
    EXPECT_TRUE(frame_->action(kCommandShowTrace)->isEnabled());
    // The tool bar carries the same actions: six buttons and four gaps.
    const QList<QAction*> tools = frame_->toolBar()->actions();
    ASSERT_EQ(tools.size(), 10);
    // Comparing pointers proves that the buttons are the menu's own actions, so enabling or
    // relabelling an action reaches both places.
    EXPECT_EQ(tools[0], frame_->action(kCommandShowLog));
    EXPECT_EQ(tools[1], frame_->action(kCommandDeleteLog));
    EXPECT_EQ(tools[3], frame_->action(kCommandShowTrace));
    EXPECT_EQ(tools[5], frame_->action(kCommandReset));
    EXPECT_EQ(tools[7], frame_->action(kCommandCallList));
    EXPECT_EQ(tools[9], frame_->action(kCommandHelp));
    for (int gap : {2, 4, 6, 8}) EXPECT_EQ(frame_->toolBar()->widgetForAction(tools[gap])->width(), 10);
}

TEST_F(DesktopTest, TheCallListCommandOpensOneWindowThatFollowsStoredCalls) {
    // The path is set before the frame is built, and dir_ ends with a separator, as file names are
    // appended to it directly.
    runtime_.history = dir_ + "LINOVEX.sqlite";
    history::HistoryStore store;
    ASSERT_TRUE(store.open(runtime_.history, history::HistoryStore::Access::Write)) << store.error();
    const auto add = [&store](const char* start, const char* remote) {
        history::HistoryCall call;
        call.start = start;
        call.incoming = true;
        call.remote = remote;
        std::size_t added = 0, there = 0;
        std::vector<std::int64_t> ids;
        // Stores one call as a batch of one. The id is read with at(), which throws if the insert
        // returned none, so a failed insert cannot go on with a made-up id.
        EXPECT_TRUE(store.insertAll({call}, added, there, &ids)) << store.error();
        return ids.at(0);
    };
    // This call is in the store before the window exists, so it can reach the list only by being
    // loaded from the file, not through the listener.
    const std::int64_t first = add("2027-01-01T10:00:00", "0301");
    ASSERT_TRUE(build());
    // The first entry of the Datei menu, and a button of the tool bar.
    QAction* command = frame_->action(kCommandCallList);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(frame_->menuBar()->actions().at(0)->menu()->actions().at(0), command);
    EXPECT_TRUE(frame_->toolBar()->actions().contains(command));
    EXPECT_EQ(frame_->callList(), nullptr);  // made on first use
    command->trigger();
    CallListWindow* window = frame_->callList();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Anrufliste"));
    command->trigger();
    // A second trigger has to reuse the window; the same pointer shows that no second one was
    // made.
    EXPECT_EQ(frame_->callList(), window);
    // The rows may arrive after the command has returned. qWaitFor runs the event loop until the
    // condition holds and gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 1; }, 20000));

    // A call the writer reports reaches the open list through the run time's listener.
    history::HistoryCall second;
    // The order matters: the call is written to the store first and reported afterwards. The
    // report here carries nothing but the id.
    second.id = add("2027-01-01T11:00:00", "0302");
    runtime_.listener()->historyStored(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 2; }, 20000));
    // The spy is connected before the request, as a signal emitted during showCallList() would
    // otherwise be missed.
    QSignalSpy shown(window, &CallListWindow::callShown);
    frame_->showCallList(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 20000));
    EXPECT_EQ(shown.at(0).at(0).toInt(), 1);
}

TEST_F(DesktopTest, ShowingTheLogOpensItOrDisablesTheCommand) {
    ASSERT_TRUE(build());
    // The path can still be set after build(), since the runtime is asked for it when the command
    // runs. The file is really written because the command also tells a missing file apart.
    runtime_.log = dir_ + "LINOVEX.TXT";
    writeFile("LINOVEX.TXT", "line\n");
    runtime_.logFlag = true;
    main().updateEnablers();
    frame_->action(kCommandShowLog)->trigger();
    EXPECT_EQ(launcher_.opened, std::vector<std::string>{runtime_.log});
    EXPECT_TRUE(runtime_.logFlag);

    launcher_.associated = false;
    {
        // The helper must exist before the command is triggered: the message box blocks the call,
        // and the helper's timer is what answers it.
        ModalAnswer box(QMessageBox::Ok);
        frame_->action(kCommandShowLog)->trigger();
        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.title, QString::fromStdString(runtime_.log));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Es wurde keine passende Applikation")));
    }
    // A failed opening clears the flag although the file is still there, and the action is already
    // disabled without another updateEnablers() from the test.
    EXPECT_FALSE(runtime_.logFlag);
    EXPECT_FALSE(frame_->action(kCommandShowLog)->isEnabled());

    fs::remove(runtime_.log);
    runtime_.logFlag = true;
    launcher_.associated = true;
    {
        ModalAnswer box(QMessageBox::Ok);
        // The action is still disabled from the case before, and triggering a disabled action does
        // nothing, so the command is called directly.
        main().command(kCommandShowLog);
        EXPECT_EQ(box.text, fromCp1252(fetchText(texts::kFileNotFound)));
    }
    EXPECT_FALSE(runtime_.logFlag);
    // The count stays at the one successful opening from the start; neither failed case reached
    // the launcher's open().
    EXPECT_EQ(launcher_.opened.size(), 1u);
}

TEST_F(DesktopTest, DeletingTheLogAsksFirst) {
    ASSERT_TRUE(build());
    {
        // The braces end this helper, and its timer, before the one that says Yes is made. With
        // both alive, the No could answer the second question.
        ModalAnswer box(QMessageBox::No);
        main().command(kCommandDeleteLog);
        EXPECT_EQ(box.title, QStringLiteral("Linovex V1.35"));
        EXPECT_EQ(box.text, QStringLiteral("Wollen Sie das Protokoll wirklich löschen?"));
    }
    EXPECT_EQ(runtime_.logDeletions, 0);
    ModalAnswer yes(QMessageBox::Yes);
    main().command(kCommandDeleteLog);
    // The earlier refusal left the counter at 0, so exactly one deletion comes from the confirmed
    // question.
    EXPECT_EQ(runtime_.logDeletions, 1);
}

TEST_F(DesktopTest, ResetRestartsAndAsksAboutTheTrace) {
    ASSERT_TRUE(build());
    {
        ModalAnswer box(QMessageBox::No);
        main().command(kCommandReset);
        EXPECT_EQ(box.text, QStringLiteral("Wollen Sie auch die aktuelle Trace-Datei löschen?"));
    }
    // The answer concerns the trace file alone: the restart is counted even when the question is
    // declined.
    EXPECT_EQ(runtime_.resets, 1);
    EXPECT_EQ(runtime_.traceDeletions, 0);
    ModalAnswer yes(QMessageBox::Yes);
    main().command(kCommandReset);
    EXPECT_EQ(runtime_.resets, 2);
    EXPECT_EQ(runtime_.traceDeletions, 1);
}

TEST_F(DesktopTest, AFailedRestartOfTheResetEndsTheMonitor) {
    ASSERT_TRUE(build());
    // Cleared after build(), so the start during set-up succeeds and the later reset() fails; the
    // double uses the same flag for both.
    runtime_.startSucceeds = false;
    bool ended = false;
    // The failure is reported as a signal, which the test only records, so the test program itself
    // keeps running.
    QObject::connect(&main(), &TMain::fatal, [&ended] { ended = true; });
    ModalAnswer box(QMessageBox::No);
    main().command(kCommandReset);
    EXPECT_TRUE(ended);
    EXPECT_EQ(box.count, 0);  // no trace question after a failed start
}

TEST_F(DesktopTest, HelpOpensTheHelpFileOrSaysWhatIsMissing) {
    ASSERT_TRUE(build());
    // The folder exists but the help file does not yet. With a program associated, the box can
    // therefore only be about the missing file.
    runtime_.help = dir_;
    {
        ModalAnswer box(QMessageBox::Ok);
        main().command(kCommandHelp);
        EXPECT_EQ(box.title, QStringLiteral("Hilfedatei wurde nicht gefunden."));
        // For a missing file the box shows the full path under the message in its title; without a
        // browser, below, it shows the bare file name.
        EXPECT_EQ(box.text, QString::fromStdString(dir_ + "LINOVEX.HTM"));
    }
    writeFile("LINOVEX.HTM", "<html></html>");
    launcher_.associated = false;
    {
        ModalAnswer box(QMessageBox::Ok);
        main().command(kCommandHelp);
        EXPECT_EQ(box.title, QStringLiteral("Kein HTML-Browser gefunden."));
        EXPECT_EQ(box.text, QStringLiteral("LINOVEX.HTM"));
    }
    launcher_.associated = true;
    main().command(kCommandHelp);
    EXPECT_EQ(launcher_.opened, std::vector<std::string>{dir_ + "LINOVEX.HTM"});

    // F1 in the window is the same command.
    main().command(kCommandRestore);
    // Qt matches keyboard shortcuts against the active window, so the frame is shown and activated
    // before the key is sent to the list.
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    QTest::keyClick(main().list(), Qt::Key_F1);
    EXPECT_EQ(launcher_.opened.size(), 2u);
}

TEST_F(DesktopTest, Message1124ReleasesTheRegistrationAndSavesTheWidths) {
    // All five widths are given, so the saved line can be compared whole: just the fourth entry
    // may differ, 111 becoming 140.
    writeFile("profile.ini", "[Orbalink]\n20=21,101,71,111,91\n");
    ASSERT_TRUE(build());
    runtime_.listener()->firstTick();
    list().setColumnWidth(3, 140);
    // The messenger receives nothing without a display, so its signal is emitted directly, as if
    // the message had come in.
    emit messenger_.received(1124, 0, 0);
    EXPECT_EQ(runtime_.stops, 1);
    EXPECT_TRUE(profileHas("20=21,101,71,140,91")) << profileText();
    // The neighbouring number must be ignored; the stop counter staying at 1 shows that the
    // message number is checked.
    emit messenger_.received(1125, 0, 0);
    EXPECT_EQ(runtime_.stops, 1);
}

// --- Closing ---------------------------------------------------------------------------------

TEST_F(DesktopTest, CloseAsksOnlyWithTheFocusOnTheWindowListOrFirstThreeBoxes) {
    ASSERT_TRUE(build());
    runtime_.listener()->firstTick();
    // The question depends on the window state as well as on the focus, so the monitor is first
    // brought into the opened state.
    main().command(kCommandRestore);  // opened by the user
    EXPECT_EQ(main().windowState(), WindowState::Opened);
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    struct Case {
        QWidget* focus;
        bool asks;
    };
    const Case cases[] = {{main().box(kBoxClock), false},   {main().box(kBoxPopupIn), false},
                          {main().box(kBoxPopupOut), false}, {main().box(kBoxSound), true},
                          {main().box(kBoxTrace), true},     {main().box(kBoxLog), true},
                          {main().list(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString());
        QApplication::setActiveWindow(frame_.get());  // back from the last question's box
        c.focus->setFocus();
        // An assertion rather than an expectation: if the widget did not get the focus, the result
        // of this case would say nothing.
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        // Made anew in each pass, so its count starts at 0. The answer is No, so CanClose()
        // returns false exactly where a question was asked.
        ModalAnswer no(QMessageBox::No);
        EXPECT_EQ(frame_->CanClose(), !c.asks);
        EXPECT_EQ(no.count, c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(no.text, QStringLiteral("Wollen Sie Linovex wirklich beenden?"));
        }
    }
    // The position is saved on every close request, declined ones too.
    EXPECT_NE(profileText().find("zel_pos="), std::string::npos);
    // The list is one of the widgets that lead to the question, so its absence below comes from
    // the hidden state and not from the focus.
    main().list()->setFocus();
    main().trayLeftClick();  // back to the tray: a hidden monitor closes without a question
    ASSERT_EQ(main().windowState(), WindowState::Hidden);
    ModalAnswer none(QMessageBox::No);
    EXPECT_TRUE(frame_->CanClose());
    EXPECT_EQ(none.count, 0);
}

// --- Language store --------------------------------------------------------------------------

TEST_F(DesktopTest, BoxesAndMenuRelabelledFromTheLanguageFile) {
    // The file covers some of the texts only. Keys it leaves out have to fall back to the built-in
    // German ones, as the log box and the Hilfe menu show.
    writeFile("TEST.LX",
              "[common]\n31=&Akte\n32=&Ende\n\n[ZEL]\n27=Klang\n30=Zeit\n10=Zustand\n\n[ZEL-MENUE]\n1=&Journal\n");
    // Loaded before build(), so the frame and the boxes already find the new texts when they are
    // set up.
    ASSERT_TRUE(LS_init(dir_.c_str(), "LX", "TEST", false));
    ASSERT_TRUE(build());
    EXPECT_EQ(main().box(kBoxSound)->text(), QStringLiteral("Klang"));
    EXPECT_EQ(main().box(kBoxClock)->text(), QStringLiteral("Zeit"));
    EXPECT_EQ(main().box(kBoxLog)->text(), QStringLiteral("Protokoll"));  // no key: the built-in text
    const QList<QAction*> top = frame_->menuBar()->actions();
    EXPECT_EQ(top[0]->text(), QStringLiteral("&Akte"));
    EXPECT_NE(top[0]->menu(), nullptr);  // keeps its submenu
    EXPECT_EQ(top[1]->text(), QStringLiteral("&Hilfe"));
    EXPECT_EQ(frame_->action(kCommandShowLog)->text(), QStringLiteral("&Journal"));
    EXPECT_EQ(frame_->action(kCommandExit)->text(), QStringLiteral("&Ende"));
    EXPECT_EQ(frame_->action(kCommandDeleteLog)->text(), QStringLiteral("Protokoll &löschen"));
    // The command number is kept in the action's data, apart from its label, so a relabelled
    // action still runs the same command.
    EXPECT_EQ(frame_->action(kCommandShowLog)->data().toInt(), kCommandShowLog);
    EXPECT_EQ(headerTitle(1), QStringLiteral("Zustand"));
}

// --- Plain text --------------------------------------------------------------------------------

TEST_F(DesktopTest, TextsFromTheLineAreNeverMarkup) {
    const std::string msn = "<b>4711</b>";
    const std::string remote = "<a href=\"http://x\">0301</a>";
    const std::string name = "<a href=\"http://x\"><b>Anna</b></a>";
    runtime_.rowsOf[1][0] = callRow("klingelt", 8, msn.c_str(), remote.c_str(), "Sprache");
    runtime_.rowsOf[1][0].name = name;
    // Switched on before the set-up so that the name has a column, number 4, and its tags can be
    // checked too.
    runtime_.phoneBook = true;
    ASSERT_TRUE(build());
    frame_->show();
    runtime_.listener()->firstTick();
    EXPECT_EQ(list().GetColumnText(0, 2), msn);
    EXPECT_EQ(list().GetColumnText(0, 3), remote);
    EXPECT_EQ(list().GetColumnText(0, 4), name);
    EXPECT_EQ(list().model()->index(0, 4).data().toString(), QString::fromStdString(name));

    // Mixes bare angle brackets with complete tags, so that automatic format detection could take
    // the line for rich text.
    const std::string status = msn + "<" + remote + " (<i>Name</i>)";
    runtime_.listener()->statusLine(status);
    const QLabel* line = frame_->statusBar()->findChildren<QLabel*>().value(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    // statusText() gives the full line even when the label has to shorten it, so it is compared
    // before the window is made wide.
    EXPECT_EQ(frame_->statusText(), QString::fromStdString(status));
    // The tags are drawn as characters: with room enough the label shows them all.
    frame_->resize(1600, frame_->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(line->text(), QString::fromStdString(status));

    runtime_.listener()->dialUpText(msn);
    EXPECT_EQ(frame_->DialUpGadget()->textFormat(), Qt::PlainText);
    EXPECT_EQ(frame_->DialUpGadget()->text(), QString::fromStdString(msn));

    ModalAnswer box(QMessageBox::Ok);
    // Message, title and cause, in this order. The helper above has to be running already, because
    // the call blocks until the box is answered.
    runtime_.listener()->errorBox(remote, "Fehler", "/etc/capi20.conf: capi-server:2662: Connection refused");
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.text, QString::fromStdString(remote));
    // The cause of a failed start lies behind the box's details.
    EXPECT_EQ(box.details, QStringLiteral("/etc/capi20.conf: capi-server:2662: Connection refused"));
}

TEST_F(DesktopTest, ALongStatusLineIsElidedAndNeverWidensTheWindow) {
    ASSERT_TRUE(build());
    frame_->show();
    runtime_.listener()->firstTick();
    QCoreApplication::processEvents();
    // Measured after the first tick, which sizes the frame; an earlier value would change for
    // reasons unrelated to the status text.
    const int width = frame_->width();
    const std::string status(300, 'x');
    runtime_.listener()->statusLine(status);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->width(), width);
    EXPECT_EQ(frame_->statusText(), QString::fromStdString(status));
    const QLabel* line = frame_->statusLine();
    // U+2026 is the single ellipsis character that Qt puts in place of the cut text. The next
    // check makes sure that the shortened line fits the label.
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    // Wider again, the whole text comes back.
    frame_->resize(line->fontMetrics().horizontalAdvance(QString::fromStdString(status)) + 400, frame_->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(line->text(), QString::fromStdString(status));
}

// --- About dialog -------------------------------------------------------------------------------

TEST(AboutVersionLine, FromModuleTextVersionAndLetter) {
    // Letters 0 and 1 add nothing to the version, 2 gives "b" and 3 gives "c". A leading "Linovex"
    // is dropped from the module text together with its hyphen, with or without spaces around it.
    struct Case {
        const char* module;
        const char* word;
        unsigned char letter;
        const char* expected;
    };
    const Case cases[] = {
        {"Freeware", "Version", 0, "Freeware Version 1.35"},
        {"Freeware", "Release", 1, "Freeware Release 1.35"},
        {"Linovex - Freeware", "Version", 0, "Freeware Version 1.35"},
        {"Linovex-Freeware", "Version", 0, "Freeware Version 1.35"},
        {"Freeware", "Version", 2, "Freeware Version 1.35b"},
        {"Freeware", "Version", 3, "Freeware Version 1.35c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The numbers 1, 3 and 5 are written as "1.35": a point after the first, none between the
        // other two.
        EXPECT_EQ(formatVersionLine(c.module, c.word, 1, 3, 5, c.letter), c.expected);
    }
}

TEST_F(DesktopTest, AboutShowsItsLinesCentredAndPlain) {
    {
        // This dialog lives in its own block, so it is gone before the language file below
        // replaces the texts.
        AboutDlg about(nullptr, "Linovex", "Freeware", std::nullopt, 1, 3, 5, 0);
        about.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(about.line(AboutDlg::kVersionLine)->text(), QStringLiteral("Freeware Version 1.35"));
        EXPECT_EQ(about.line(AboutDlg::kNameLine)->text(), QStringLiteral("Linovex"));
        // The built-in texts have no info line, so the label is empty; the language file below
        // supplies one through its Info key.
        EXPECT_EQ(about.line(AboutDlg::kInfoLine)->text(), QString());
        EXPECT_EQ(about.closeButton()->text(), QStringLiteral("&Schließen"));
        // The position is worked out from the outer frame, borders included, which is known only
        // after the dialog has been shown and the events handled.
        const Placement centred = centredPlacement(about.frameGeometry().width(), about.frameGeometry().height(),
                                                   screenMetrics());
        EXPECT_EQ(about.frameGeometry().topLeft(), QPoint(centred.left, centred.top));
    }
    writeFile("TEST.LX", "[lib]\n20=Release\n24=About\n\n[common]\n5=&Close\nInfo=<a href=\"http://x\">Link</a>\n");
    ASSERT_TRUE(LS_init(dir_.c_str(), "LX", "TEST", false));
    AboutDlg about(nullptr, "Linovex", "Freeware", std::string("<b>extra</b>"), 1, 3, 5, 0);
    // The word "Release" comes from key 20 of the [lib] section. The dialog is not shown here, as
    // its texts are already set by the constructor.
    EXPECT_EQ(about.line(AboutDlg::kVersionLine)->text(), QStringLiteral("Freeware Release 1.35"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about.closeButton()->text(), QStringLiteral("&Close"));
    // These two lines take text from outside the program, the language file and the caller, so
    // markup in them must show as characters and no link may open.
    for (int control : {AboutDlg::kInfoLine, AboutDlg::kExtraLine}) {
        EXPECT_EQ(about.line(control)->textFormat(), Qt::PlainText);
        EXPECT_FALSE(about.line(control)->openExternalLinks());
    }
    EXPECT_EQ(about.line(AboutDlg::kInfoLine)->text(), QStringLiteral("<a href=\"http://x\">Link</a>"));
    EXPECT_EQ(about.line(AboutDlg::kExtraLine)->text(), QStringLiteral("<b>extra</b>"));
}

}  // namespace
}  // namespace linovex::desktop
