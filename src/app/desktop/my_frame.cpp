#include "app/desktop/my_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

#include "app/desktop/calllist/call_list_window.h"
#include "app/desktop/commands.h"
#include "app/desktop/desktop_runtime.h"
#include "app/desktop/t_main.h"
#include "app/desktop/toolbar_pictures.h"
#include "app/desktop/window_position.h"
#include "app/desktop/x11_messenger.h"
#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"
#include "util/process_values.h"
#include "util/profile_keys.h"

namespace linovex::desktop {

namespace {

constexpr char16_t kPassedOnCharacter = 0xA0;  // character code 160
constexpr const char* kAppZelTitle = "AppZel";
constexpr int kToolBarPoints = 10;
constexpr int kGapPixels = 10;
constexpr int kDialUpCharacters = 10;

// Hint texts of the tool bar are switched off: its tool tips are swallowed.
class NoHints final : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event's delivery, so the watched widget never gets to show its tip.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

// StatusLine: the status line's text cut with an ellipsis to the space the status bar gives it:
// a long text never widens the window. statusText() keeps the whole text.
class StatusLine final : public QLabel {
public:
    explicit StatusLine(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);  // texts from the line are never markup
        setTextInteractionFlags(Qt::NoTextInteraction);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text) {
        full_ = text;
        elide();
    }
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()))); }

    QString full_;
};

namespace {

QWidget* gap(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setFixedWidth(kGapPixels);
    return spacer;
}

}  // namespace

QIcon frameIcon() {
    QPixmap picture(32, 32);
    picture.fill(QColor(255, 255, 0));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Two bars under an arc: a line and its two channels.
    p.drawRect(QRectF(9, 14, 5, 13));
    p.drawRect(QRectF(18, 14, 5, 13));
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock: the arc
    // starts at 20 degrees and spans 140, ending at 160, so it sits evenly over the top.
    p.drawArc(QRectF(5, 4, 22, 16), 20 * 16, 140 * 16);
    p.end();
    return QIcon(picture);
}

MyFrame::MyFrame(DesktopRuntime& runtime, DocumentLauncher& launcher, X11Messenger& messenger)
    : runtime_(runtime), messenger_(messenger) {
    createActions();  // before TMain: its tray menu uses them
    main_ = new TMain(this, runtime, launcher, messenger);
    setCentralWidget(main_);
    setWindowIcon(frameIcon());
    buildMenu();
    setWindowTitle(fromCp1252(WindowTitle));
    status_ = new StatusLine(this);
    dialUp_ = new QLabel(this);
    dialUp_->setObjectName(QStringLiteral("DialUpGadget"));
    dialUp_->setTextFormat(Qt::PlainText);
    dialUp_->setFrameShape(QFrame::Panel);
    dialUp_->setFrameShadow(QFrame::Sunken);
    dialUp_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    dialUp_->setFixedWidth(dialUp_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kDialUpCharacters + 8);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(dialUp_);
    buildToolBar();
}

MyFrame::~MyFrame() {
    delete callList_.data();  // a top-level window of its own, gone with the frame
}

void MyFrame::createActions() {
    const std::pair<int, const char*> commands[] = {
        {kCommandShowLog, texts::kMenuLog.text},     {kCommandDeleteLog, texts::kMenuDeleteLog.text},
        {kCommandShowTrace, texts::kMenuShowTrace.text}, {kCommandReset, texts::kMenuReset.text},
        {kCommandExit, texts::kMenuExit.text},       {kCommandHelp, texts::kMenuContents.text},
        {kCommandAbout, texts::kMenuAbout.text},     {kCommandRestore, texts::kTrayRestore.text},
        {kCommandCallList, texts::kMenuCallList.text},
    };
    for (const auto& [command, text] : commands) {
        auto* action = new QAction(fromCp1252(text), this);
        action->setData(command);
        action->setObjectName(QString::number(command));
        actions_[command] = action;
        if (command == kCommandExit) {
            connect(action, &QAction::triggered, this, &QWidget::close);
        } else {
            const int id = command;
            connect(action, &QAction::triggered, this, [this, id] { main_->command(id); });
        }
    }
    // F1 opens the handbook, as everywhere.
    actions_[kCommandHelp]->setShortcut(QKeySequence::HelpContents);
    actions_[kCommandHelp]->setShortcutContext(Qt::ApplicationShortcut);
}

void MyFrame::buildMenu() {
    const auto add = [this](QMenu* menu, int command) { menu->addAction(actions_.at(command)); };
    QMenu* file = menuBar()->addMenu(fromCp1252(texts::kMenuFile.text));
    add(file, kCommandCallList);
    file->addSeparator();
    add(file, kCommandShowLog);
    add(file, kCommandDeleteLog);
    file->addSeparator();
    add(file, kCommandShowTrace);
    file->addSeparator();
    add(file, kCommandReset);
    file->addSeparator();
    add(file, kCommandExit);
    QMenu* help = menuBar()->addMenu(fromCp1252(texts::kMenuHelp.text));
    add(help, kCommandHelp);
    actions_[kCommandHelp]->setShortcut(QKeySequence::HelpContents);  // F1
    help->addSeparator();
    add(help, kCommandAbout);
    // The enablers decide; until their first pass the file commands are off.
    for (const int command : {kCommandShowLog, kCommandDeleteLog, kCommandShowTrace}) actions_[command]->setEnabled(false);
}

