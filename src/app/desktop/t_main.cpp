#include "app/desktop/t_main.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include "app/desktop/about_dlg.h"
#include "app/desktop/commands.h"
#include "app/desktop/language_widgets.h"
#include "app/desktop/launch.h"
#include "app/desktop/my_frame.h"
#include "app/desktop/tray.h"
#include "app/desktop/x11_messenger.h"
#include "lang/builtin_texts.h"
#include "listctl/my_list_window.h"
#include "listctl/text_conversion.h"
#include "util/profile_keys.h"
#include "util/process_values.h"

namespace linovex::desktop {

namespace {

constexpr int kAllControllers = 8;
// The Name column's place in the list while the phone book shows it.
constexpr int kNameColumn = 4;

struct OptionBox {
    int control;
    const BuiltInText* text;
    profile::Switch key;  // the two popup boxes share ZelPop
};

// The option strip, left to right.
const std::array<OptionBox, 6> kOptionBoxes{{
    {kBoxSound, &texts::kBoxSound, profile::Switch::Sound},
    {kBoxLog, &texts::kBoxLog, profile::Switch::Log},
    {kBoxTrace, &texts::kBoxTrace, profile::Switch::Trace},
    {kBoxClock, &texts::kBoxClock, profile::Switch::Clock},
    {kBoxPopupIn, &texts::kBoxPopupIn, profile::Switch::Popup},
    {kBoxPopupOut, &texts::kBoxPopupOut, profile::Switch::Popup},
}};

struct Column {
    const char* builtIn;  // nullptr: "#", not translated
    const BuiltInText* text;
    int width;
};

// Space around the list inside the main window, and between the boxes of the strip.
constexpr int kListMargin = 5;
constexpr int kListGapBelowBoxes = 4;
constexpr int kBoxLeft = 4;
constexpr int kBoxTop = 2;
constexpr int kBoxGap = 4;

}  // namespace

TMain::TMain(MyFrame* frame, DesktopRuntime& runtime, DocumentLauncher& launcher, X11Messenger& messenger)
    : QWidget(frame), frame_(frame), messenger_(messenger), runtime_(runtime), launcher_(launcher) {
    runtime_.setListener(this);
    phoneBookActive_ = runtime_.switchOnPhoneBook();
    list_ = new listctl::TMyListWindow(this, kChannelListFlags, phoneBookActive_ ? 6 : 5, kChannelListId);
    list_->setObjectName(QString::number(kChannelListId));
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setFrameShadow(QFrame::Sunken);
    for (std::size_t i = 0; i < kOptionBoxes.size(); ++i) {
        auto* box = new QCheckBox(fromCp1252(kOptionBoxes[i].text->text), this);
        box->setObjectName(QString::number(kOptionBoxes[i].control));
        const int control = kOptionBoxes[i].control;
        connect(box, &QCheckBox::clicked, this, [this, control] { optionClicked(control); });
        boxes_[i] = box;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kTimerMilliseconds);
    timer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may come 5 % (10 ms) late by itself
    connect(timer_, &QTimer::timeout, this, &TMain::onTimer);
    connect(&messenger, &X11Messenger::received, this, &TMain::messageReceived);
    // The tray menu: the frame's actions under the tray's own texts (Beenden closes the frame,
    // with its question).
    const auto entry = [frame](int id, const BuiltInText& text) { return TrayEntry{frame->action(id), &text}; };
    tray_ = new TrayIcon({entry(kCommandRestore, texts::kTrayRestore), entry(kCommandCallList, texts::kTrayCallList), {},
                          entry(kCommandShowLog, texts::kTrayLog),
                          entry(kCommandShowTrace, texts::kTrayTrace), entry(kCommandReset, texts::kTrayReset), {},
                          entry(kCommandHelp, texts::kTrayManual), entry(kCommandAbout, texts::kTrayInformation), {},
                          entry(kCommandExit, texts::kTrayExit)},
                         [this] { updateEnablers(); }, this);
    connect(tray_, &TrayIcon::leftClicked, this, &TMain::trayLeftClick);
    buildLayout();
    connect(this, &TMain::trayChanged, this, &TMain::UpdateTrayState);
}

// The listener is cleared last, so whatever stopCapi may report still finds the members alive. The
// run time is held by reference and used here, so it must outlive this widget, and it must not
// keep a pointer to it afterwards.
TMain::~TMain() {
    timer_->stop();
    tray_->TrayDelete();
    runtime_.stopCapi();
    runtime_.setListener(nullptr);
}

// boxes_ runs parallel to kOptionBoxes, so the index found in the table is also the index of the
// widget. A number that is not in the table gives nullptr.
QCheckBox* TMain::box(int control) const {
    for (std::size_t i = 0; i < kOptionBoxes.size(); ++i) {
        if (kOptionBoxes[i].control == control) return boxes_[i];
    }
    return nullptr;
}

bool TMain::SetupWindow() {
    if (!runtime_.startCapi()) return false;
    for (std::size_t i = 0; i < kOptionBoxes.size(); ++i) {
        LSWW(boxes_[i], kSectionZel, kOptionBoxes[i].text->number, kResultBuffer1, kColonKeep);
    }
    QMenuBar* menu = frame_->menuBar();
    LSMP(kSectionCommon, menu, 0, texts::kMenuFile.number);
    LSM(kSectionZelMenue, menu, kCommandCallList, texts::kMenuCallList.number);
    LSM(kSectionZelMenue, menu, kCommandShowLog, texts::kMenuLog.number);
    LSM(kSectionZelMenue, menu, kCommandDeleteLog, texts::kMenuDeleteLog.number);
    LSM(kSectionZelMenue, menu, kCommandShowTrace, texts::kMenuShowTrace.number);
    LSM(kSectionZelMenue, menu, kCommandReset, texts::kMenuReset.number);
    LSM(kSectionCommon, menu, kCommandExit, texts::kMenuExit.number);
    LSMP(kSectionCommon, menu, 1, texts::kMenuHelp.number);
    LSM(kSectionCommon, menu, kCommandHelp, texts::kMenuContents.number);
    LSM(kSectionCommon, menu, kCommandAbout, texts::kMenuAbout.number);

    const std::array<Column, 6> columns{{
        {"#", nullptr, 20},
        {nullptr, &texts::kColumnStatus, 100},
        {nullptr, &texts::kColumnMsn, 70},
        {nullptr, &texts::kColumnRemote, 110},
        {nullptr, &texts::kColumnName, 90},
        {nullptr, &texts::kColumnService, 90},
    }};
    for (const Column& column : columns) {
        if (column.text == &texts::kColumnName && !phoneBookActive_) continue;
        list_->InsertColumn(column.builtIn != nullptr ? column.builtIn : fetchText(*column.text), column.width,
                            Qt::AlignHCenter);
    }
    list_->LoadColumnWidth();
    timer_->start();
    // The first tick (rows, size, tray icon) as soon as the event loop runs, not 200 ms later:
    // the icon is what a user starting the monitor waits for. Skipped when the timer was stopped.
    QTimer::singleShot(0, this, [this] {
        if (timer_->isActive()) onTimer();
    });

    const MonitorOptions options = runtime_.readOptions();
    box(kBoxSound)->setChecked(options.sound);
    box(kBoxPopupIn)->setChecked(options.popupIn);
    box(kBoxPopupOut)->setChecked(options.popupOut);
    box(kBoxClock)->setChecked(options.clock);
    box(kBoxLog)->setChecked(options.log);
    box(kBoxTrace)->setChecked(options.trace);
    return true;
}

int TMain::soundBoxBottom() const {
    const QCheckBox* sound = box(kBoxSound);
    return sound->y() + sound->height();
}

void TMain::buildLayout() {
    // The strip of boxes at the top left, the list below it filling the rest.
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(kBoxLeft, 0, 0, 0);
    strip->setSpacing(kBoxGap);
    for (QCheckBox* option : boxes_) strip->addWidget(option);
    strip->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(kListMargin, 0, kListMargin, 0);
    // Its rows decide its height (the first tick), not a scroll area's minimum.
    list_->setMinimumSize(1, 1);
    listRow->addWidget(list_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kBoxTop, 0, 2 * kListMargin - kListGapBelowBoxes);
    outer->setSpacing(kListGapBelowBoxes);
    outer->addLayout(strip);
    outer->addLayout(listRow, 1);
}

void TMain::fitListToRows() {
    // The bars' real heights may differ from their hints (the style's spacing): what the list
    // got beyond or short of its rows is taken off or added, so no empty strip shows below them.
    frame_->layout()->activate();
    layout()->activate();
    if (const int extra = list_->height() - rowsHeight_; extra != 0) frame_->resize(frame_->width(), frame_->height() - extra);
    frame_->layout()->activate();
    layout()->activate();
    // Scroll bars the list showed while it was small keep each other shown; asked afresh, they
    // come only when the rows or columns do not fit.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fitOnShow_) return;
    fitOnShow_ = false;
    fitListToRows();
}

void TMain::resizeEvent(QResizeEvent* event) {
    SyncWindowState();
    QWidget::resizeEvent(event);
}

void TMain::FillAndSizeWindow() {
    layout()->activate();  // the strip's boxes placed before they are measured
    const int rows = 2 * runtime_.controllerCount();
    for (int i = 0; i < rows; ++i) {
        listctl::LineTexts texts{std::to_string(i + 1)};
        texts.resize(phoneBookActive_ ? 6 : 5, std::string());
        list_->InsertLine(i, i, 0, texts);
    }
    // The frame gets the size its rows and columns need: the list with its header and every
    // row, the strip above it, and the frame's own bars.
    const int rowHeight = rows > 0 ? list_->sizeHintForRow(0) : 0;
    const int listHeight = list_->header()->sizeHint().height() + rows * rowHeight + 2 * list_->frameWidth();
    const int mainHeight = soundBoxBottom() + kListGapBelowBoxes + listHeight + (2 * kListMargin - kListGapBelowBoxes);
    int columnsWidth = 0;
    for (int column = 0; column < (phoneBookActive_ ? 6 : 5); ++column) columnsWidth += list_->columnWidthAt(column);
    // The strip's boxes must fit too: their texts are wider here than in the columns' sum.
    const QCheckBox* last = boxes_.back();
    const int stripWidth = last->x() + last->width() + kBoxLeft;
    const int mainWidth = std::max(columnsWidth + 2 * list_->frameWidth() + 2 * kListMargin, stripWidth);
    const int barsHeight = frame_->menuBar()->sizeHint().height() + frame_->toolBar()->sizeHint().height() +
                           frame_->statusBar()->sizeHint().height();
    frame_->resize(std::max(mainWidth, frame_->minimumSizeHint().width()), mainHeight + barsHeight);
    rowsHeight_ = listHeight;
    if (frame_->isVisible()) {
        fitListToRows();
    } else {
        fitOnShow_ = true;  // a hidden frame's layout places nothing yet
    }
    for (int controller = 1; controller <= kAllControllers; ++controller) RefreshController(controller, false);
    runtime_.takeFileStates();
    updateEnablers();
}

void TMain::RefreshController(int controller, bool textOnly) {
    if (controller < 1 || controller > kAllControllers) return;
    const ControllerRefresh refresh = runtime_.refreshRows(controller, textOnly);
    for (const RowUpdate& update : refresh.rows) {
        if (update.row >= list_->lineCount()) continue;  // a controller that is not there
        const std::vector<std::string> texts = runtime_.columnTexts(update.view);
        echoRowStatus(update.row, texts.empty() ? std::string() : texts.front());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            list_->SetColumnText(update.row, static_cast<int>(i) + 1, texts[i]);
        }
        if (update.view.textOnly) continue;
        // A place standing in for a name must not pass for one: it is drawn faint.
        if (phoneBookActive_) list_->SetColumnFaint(update.row, kNameColumn, update.view.nameIsPlace);
        list_->SetColor(update.row, update.view.colour);
    }
    if (refresh.trayUpdated) emit trayChanged();
}

