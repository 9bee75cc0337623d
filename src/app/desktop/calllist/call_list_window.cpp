/*
 * Shows the call history in a window with a filter bar, a table and a chart tab. The controls hold
 * the selection: filter() turns them into a store filter, and applyFilter() hands that to the
 * model, scrolls to the top and marks the chart stale. The table's pages come through one reader,
 * while chart counts, own numbers and exports go through a second one made on first need. Work
 * given to that second reader comes in two halves: a function that reads the store and touches no
 * widgets, and the function it returns, which puts the result into them. With an empty history
 * file name the controls stay disabled and the entry points that would query return early.
 */
#include "app/desktop/calllist/call_list_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "app/desktop/calllist/call_chart.h"
#include "app/desktop/calllist/call_export.h"
#include "app/desktop/calllist/call_list_model.h"
#include "app/desktop/calllist/call_reader.h"
#include "history/local_dates.h"
#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

namespace {

// Pause after the last edit in the search field before the store is asked, so typing a word
// quickly costs one query and not one per letter.
constexpr int kSearchPauseMs = 150;
// Longer than the search pause, since a chart counts over the whole selection; changes that follow
// each other within it end in one count.
constexpr int kChartPauseMs = 300;

QString caption(const BuiltInText& text) { return fromCp1252(fetchText(text)); }
QString filled(const BuiltInText& text, const std::string& value) { return fromCp1252(fillText(text, value)); }
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// OwnBox: the own numbers, read from the store when the box is first opened (counting a
// million calls by own number at every opening of the list would cost the list's memory).
class OwnBox final : public QComboBox {
public:
    OwnBox(QWidget* parent, std::function<void()> firstOpened) : QComboBox(parent), firstOpened_(std::move(firstOpened)) {}
    void showPopup() override {
        // The member is emptied before the function runs, so the numbers are asked for at the
        // first opening and not at later ones. The popup does not wait for them: it opens with the
        // entries it has, and the others are added when the answer comes.
        if (firstOpened_) std::exchange(firstOpened_, nullptr)();
        QComboBox::showPopup();
    }

private:
    std::function<void()> firstOpened_;
};

// The direction box's entries, in order.
enum Direction { AllDirections, IncomingOnly, OutgoingOnly, MissedOnly };

}  // namespace

// Controls and view must exist before applyFilter() runs, because that reads the boxes, scrolls
// the table and looks at the tabs. The failed and counted signals both write to the same label, so
// a later count replaces an error text.
CallListWindow::CallListWindow(std::string historyFile, QWidget* parent)
    : QWidget(parent, Qt::Window), historyFile_(std::move(historyFile)), texts_(CallTexts::fetch()) {
    setObjectName(QStringLiteral("CallList"));
    setWindowTitle(caption(texts::kCallListCaption));
    // The list's reader; the other one comes with the first chart, own numbers or export.
    listReader_ = new CallReader(historyFile_, this);
    model_ = new CallListModel(*listReader_, texts_, this);
    buildControls();
    buildView();
    connect(model_, &CallListModel::counted, this, [this](std::int64_t calls) {
        // Exactly one call has a text of its own; 0 and 2 both go through the text with a number
        // in it.
        count_->setText(calls == 1 ? caption(texts::kCallListOneCall) : filled(texts::kCallListCount, std::to_string(calls)));
    });
    connect(model_, &CallListModel::failed, this, &CallListWindow::showFailure);
    resize(980, 620);
    if (historyFile_.empty()) {
        count_->setText(caption(texts::kCallListNoHistory));
        for (QWidget* control : std::initializer_list<QWidget*>{search_, direction_, own_, period_, export_, tabs_}) {
            control->setEnabled(false);
        }
        return;
    }
    applyFilter();
}

// Deleting a child by hand takes it out of its parent's list, so QWidget does not delete it a
// second time. The side reader may never have been made; deleting null does nothing.
CallListWindow::~CallListWindow() {
    // The readers' threads end before the model and the chart their answers would reach.
    delete sideReader_;
    delete listReader_;
}

// Keeps long counts and exports off the list's reader, so the pages the table asks for while
// scrolling do not queue behind them.
CallReader& CallListWindow::side() {
    if (sideReader_ == nullptr) sideReader_ = new CallReader(historyFile_, this);
    return *sideReader_;
}

