#pragma once
// CallListWindow: the calls of the monitor's history file in a top-level window of its own:
// a list fetched page by page as it scrolls (never the whole history at once), with search,
// filters, sorting, a context menu and the export of what it shows, and a chart of the calls
// per day. It reads its own read-only connection to the file the writer fills (WAL: neither
// waits for the other) and follows new calls as the writer reports them.
#include <QWidget>
#include <cstdint>
#include <string>

namespace linovex::desktop {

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

signals:
    // shownToUser: the window was shown or raised (missed calls count as seen).
    void shownToUser();

public slots:
    // callStored: a new call reached the history file; the list follows.
    void callStored(std::int64_t id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bringUp();

    std::string historyFile_;
    bool bringingUp_ = false;  // showList's own show: shownToUser once
};

}  // namespace linovex::desktop