void TMain::optionClicked(int control) {
    if (control == kBoxPopupIn || control == kBoxPopupOut) {
        popupClicked();
        return;
    }
    MonitorOptions options = runtime_.options();
    const bool on = box(control)->checkState() == Qt::Checked;
    switch (control) {
        case kBoxSound: options.sound = on; break;
        case kBoxLog: options.log = on; break;
        case kBoxTrace: options.trace = on; break;
        case kBoxClock: options.clock = on; break;
        default: return;
    }
    runtime_.setOptions(options);
    for (const OptionBox& option : kOptionBoxes) {
        if (option.control == control) profile::writeSwitch(option.key, options);
    }
}

void TMain::popupClicked() {
    MonitorOptions options = runtime_.options();
    options.popupIn = box(kBoxPopupIn)->checkState() == Qt::Checked;
    options.popupOut = box(kBoxPopupOut)->checkState() == Qt::Checked;
    runtime_.setOptions(options);
    profile::writeSwitch(profile::Switch::Popup, options);
}

void TMain::onTimer() {
    inTick_ = true;
    const bool running = runtime_.tick();
    inTick_ = false;
    if (!running) {
        timer_->stop();
        // A failed restart's box is read before the monitor ends.
        if (tickError_ != nullptr) {
            connect(tickError_, &QDialog::finished, this, &TMain::fatal);
        } else {
            emit fatal();
        }
        return;
    }
    updateEnablers();
}