void CallListWindow::buildControls() {
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Search"));
    search_->setPlaceholderText(caption(texts::kCallListSearch));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(220);
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(kSearchPauseMs);
    // Starting a running timer begins its interval again: with keys at 0, 100 and 200 ms the
    // filter is applied at 350 ms. Enter applies it at once.
    connect(search_, &QLineEdit::textEdited, searchTimer_, qOverload<>(&QTimer::start));
    connect(search_, &QLineEdit::returnPressed, this, &CallListWindow::applyFilter);
    connect(searchTimer_, &QTimer::timeout, this, &CallListWindow::applyFilter);

    direction_ = new QComboBox(this);
    direction_->setObjectName(QStringLiteral("Direction"));
    // The order must match the Direction enum, since filter() compares the box's index with its
    // values.
    direction_->addItems({caption(texts::kCallListAllCalls), caption(texts::kCallListShowIncoming),
                          caption(texts::kCallListShowOutgoing), caption(texts::kCallListShowMissed)});
    own_ = new OwnBox(this, [this] { refreshOwnNumbers(); });
    own_->setObjectName(QStringLiteral("Own"));
    // Entry 0 means no restriction and carries no data. Own numbers go in from index 1 on, which
    // filter() and refreshOwnNumbers() rely on.
    own_->addItem(caption(texts::kCallListEveryOwn));
    own_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("Period"));
    period_->setToolTip(caption(texts::kCallListPeriod));
    // Period::All has to stay first, as clearFilters() resets the box to index 0. The period
    // itself travels as the entry's data, so the others may change places.
    const std::pair<const BuiltInText*, Period> periods[] = {
        {&texts::kCallListAllTime, Period::All},  {&texts::kCallListToday, Period::Today},
        {&texts::kCallListYesterday, Period::Yesterday}, {&texts::kCallListWeek, Period::Week},
        {&texts::kCallListMonth, Period::Month},  {&texts::kCallListYear, Period::Year}};
    for (const auto& [text, period] : periods) period_->addItem(caption(*text), static_cast<int>(period));
    for (QComboBox* box : {direction_, own_, period_}) {
        // activated comes from the user's choice and not from setCurrentIndex(), so code can reset
        // several boxes and then ask the store once.
        connect(box, &QComboBox::activated, this, &CallListWindow::applyFilter);
    }
    number_ = new QToolButton(this);
    number_->setObjectName(QStringLiteral("NumberFilter"));
    number_->setVisible(false);
    connect(number_, &QToolButton::clicked, this, [this] {
        numberFilter_.clear();
        number_->setVisible(false);
        applyFilter();
    });
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Count"));
    count_->setTextFormat(Qt::PlainText);
    export_ = new QToolButton(this);
    export_->setObjectName(QStringLiteral("Export"));
    export_->setText(caption(texts::kCallListExport));
    connect(export_, &QToolButton::clicked, this, &CallListWindow::exportShown);

    auto* bar = new QHBoxLayout();
    bar->addWidget(search_, 1);
    bar->addWidget(direction_);
    bar->addWidget(own_);
    bar->addWidget(period_);
    bar->addWidget(number_);
    bar->addStretch();
    bar->addWidget(count_);
    bar->addWidget(export_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_, 1);
}

void CallListWindow::buildView() {
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("Calls"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->verticalHeader()->setVisible(false);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With Fixed mode above, all rows share one height taken from the font, so the header never
    // has to measure cell contents. A font height of 15 gives rows of 21 pixels.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Must be set before sorting is enabled: setSortingEnabled(true) sorts right away by the
    // column and direction the indicator shows.
    view_->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);  // the model's own order
    view_->setSortingEnabled(true);
    // A new order starts at the top: rows deep in it would be read first otherwise.
    connect(view_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, view_, &QTableView::scrollToTop);
    const int digit = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in digits of the view's font, one per column: a digit 7 pixels wide makes the first
    // column 147 pixels. The loop below runs to kCallColumns, so a new column needs a new entry
    // here.
    const int widths[] = {21, 10, 15, 18, 24, 10, 16};
    for (int column = 0; column < kCallColumns; ++column) view_->setColumnWidth(column, widths[column] * digit);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, &CallListWindow::contextMenu);
    tabs_->addTab(view_, caption(texts::kCallListTabList));

    // The chart is made when its tab is first shown: a list opened only to look at calls
    // costs no chart.
    chartTab_ = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartTab_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    tabs_->addTab(chartTab_, caption(texts::kCallListTabChart));
    chartTimer_ = new QTimer(this);
    chartTimer_->setSingleShot(true);
    chartTimer_->setInterval(kChartPauseMs);
    connect(chartTimer_, &QTimer::timeout, this, &CallListWindow::refreshChart);
    // Connected after both tabs are added, so adding the first one does not run it. On later
    // visits the chart is counted again only if something changed while it was out of sight.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (tabs_->currentWidget() != chartTab_) return;
        if (chart_ == nullptr) {
            chart_ = new CallChart(chartTab_);
            chartTab_->layout()->addWidget(chart_);
        }
        if (chartDirty_) refreshChart();
    });
}