void MyFrame::buildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("tools"));
    toolBar_->setObjectName(QStringLiteral("tools"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setOrientation(Qt::Horizontal);
    toolBar_->setIconSize(QSize(kPictureWidth, kPictureHeight));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QFont font = toolBar_->font();
    font.setPointSize(kToolBarPoints);
    font.setBold(false);
    font.setItalic(false);
    toolBar_->setFont(font);
    toolBar_->installEventFilter(new NoHints(toolBar_));
    const auto button = [this](int command) {
        QAction* action = actions_.at(command);
        action->setIcon(QIcon(toolbarPicture(command)));
        toolBar_->addAction(action);
        if (QWidget* widget = toolBar_->widgetForAction(action)) widget->installEventFilter(new NoHints(widget));
    };
    button(kCommandShowLog);
    button(kCommandDeleteLog);
    toolBar_->addWidget(gap(toolBar_));
    button(kCommandShowTrace);
    toolBar_->addWidget(gap(toolBar_));
    button(kCommandReset);
    toolBar_->addWidget(gap(toolBar_));
    button(kCommandCallList);
    toolBar_->addWidget(gap(toolBar_));
    button(kCommandHelp);
}

// Null for a number without a menu entry, so callers must check the result.
QAction* MyFrame::action(int command) const {
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

void MyFrame::showCallList(std::optional<std::int64_t> callId) {
    if (callList_.isNull()) {
        // A window of its own (no parent): it stays up while the frame hides in the tray.
        callList_ = new CallListWindow(runtime_.historyFile());
        callList_->setWindowIcon(windowIcon());
        connect(callList_, &CallListWindow::shownToUser, this, &MyFrame::callListShown);
        if (echoStatus_) echoCallListRows();
    }
    if (callId) {
        callList_->showCall(*callId);
    } else {
        callList_->showList();
    }
}

void MyFrame::echoCallListRows() {
    // The rows as the list's view shows them (its model's texts), whenever they change: what
    // a session log (and a test on a real display) can read of the window.
    const QTableView* view = callList_->view();
    if (view == nullptr || view->model() == nullptr) return;
    QAbstractItemModel* model = view->model();
    auto* due = new QTimer(callList_);
    due->setSingleShot(true);
    connect(due, &QTimer::timeout, this, [this, model] {
        constexpr int kEchoedRows = 20;
        echo("call list: " + std::to_string(model->rowCount()) + " rows");
        for (int row = 0; row < std::min(model->rowCount(), kEchoedRows); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                cells << model->index(row, column).data(Qt::DisplayRole).toString();
            }
            echo("call list row " + std::to_string(row) + ": " + cells.join(QStringLiteral(" | ")).toStdString());
        }
    });
    const auto later = [due] { due->start(50); };  // one echo for a burst of changes
    // Where showCall found its call (-1: not in the file).
    connect(callList_, &CallListWindow::callShown, this,
            [this](int row) { echo("call list shows its call at row " + std::to_string(row)); });
    connect(model, &QAbstractItemModel::modelReset, due, later);
    connect(model, &QAbstractItemModel::rowsInserted, due, later);
    connect(model, &QAbstractItemModel::rowsRemoved, due, later);
    connect(model, &QAbstractItemModel::layoutChanged, due, later);
    connect(model, &QAbstractItemModel::dataChanged, due, later);
    later();
}

void MyFrame::callStored(std::int64_t id) {
    if (!callList_.isNull()) callList_->callStored(id);
}

void MyFrame::echo(const std::string& line) const {
    if (echoStatus_) std::fprintf(stderr, "%s\n", line.c_str());
}

void MyFrame::setStatusText(const QString& text) {
    echo("status: " + text.toLocal8Bit().toStdString());
    if (status_ != nullptr) status_->setFullText(text);  // nothing to write while the frame is being built
}

QString MyFrame::statusText() const { return status_ != nullptr ? status_->fullText() : QString(); }

QLabel* MyFrame::statusLine() const { return status_; }

void MyFrame::postToAppZel() {
    const WindowMessage message{kMessageAppZel, static_cast<std::int32_t>(winId()), 0};
    if (messenger_.post(AppZelWindow, message)) return;
    // Not looked up yet, or a stale handle (the window was closed and opened again): looked
    // up afresh away from this thread, then posted.
    messenger_.findWindowLater(kAppZelTitle, false, [self = QPointer<MyFrame>(this), message](std::uint32_t window) {
        if (self.isNull()) return;
        self->AppZelWindow = window;
        self->messenger_.post(window, message);
    });
}

void MyFrame::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Keys without text, such as the arrows, keep Qt's normal handling.
    if (text.isEmpty()) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Only the first character of the event's text is compared.
    if (text.at(0).unicode() == kPassedOnCharacter) postToAppZel();
    event->accept();  // characters get no further handling
}

bool MyFrame::CanClose() {
    SavePosition(this, profile::keys::kWindowPlace.section, profile::keys::kWindowPlace.name);
    return main_->CanClose();
}

void MyFrame::saveState() {
    SavePosition(this, profile::keys::kWindowPlace.section, profile::keys::kWindowPlace.name);
    main_->saveColumnWidths();
}

void MyFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A minimised frame goes to the tray at once, not at the next check pass; after the window
    // system has finished minimising it.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(main_, [this] { main_->SyncWindowState(); }, Qt::QueuedConnection);
    }
}

void MyFrame::closeEvent(QCloseEvent* event) {
    if (!CanClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Needed because runDesktop switches off quitting on the last closed window; without this call
    // the event loop would run on with the frame gone.
    QCoreApplication::quit();
}

}  // namespace linovex::desktop