// Called after each good timer pass and after each command, so the actions follow the files within
// about 200 ms. action() gives nullptr for an unknown command, hence the tests.
void TMain::updateEnablers() {
    const bool log = runtime_.logWritten();
    const bool trace = runtime_.traceWritten();
    for (const int id : {kCommandShowLog, kCommandDeleteLog}) {
        if (QAction* action = frame_->action(id)) action->setEnabled(log);
    }
    if (QAction* action = frame_->action(kCommandShowTrace)) action->setEnabled(trace);
}

bool TMain::ask(const char* text, bool errorIcon) {
    QMessageBox box(errorIcon ? QMessageBox::Critical : QMessageBox::Question, fromCp1252(WindowTitle),
                    fromCp1252(text), QMessageBox::Yes | QMessageBox::No, this);
    // Plain text keeps Qt from reading a text with angle brackets as HTML.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // exec runs its own event loop, so the timer goes on ticking and rows can change while the
    // question is open. Anything but the Yes button counts as no.
    return box.exec() == QMessageBox::Yes;
}

void TMain::resetCommand() {
    if (!runtime_.reset()) {
        emit fatal();
        return;
    }
    // Asked after a successful reset; a failed one has already left through fatal.
    if (ask(fetchText(texts::kAskDeleteTrace), false)) runtime_.deleteTrace();
}