// Built afresh from the controls on each call; what is left unset does not restrict. A search of
// blanks alone is trimmed to nothing and sets no text.
history::CallFilter CallListWindow::filter() const {
    history::CallFilter f;
    if (const QString text = search_->text().trimmed(); !text.isEmpty()) f.text = utf8(text);
    switch (direction_->currentIndex()) {
        case IncomingOnly: f.incomingOnly = true; break;
        case OutgoingOnly: f.outgoingOnly = true; break;
        case MissedOnly: f.missedOnly = true; break;
        default: break;
    }
    if (own_->currentIndex() > 0) f.msn = utf8(own_->currentData().toString());
    if (!numberFilter_.isEmpty()) f.number = utf8(numberFilter_);
    // Periods are relative to the day of this call: a list filtered to today before midnight keeps
    // that day until the filter is applied again.
    setPeriod(f, static_cast<Period>(period_->currentData().toInt()), history::todayLocal());
    return f;
}

void CallListWindow::applyFilter() {
    // Enter or a box choice may come while the search pause is still running; without the stop the
    // same filter would be applied a second time.
    searchTimer_->stop();
    if (historyFile_.empty()) return;
    model_->setFilter(filter());
    view_->scrollToTop();  // a new selection starts at its top
    scheduleChart();
}

// Resets the controls without asking the store, as none of these setters emits the signals that
// lead to applyFilter(). The caller applies the filter afterwards.
void CallListWindow::clearFilters() {
    search_->clear();
    direction_->setCurrentIndex(AllDirections);
    own_->setCurrentIndex(0);
    period_->setCurrentIndex(0);
    numberFilter_.clear();
    number_->setVisible(false);
}

void CallListWindow::showNumber(const QString& number) {
    // Has to come first: it also empties the number filter and hides its button, both of which are
    // set again below.
    clearFilters();
    numberFilter_ = number;
    number_->setText(filled(texts::kCallListNumberFilter, utf8(number)));
    number_->setVisible(true);
    applyFilter();
}

// The mark is set even when the chart is hidden or not yet made; then no timer starts, and the
// switch to its tab does the refresh.
void CallListWindow::scheduleChart() {
    chartDirty_ = true;
    if (chart_ != nullptr && tabs_->currentWidget() == chartTab_) chartTimer_->start();
}

void CallListWindow::refreshChart() {
    if (historyFile_.empty() || chart_ == nullptr) return;
    // Cleared before the count starts, not after it, so a change that arrives while the store is
    // being read marks the chart again and is not lost.
    chartDirty_ = false;
    // The filter is copied here, from the controls as they now stand, because the widgets may not
    // be read from the reader's side.
    side().run(chart_, [this, f = filter()](history::HistoryStore& store) -> CallReader::Then {
        std::string error;
        std::optional<ChartData> counted = readChartData(store, f, error);
        return [this, counted = std::move(counted), error] {
            if (!counted) {
                showFailure(QString::fromStdString(error));
                return;
            }
            chart_->showData(*counted);
            emit chartShown();
        };
    });
}

void CallListWindow::refreshOwnNumbers() {
    if (historyFile_.empty()) return;
    side().run(own_, [this](history::HistoryStore& store) -> CallReader::Then {
        QStringList numbers;
        // Counts with an empty filter, so the box offers the own numbers of the whole history and
        // not just those in the current selection. Calls without an own number have an empty key
        // and get no entry.
        store.countBy({}, history::CountKey::Own, [&numbers](const history::CallCounts& c) {
            if (!c.key.empty()) numbers << QString::fromStdString(c.key);
        });
        return [this, numbers] {
            // The choice is remembered by its number, as its index can change when the list is
            // refilled. If 5 stood at index 2 and is now at 3, findData() gives 3; a number no
            // longer there falls back to entry 0.
            const QString chosen = own_->currentIndex() > 0 ? own_->currentData().toString() : QString();
            while (own_->count() > 1) own_->removeItem(1);
            for (const QString& number : numbers) own_->addItem(number, number);
            if (!chosen.isEmpty()) {
                const int at = own_->findData(chosen);
                own_->setCurrentIndex(at > 0 ? at : 0);
            }
        };
    });
}

void CallListWindow::showFailure(const QString& error) {
    count_->setText(filled(texts::kCallListUnreadable, utf8(error)));
}

// The chart is marked stale even if the current filter does not take the call, since that is only
// found out by the model later.
void CallListWindow::callStored(std::int64_t id) {
    if (historyFile_.empty()) return;
    model_->callStored(id);
    scheduleChart();
}

void CallListWindow::bringUp() {
    // show() leads to showEvent(); the flag keeps that from reporting too, so shownToUser goes out
    // once, after the window is raised.
    bringingUp_ = true;
    // Takes away the minimized bit alone, so a maximized window comes back maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    bringingUp_ = false;
    emit shownToUser();
}

void CallListWindow::showList() { bringUp(); }

