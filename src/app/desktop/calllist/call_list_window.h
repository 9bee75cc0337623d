#pragma once
// CallListWindow: the calls of the monitor's history file in a top-level window of its own:
// a list fetched page by page as it scrolls (never the whole history at once), with a search
// as typed, filters (direction, own number, period), sorting by any column, a context menu and
// the export of what it shows, and a chart of the calls per day with the most frequent callers.
// It reads through connections of its own to the file the writer fills (WAL: neither waits for
// the other), on threads of their own, and follows new calls as the writer reports them.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "app/desktop/calllist/call_texts.h"
#include "history/history_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace linovex::desktop {

class CallChart;
class CallListModel;
class CallReader;

class CallListWindow final : public QWidget {
    Q_OBJECT
public:
    // historyFile: LINOVEX.sqlite's path; empty when the history is off (the window says so).
    explicit CallListWindow(std::string historyFile, QWidget* parent = nullptr);
    ~CallListWindow() override;

    // showList: shown, raised and activated.
    void showList();
    // showCall: shown with the filters cleared so that the call is taken, scrolled to it and
    // selected.
    void showCall(std::int64_t id);
    // exportTo: what is shown written to the file as CSV (the export command's work after its
    // dialog); exported tells how it went.
    void exportTo(const QString& path);
    // filter: what the controls ask for now.
    history::CallFilter filter() const;

    CallListModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    // chart: the chart, once its tab was shown (else nullptr).
    CallChart* chart() const { return chart_; }
    QLineEdit* searchField() const { return search_; }
    QComboBox* directionBox() const { return direction_; }
    QComboBox* ownBox() const { return own_; }
    QComboBox* periodBox() const { return period_; }
    QTabWidget* tabs() const { return tabs_; }
    QLabel* countLabel() const { return count_; }
    // showNumber: only the calls with this remote number (the context menu's third entry).
    void showNumber(const QString& number);

signals:
    // shownToUser: the window was shown or raised (missed calls count as seen).
    void shownToUser();
    // exported: an export ended (ok, or the error shown to the user).
    void exported(bool ok);
    // chartShown: the chart was drawn anew for the filter.
    void chartShown();
    // callShown: showCall found its call at row (-1: the store does not hold it).
    void callShown(int row);

public slots:
    // callStored: a new call reached the history file; the list follows.
    void callStored(std::int64_t id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildView();
    void applyFilter();
    void clearFilters();
    void bringUp();
    void contextMenu(const QPoint& at);
    void exportShown();
    void refreshOwnNumbers();
    void refreshChart();
    void scheduleChart();
    void showFailure(const QString& error);
    QString lineText(int row) const;
    CallReader& side();

    std::string historyFile_;
    CallTexts texts_;
    CallReader* listReader_ = nullptr;  // the list's pages and counts
    CallReader* sideReader_ = nullptr;  // the chart, the own numbers and the export, made when first needed
    CallListModel* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* direction_ = nullptr;
    QComboBox* own_ = nullptr;
    QComboBox* period_ = nullptr;
    QToolButton* number_ = nullptr;  // the number filter, cleared by a click
    QString numberFilter_;
    QLabel* count_ = nullptr;
    QToolButton* export_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* view_ = nullptr;
    QWidget* chartTab_ = nullptr;
    CallChart* chart_ = nullptr;
    QTimer* searchTimer_ = nullptr;  // the search follows typing after a pause
    QTimer* chartTimer_ = nullptr;
    bool chartDirty_ = true;
    bool bringingUp_ = false;  // showList's own show: shownToUser once
};

}  // namespace linovex::desktop