void TMain::command(int id) {
    switch (id) {
        case kCommandShowLog:
            LIB_ExecuteFile(this, runtime_.logPath(), true, launcher_, [this](int opened) {
                if (opened == 0) runtime_.setLogWritten(false);
                updateEnablers();
            });
            break;
        case kCommandShowTrace:
            LIB_ExecuteFile(this, runtime_.tracePath(), true, launcher_, [this](int opened) {
                if (opened == 0) runtime_.setTraceWritten(false);
                updateEnablers();
            });
            break;
        case kCommandDeleteLog:
            if (ask(fetchText(texts::kAskDeleteLog), false)) runtime_.deleteLog();
            break;
        case kCommandReset: resetCommand(); break;
        case kCommandHelp: {
            const std::string noViewer = fetchText(texts::kNoBrowser);
            const std::string missing = fetchText(texts::kHelpFileMissing);
            LIB_HelpOpen(this, runtime_.helpFolder(), fetchText(texts::kHelpFileName), nullptr, noViewer, missing, launcher_);
            break;
        }
        case kCommandAbout: {
            AboutDlg about(this, "Linovex", "Freeware", std::nullopt, 1, 3, 5, 0);
            about.exec();
            break;
        }
        case kCommandRestore: applyWindowRequests(windowState_.restoreCommand()); break;
        case kCommandCallList: frame_->showCallList(); break;
        default: break;
    }
    updateEnablers();
}

bool TMain::CanClose() {
    // Done before the question, so the widths are stored even if the user answers No.
    list_->CanClose();
    if (windowState_.state() == WindowState::Hidden) return true;
    // Null when no widget of this application has the focus; the window then closes without a
    // question, as it does with the focus on the Clock or a popup box.
    const QWidget* focus = QApplication::focusWidget();
    const bool asks = focus != nullptr && (focus == this || focus == list_ || list_->isAncestorOf(focus) ||
                                           focus == box(kBoxSound) || focus == box(kBoxLog) ||
                                           focus == box(kBoxTrace));
    if (!asks) return true;
    return ask(fetchText(texts::kAskExit), true);
}

void TMain::messageReceived(quint32 number, qint32 first, qint32) {
    if (number == kMessageShowMonitor) {
        showRunningMonitor();
        return;
    }
    if (number == kMessageShowCallList) {
        emit callListAsked();
        // The asking start ends once it hears this (its window is the first parameter).
        messenger_.post(static_cast<std::uint32_t>(first), WindowMessage{kMessageCallListShown, 0, 0});
        return;
    }
    if (number != kMessageReleaseCapi) return;
    // Released until the silent-line check of the periodic pass registers again.
    runtime_.stopCapi();
    list_->CanClose();
}

void TMain::firstTick() {
    FillAndSizeWindow();
    // Picture and tooltip are read after FillAndSizeWindow has refreshed the controllers, so the
    // icon appears with their current state.
    tray_->TrayAdd(runtime_.trayPicture(), runtime_.trayTooltip());
}

void TMain::controllerChanged(int controller, bool textOnly) { RefreshController(controller, textOnly); }

void TMain::statusLine(const std::string& text) { frame_->setStatusText(fromCp1252(text)); }

void TMain::premiumAlarm(const std::string& text) {
    frame_->setStatusText(fromCp1252(text));
    applyWindowRequests(windowState_.premiumAlarm());  // the run time plays the error sound
}

void TMain::errorBox(const std::string& text, const std::string& caption, const std::string& cause) {
    // In the timer no nested event loop: the box opens and the tick returns.
    if (inTick_) {
        tickError_ = openError(frame_, caption, text, cause);
        return;
    }
    showError(frame_, caption, text, cause);
}

