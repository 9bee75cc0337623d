#pragma once
// CallListModel: the calls a filter takes, in the order of one column, as a table. It knows
// how many there are and fetches the pages of rows the view asks for as they come into sight
// (through the reader's thread, a few pages kept), never the whole history; sorting and a new
// filter ask the store again. Texts from the line and the phone book are plain display text.
#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <atomic>
#include <list>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/desktop/calllist/call_texts.h"
#include "history/history_call.h"
#include "history/history_store.h"

namespace linovex::desktop {

class CallReader;

class CallListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        SortRole = Qt::UserRole + 1,  // the column's value as the store orders it
        IdRole,                       // the call's row number in the store
        NumberRole,                   // the remote number
    };
    static constexpr int kPageRows = 200;
    static constexpr std::size_t kKeptPages = 12;

    CallListModel(CallReader& reader, CallTexts texts, QObject* parent = nullptr);

    // setFilter: the calls shown from now on (counted anew, the pages fetched again).
    void setFilter(const history::CallFilter& filter);
    const history::CallFilter& filter() const { return filter_; }
    history::CallOrder order() const { return order_; }
    // callStored: a new call in the file: counted, and put in its place when the filter takes it.
    void callStored(std::int64_t id);
    // locate: where the call stands in what is shown (nothing when the filter does not take
    // it), to found on the window's thread after what was asked before.
    void locate(std::int64_t id, std::function<void(std::optional<int> row)> found);
    // call: the call of a row when its page is at hand.
    const history::HistoryCall* call(int row) const;
    // whenIdle: found runs once every work asked so far has been answered.
    void whenIdle(std::function<void()> found);
    // ready: a selection's first page came.
    bool ready() const { return ready_; }
    // countKnown: the selection's count is known (not only its first page's rows).
    bool countKnown() const { return exact_; }
    // counting: a new selection's first page is awaited (the rows shown are still the old ones).
    bool counting() const { return counting_; }
    const CallTexts& texts() const { return texts_; }
    // pagesFetched: how many pages were read from the store so far.
    int pagesFetched() const { return pagesFetched_; }
    std::size_t pagesKept() const { return pages_.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    // counted: the selection's count is known (a filter's, or after a new call): calls shown.
    void counted(std::int64_t calls);
    // failed: the store could not be read (its error, UTF-8).
    void failed(const QString& error);
    // followed: a new call took its place at row.
    void followed(int row);

private:
    struct Page {
        std::vector<history::HistoryCall> calls;
        std::list<std::int64_t>::iterator used;  // place in the use order
    };
    using Pages = std::map<std::int64_t, std::vector<history::HistoryCall>>;
    void newSelection();
    void select();
    void applyFirstPage(int selection, std::vector<history::HistoryCall> calls, std::optional<std::int64_t> count,
                        const std::string& error);
    void applyCount(int selection, std::optional<std::int64_t> count, const std::string& error);
    void applyStored(int selection, std::int64_t id, std::optional<std::int64_t> row,
                     std::optional<std::int64_t> count, const std::optional<history::HistoryCall>& call,
                     const std::string& error);
    // insertIntoPages: the pages at hand with the call put in at row, the rows after it one on.
    void insertIntoPages(std::int64_t row, const history::HistoryCall& call);
    void fetchPage(std::int64_t page) const;
    void takePage(int selection, int layout, std::int64_t page, std::vector<history::HistoryCall> calls);
    void keepPage(std::int64_t page, std::vector<history::HistoryCall> calls) const;
    void forgetPages();
    void pagesChanged(std::int64_t first, std::int64_t last);
    const Page* pageOf(int row) const;

    CallReader& reader_;
    CallTexts texts_;
    history::CallFilter filter_;
    history::CallOrder order_;
    int selection_ = 0;  // grows with every filter and order: older answers are dropped
    // The selection as the reader's thread sees it: a page asked for an older one is skipped.
    std::shared_ptr<std::atomic<int>> current_ = std::make_shared<std::atomic<int>>(0);
    int layout_ = 0;     // grows as rows move (a new call): older pages are dropped
    bool counting_ = false;  // a new selection's first page is awaited: the old rows stay as they are
    bool exact_ = false;     // count_ is the selection's count, not only its first page's
    std::int64_t count_ = 0;
    bool ready_ = false;
    // What has been fetched (mutable: data() asks for pages as the view reads rows).
    mutable std::map<std::int64_t, Page> pages_;
    mutable std::list<std::int64_t> useOrder_;  // most recently used first
    mutable std::set<std::int64_t> asked_;
    mutable int pagesFetched_ = 0;
};

}  // namespace linovex::desktop