void CallListWindow::showCall(std::int64_t id) {
    clearFilters();
    // Switching tabs before the filter is applied means the chart is just marked stale and not
    // counted for a tab that is being left.
    tabs_->setCurrentWidget(view_);
    applyFilter();
    // Asked after applyFilter(), so the row answered belongs to the cleared selection and not to
    // the one shown before. The window comes up without waiting for it, and callShown follows with
    // the row, or -1 when the call is not found.
    model_->locate(id, [this](std::optional<int> row) {
        if (!row) {
            emit callShown(-1);
            return;
        }
        const QModelIndex at = model_->index(*row, 0);
        view_->scrollTo(at, QAbstractItemView::PositionAtCenter);
        view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit callShown(*row);
    });
    bringUp();
}

void CallListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown by the window manager (restored from the task bar) rather than by showList.
    if (!bringingUp_ && event->spontaneous()) emit shownToUser();
}

// Joins the display texts with tabs, which spreadsheets split into cells; an empty cell keeps its
// tab, so later columns stay in place.
QString CallListWindow::lineText(int row) const {
    QStringList cells;
    for (int column = 0; column < kCallColumns; ++column) cells << model_->index(row, column).data().toString();
    return cells.join(QLatin1Char('\t'));
}

void CallListWindow::contextMenu(const QPoint& at) {
    const QModelIndex index = view_->indexAt(at);
    // A row whose page has not been fetched has no call to copy or filter by, so no menu opens
    // there.
    if (!index.isValid() || model_->call(index.row()) == nullptr) return;
    const int row = index.row();
    // Read before the menu opens, so the actions work with the number of the call that was
    // clicked. It can be empty, and both actions that need it are then disabled.
    const QString number = index.sibling(row, 0).data(CallListModel::NumberRole).toString();
    QMenu menu(this);
    QAction* copyNumber = menu.addAction(caption(texts::kCallListCopyNumber));
    copyNumber->setEnabled(!number.isEmpty());
    QAction* copyLine = menu.addAction(caption(texts::kCallListCopyLine));
    QAction* same = menu.addAction(caption(texts::kCallListSameNumber));
    same->setEnabled(!number.isEmpty());
    menu.addSeparator();
    QAction* exportAll = menu.addAction(caption(texts::kCallListExport));
    // Gives null when the menu is closed without a choice, which matches none of the branches
    // below.
    QAction* chosen = menu.exec(view_->viewport()->mapToGlobal(at));
    if (chosen == copyNumber) {
        QApplication::clipboard()->setText(number);
    } else if (chosen == copyLine) {
        QApplication::clipboard()->setText(lineText(row));
    } else if (chosen == same) {
        showNumber(number);
    } else if (chosen == exportAll) {
        exportShown();
    }
}

void CallListWindow::exportShown() {
    QFileDialog dialog(this, caption(texts::kCallListExport), QString(), caption(texts::kCallListCsvFiles));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A name typed without an ending gets this one: calls becomes calls.csv.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(caption(texts::kCallListCaption) + QStringLiteral(".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().constFirst());
}

// Writes the selection to the path in the background and reports with exported(). The button stays
// disabled until the answer comes back.
void CallListWindow::exportTo(const QString& path) {
    export_->setEnabled(false);
    // Filter and order come from the model and not from the controls, so the file holds what the
    // list was last asked to show, even if the search field has been edited since. All are copies,
    // so later changes do not reach a running export.
    side().run(this, [this, path, f = model_->filter(), order = model_->order(),
                            texts = texts_](history::HistoryStore& store) -> CallReader::Then {
        // Written beside the target and put in its place at the end: a failure leaves what was there.
        QSaveFile file(path);
        std::string error;
        bool ok = file.open(QIODevice::WriteOnly);
        if (ok) {
            ok = writeCallsCsv(
                store, f, order, texts,
                [&file](std::string_view bytes) {
                    // A short write counts as a failure: 4000 bytes taken out of 4096 stops the
                    // export with an error.
                    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
                },
                error);
        }
        // Only commit() replaces the target. If an earlier step failed it is skipped, and the
        // destructor of QSaveFile discards the temporary file.
        if (ok) ok = file.commit();
        // The export's own error comes first; if it left none, as when opening or committing
        // fails, the file's error is shown. On success the text is cleared, because errorString()
        // gives a general text even without an error.
        QString why = error.empty() ? file.errorString() : QString::fromStdString(error);
        if (ok) why.clear();
        return [this, ok, why] {
            export_->setEnabled(true);
            if (!ok) {
                QMessageBox box(QMessageBox::Warning, windowTitle(), filled(texts::kCallListExportFailed, utf8(why)),
                                QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                // Waits until the message is closed, so exported(false) goes out after the user
                // has seen the reason.
                box.exec();
            }
            emit exported(ok);
        };
    });
}

}  // namespace linovex::desktop