void TMain::openHelp() { command(kCommandHelp); }

void TMain::dialUpText(const std::string& text) { frame_->DialUpGadget()->setText(fromCp1252(text)); }

void TMain::conflictWarning(const std::string& text) {
    applyWindowRequests(windowState_.conflictWarning());
    frame_->setStatusText(fromCp1252(text));
}

void TMain::syncWindowState() {
    followTrayHost();
    SyncWindowState();
}

// Keeps the picture and puts the plain window caption in place of the tooltip, until
// UpdateTrayState sets the run time's tooltip again.
void TMain::resetTrayTooltip() { tray_->TrayModify(runtime_.trayPicture(), WindowTitle); }

void TMain::historyStored(const history::HistoryCall& call) {
    frame_->callStored(call.id);
    emit callStored(call);
}

void TMain::startInTray() {
    // False until this point, so earlier hide requests and SyncWindowState have no effect. It is
    // set before any request is applied because applyWindowRequests reads it.
    trayAvailable_ = TrayIcon::available();
    if (!trayAvailable_) applyWindowRequests(windowState_.restoreCommand());
}

void TMain::UpdateTrayState() {
    const MonitorOptions options = runtime_.options();
    applyWindowRequests(windowState_.UpdateTrayState(runtime_.trayState(), {options.popupIn, options.popupOut}));
    const std::string picture = runtime_.trayPicture();
    tray_->TrayModify(picture, runtime_.trayTooltip());
    // Compared with the picture echoed last, so the session log gets a line per change and not one
    // per refresh.
    if (picture != echoedTrayPicture_) frame_->echo("tray: " + picture);
    echoedTrayPicture_ = picture;
}

void TMain::echoRowStatus(int row, const std::string& status) {
    // Rows beyond the 16 remembered ones are not echoed. The entries start out empty, so a row
    // whose first status is empty gives no line either.
    if (row < 0 || row >= static_cast<int>(echoedRows_.size())) return;
    const auto index = static_cast<std::size_t>(row);
    if (status != echoedRows_[index]) frame_->echo("row " + std::to_string(row) + ": " + fromCp1252(status).toLocal8Bit().toStdString());
    echoedRows_[index] = status;
}

void TMain::saveColumnWidths() { list_->CanClose(); }

WindowState TMain::SyncWindowState() {
    // Without a tray a minimised frame stays in the task bar: hidden, nothing would bring it back.
    if (trayAvailable_) applyWindowRequests(windowState_.SyncWindowState(frame_->isMinimized(), frame_->isVisible()));
    return windowState_.state();
}

void TMain::trayLeftClick() { applyWindowRequests(windowState_.trayLeftClick()); }

void TMain::showRunningMonitor() {
    frame_->showNormal();
    frame_->raise();
    frame_->activateWindow();
    // The frame was shown without asking windowState_. With a tray in use the state could
    // otherwise stay Hidden, and CanClose would then skip its question.
    SyncWindowState();
}

void TMain::showMissedCalls(std::int64_t missed) {
    tray_->setMissedCalls(missed);
    if (echoedMissed_ == missed) return;
    echoedMissed_ = missed;
    frame_->echo("missed calls: " + std::to_string(missed));
}

void TMain::applyWindowRequests(const WindowRequests& requests) {
    // On the native window: the widget's own flag would make a new X window. The widget is
    // told the same without acting on it, else showing it again would make one.
    const auto setTopmost = [this](bool on) {
        QWindow* window = frame_->windowHandle();
        if (window == nullptr) return;
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        frame_->overrideWindowFlags(on ? frame_->windowFlags() | Qt::WindowStaysOnTopHint
                                       : frame_->windowFlags() & ~Qt::WindowStaysOnTopHint);
    };
    if (requests.show) frame_->showNormal();
    if (requests.topmost == Topmost::Clear) setTopmost(false);
    if (requests.hide && trayAvailable_) frame_->hide();
    if (requests.foreground) {
        frame_->raise();
        frame_->activateWindow();
    }
    if (requests.topmost == Topmost::Set) setTopmost(true);
    if (requests.zelState) profile::writeFlag(profile::keys::kWindowShown, *requests.zelState);
}

void TMain::followTrayHost() {
    const bool available = TrayIcon::available();
    if (available == trayAvailable_) return;
    trayAvailable_ = available;
    // Gone with the frame hidden: nothing could bring it back but the window itself.
    if (!available && windowState_.state() == WindowState::Hidden) applyWindowRequests(windowState_.restoreCommand());
}

}  // namespace linovex::desktop
