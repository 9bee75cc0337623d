/*
 * Serves a large selection of calls to a Qt view page by page, without holding it whole. Reads are
 * jobs given to the CallReader; each returns an answer that changes the model. A filter or order
 * change starts a new selection number, and a stored call that moves rows raises the layout
 * number, so late answers can be recognised and dropped. data() asks for a missing page and
 * returns nothing until it arrives. pages_, useOrder_ and asked_ form the page cache and are
 * emptied together.
 */
#include "app/desktop/calllist/call_list_model.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "app/desktop/calllist/call_reader.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

using history::HistoryCall;
using history::HistoryStore;

namespace {

QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The number and the name share one tip. The E.164 form and the cause appear just where they
// differ from the line already given; columns without a tip yield an empty string.
QString tipOf(const HistoryCall& call, CallListColumn column, const CallTexts& texts) {
    QStringList lines;
    const auto add = [&lines](const std::string& text) {
        if (!text.empty()) lines << utf8(text);
    };
    switch (column) {
        case CallListColumn::Remote:
        case CallListColumn::Name:
            add(call.remote);
            if (call.remoteE164 != call.remote) add(call.remoteE164);
            add(call.name);
            add(call.place);
            break;
        case CallListColumn::Result:
            add(resultText(call, texts));
            if (call.cause != resultText(call, texts)) add(call.cause);
            add(call.service);
            break;
        default: return {};
    }
    return plainTooltip(lines.join(QLatin1Char('\n')));
}

// Durations and results are returned as numbers, so that 9 sorts before 10, which as text it would
// not.
QVariant sortValue(const HistoryCall& call, CallListColumn column) {
    switch (column) {
        case CallListColumn::Time: return utf8(call.start);
        case CallListColumn::Direction: return call.incoming;
        case CallListColumn::Own: return utf8(call.own);
        case CallListColumn::Remote: return utf8(call.remote);
        case CallListColumn::Name: return utf8(call.name);
        case CallListColumn::Duration: return qlonglong(call.seconds);
        case CallListColumn::Result: return static_cast<int>(history::resultOf(call));
    }
    return {};
}

}  // namespace

// The reader is kept by reference and must outlive the model.
CallListModel::CallListModel(CallReader& reader, CallTexts texts, QObject* parent)
    : QAbstractTableModel(parent), reader_(reader), texts_(std::move(texts)) {}

// The filter is not compared with the old one, so setting the same filter again reads the
// selection anew.
void CallListModel::setFilter(const history::CallFilter& filter) {
    filter_ = filter;
    newSelection();
    select();
}

void CallListModel::newSelection() {
    ++selection_;
    // A copy of the number that jobs can look at while they run; selection_ itself is compared in
    // the answers.
    current_->store(selection_);
}

void CallListModel::select() {
    // The first page first, and the count after it: a search that many calls match has its first
    // rows at once and is counted while they are shown; one that takes fewer than a page is
    // counted by its page alone (and the count's work then ends at once).
    counting_ = true;
    // While counting_ is set, fetchPage asks for nothing. exact_ stays false until the final count
    // is known or its reading has failed.
    exact_ = false;
    ++pagesFetched_;
    const int selection = selection_;
    // Shared by the two jobs below: the first sets it when the count is settled or the read
    // failed, and the second then skips its query. This needs the jobs to run in the order given.
    auto known = std::make_shared<std::atomic<bool>>(false);
    reader_.run(this, [this, selection, known, filter = filter_, order = order_](HistoryStore& store) -> CallReader::Then {
        std::vector<HistoryCall> calls;
        calls.reserve(kPageRows);
        // A file that cannot be opened says why (the opening's error, not the query's).
        if (!store.isOpen() ||
            !store.selectPage(filter, order, 0, kPageRows, [&calls](const HistoryCall& call) { calls.push_back(call); })) {
            known->store(true);
            return [this, selection, error = store.error()] { applyFirstPage(selection, {}, std::nullopt, error); };
        }
        std::optional<std::int64_t> count;
        // A page that is not full is the whole selection, so its size is the count. A full page
        // leaves the count open, even if nothing follows it.
        if (calls.size() < static_cast<std::size_t>(kPageRows)) {
            count = static_cast<std::int64_t>(calls.size());
            known->store(true);
        }
        return [this, selection, count, calls = std::move(calls)]() mutable {
            applyFirstPage(selection, std::move(calls), count, {});
        };
    });
    reader_.run(this, [this, selection, known, filter = filter_](HistoryStore& store) -> CallReader::Then {
        if (known->load()) return {};
        const std::optional<std::int64_t> count = store.countCalls(filter);
        return [this, selection, count, error = store.error()] { applyCount(selection, count, error); };
    });
}

void CallListModel::applyFirstPage(int selection, std::vector<HistoryCall> calls, std::optional<std::int64_t> count,
                                   const std::string& error) {
    // The filter or order has changed since the question, and the answer to the newer one is to
    // come.
    if (selection != selection_) return;
    counting_ = false;
    if (!error.empty()) {
        exact_ = true;  // nothing more is coming for it
        emit failed(utf8(error));
        return;
    }
    beginResetModel();
    // Without a count the view first gets just the rows of this page; applyCount corrects the
    // number later.
    count_ = count.value_or(static_cast<std::int64_t>(calls.size()));
    exact_ = count.has_value();
    // Clears asked_ too, so that pages asked for under the old selection can be asked for again.
    forgetPages();
    keepPage(0, std::move(calls));
    ready_ = true;
    endResetModel();
    if (exact_) emit counted(count_);
}

void CallListModel::applyCount(int selection, std::optional<std::int64_t> count, const std::string& error) {
    // Nothing to do if the first page is still awaited or the count is already settled.
    if (selection != selection_ || counting_ || exact_) return;
    exact_ = true;
    if (!count) {
        emit failed(utf8(error));
        return;
    }
    if (*count != count_) {
        // A reset, not an insertion: a view takes a million rows inserted section by section
        // (seconds), but a reset at once. The pages at hand stay.
        beginResetModel();
        count_ = *count;
        endResetModel();
    }
    emit counted(count_);
}

void CallListModel::callStored(std::int64_t id) {
    // Where the call stands, the new count and the call itself, in one go: the pages at hand
    // then take it in without being read again (a page deep in a large list takes long).
    const int selection = selection_;
    reader_.run(this, [this, selection, id, filter = filter_, order = order_](HistoryStore& store) -> CallReader::Then {
        // Empty when the filter does not take the call; the count is read all the same, since
        // applyStored decides by it.
        const std::optional<std::int64_t> row = store.rowOf(filter, order, id);
        const std::optional<std::int64_t> count = store.countCalls(filter);
        std::optional<HistoryCall> call;
        if (row && count) {
            store.selectPage(filter, order, *row, 1, [&call](const HistoryCall& found) { call = found; });
        }
        return [this, selection, id, row, count, call = std::move(call), error = store.error()] {
            applyStored(selection, id, row, count, call, error);
        };
    });
}

void CallListModel::applyStored(int selection, std::int64_t id, std::optional<std::int64_t> row,
                                std::optional<std::int64_t> count, const std::optional<HistoryCall>& call,
                                const std::string& error) {
    if (selection != selection_) return;  // a new selection is read anyway, with the call
    // Repeating ends by itself: both a successful and a failed reading of the selection finally
    // set exact_.
    if (counting_ || !exact_) {
        // The selection's own reading is under way, and may have come before the call: asked
        // again after it.
        callStored(id);
        return;
    }
    if (!count) {
        emit failed(utf8(error));
        return;
    }
    if (*count == count_) return;  // the filter does not take it (or it came with an earlier one)
    // A page read before the insertion would show its rows one place off. takePage compares this
    // number and drops it.
    ++layout_;  // pages on their way were read before the rows moved
    // With 500 rows known, a new count of 501 and a row from 0 to 500 is a single insertion. A
    // count of 502 means a second call came meanwhile, and one row alone would not explain it.
    const bool oneMore = *count == count_ + 1 && row && *row <= count_ && call && call->id == id;
    if (!oneMore) {
        // Several at once: read again as the view asks.
        beginResetModel();
        count_ = *count;
        forgetPages();
        endResetModel();
        emit counted(count_);
        return;
    }
    // The count and the pages must change between the begin and end calls, as Qt requires for
    // inserted rows.
    beginInsertRows({}, static_cast<int>(*row), static_cast<int>(*row));
    count_ = *count;
    insertIntoPages(*row, *call);
    endInsertRows();
    for (const auto& [page, kept] : pages_) {
        // Pages wholly before the row are unchanged. With pages of 100 rows and an insertion at
        // row 250, page 1 ends before it and page 2 is announced.
        if ((page + 1) * kPageRows > *row) pagesChanged(page, page);
    }
    emit followed(static_cast<int>(*row));
    emit counted(count_);
}

// Builds the shifted pages beside the old ones, because each page needs its neighbour as it was.
// With pages of three rows, [a b c] and [d e f], a call x at row 1 gives [a x b] and [c d e]; f
// moves on to the next page if that one is kept.
void CallListModel::insertIntoPages(std::int64_t row, const HistoryCall& call) {
    Pages moved;
    for (const auto& [page, kept] : pages_) {
        const std::int64_t first = page * kPageRows;
        std::vector<HistoryCall> calls = kept.calls;
        if (row >= first + kPageRows) {
            moved[page] = std::move(calls);  // wholly before the new call
            continue;
        }
        if (row >= first) {
            calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(row - first), call);
        } else {
            // Its first row is the last of the page before; without that page it is dropped.
            const auto before = pages_.find(page - 1);
            // A page before that is not full cannot supply the row that moves over the border.
            if (before == pages_.end() || before->second.calls.size() < static_cast<std::size_t>(kPageRows)) continue;
            calls.insert(calls.begin(), before->second.calls.back());
        }
        // The surplus row now belongs to the next page, which takes it from the old copy.
        if (calls.size() > static_cast<std::size_t>(kPageRows)) calls.pop_back();
        moved[page] = std::move(calls);
    }
    forgetPages();
    for (auto& [page, calls] : moved) keepPage(page, std::move(calls));
}

void CallListModel::locate(std::int64_t id, std::function<void(std::optional<int>)> found) {
    const int selection = selection_;
    reader_.run(this, [this, selection, id, found = std::move(found), filter = filter_,
                       order = order_](HistoryStore& store) -> CallReader::Then {
        const std::optional<std::int64_t> row = store.rowOf(filter, order, id);
        return [this, selection, row, found] {
            // found gets nothing if the selection has changed, does not hold the call, or does not
            // yet show that many rows because its count is still open.
            if (selection != selection_ || !row || *row >= count_) {
                found(std::nullopt);
            } else {
                found(static_cast<int>(*row));
            }
        };
    });
}

// An empty job whose answer is found itself: with jobs handled in turn, it comes after those asked
// earlier.
void CallListModel::whenIdle(std::function<void()> found) {
    reader_.run(this, [found = std::move(found)](HistoryStore&) -> CallReader::Then { return found; });
}

void CallListModel::fetchPage(std::int64_t page) const {
    // A view asks for the same missing cells at each repaint; the set lets the first request
    // through. A page whose read failed stays in it, so the failing query is not repeated until
    // the pages are forgotten.
    if (counting_ || !asked_.insert(page).second) return;
    ++pagesFetched_;
    auto* self = const_cast<CallListModel*>(this);  // data() is const; the answer changes the cache only
    const int selection = selection_;
    const int layout = layout_;
    reader_.run(self, [self, selection, layout, page, current = current_, filter = filter_,
                       order = order_](HistoryStore& store) -> CallReader::Then {
        // A page of a selection left meanwhile is not read (one deep in a large one takes long).
        if (current->load() != selection) return {};
        std::vector<HistoryCall> calls;
        calls.reserve(kPageRows);
        if (!store.selectPage(filter, order, page * kPageRows, kPageRows,
                              [&calls](const HistoryCall& call) { calls.push_back(call); })) {
            return [self, error = store.error()] { emit self->failed(utf8(error)); };
        }
        return [self, selection, layout, page, calls = std::move(calls)]() mutable {
            self->takePage(selection, layout, page, std::move(calls));
        };
    });
}

void CallListModel::takePage(int selection, int layout, std::int64_t page, std::vector<HistoryCall> calls) {
    // asked_ is left alone for an outdated answer: it was cleared since, and may already hold a
    // new request for the same page.
    if (selection != selection_ || layout != layout_ || counting_) return;
    // Once answered, the page may be asked for again after it has been dropped from the cache.
    asked_.erase(page);
    keepPage(page, std::move(calls));
    // Makes the view call data() again, which now finds the page.
    pagesChanged(page, page);
}

// useOrder_ lists the pages with the latest used in front, and each Page holds its own place in
// that list. Beyond kKeptPages the page at the back is dropped from both.
void CallListModel::keepPage(std::int64_t page, std::vector<HistoryCall> calls) const {
    useOrder_.push_front(page);
    pages_[page] = Page{std::move(calls), useOrder_.begin()};
    while (pages_.size() > kKeptPages) {
        pages_.erase(useOrder_.back());
        useOrder_.pop_back();
    }
}

void CallListModel::forgetPages() {
    pages_.clear();
    useOrder_.clear();
    asked_.clear();
}

void CallListModel::pagesChanged(std::int64_t first, std::int64_t last) {
    const std::int64_t from = first * kPageRows;
    // The last page may be short: with 250 rows and pages of 100, page 2 covers 200 to 249. A page
    // beyond the end gives to < from and no signal.
    const std::int64_t to = std::min(count_, (last + 1) * kPageRows) - 1;
    if (to < from) return;
    emit dataChanged(index(static_cast<int>(from), 0), index(static_cast<int>(to), kCallColumns - 1));
}

const CallListModel::Page* CallListModel::pageOf(int row) const {
    const auto it = pages_.find(row / kPageRows);
    if (it == pages_.end()) return nullptr;
    // Moves the page to the front. splice relinks the list node, so the stored iterator stays
    // valid.
    useOrder_.splice(useOrder_.begin(), useOrder_, it->second.used);
    return &it->second;
}

// nullptr means that the row is out of range or not at hand; nothing is fetched here. The pointer
// holds until the page is dropped or replaced, so it is not for keeping.
const HistoryCall* CallListModel::call(int row) const {
    if (row < 0 || row >= count_) return nullptr;
    const Page* page = pageOf(row);
    if (page == nullptr) return nullptr;
    const auto at = static_cast<std::size_t>(row % kPageRows);
    return at < page->calls.size() ? &page->calls[at] : nullptr;
}

int CallListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, hence 0 below a valid parent. Qt counts rows as int, so a larger
    // count is capped.
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::int64_t>(count_, std::numeric_limits<int>::max()));
}

int CallListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCallColumns; }

QVariant CallListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) return {};
    const auto column = static_cast<CallListColumn>(index.column());
    // Answered before the call is looked up, so alignment needs no page.
    if (role == Qt::TextAlignmentRole) {
        return column == CallListColumn::Duration ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    const HistoryCall* c = call(index.row());
    if (c == nullptr) {
        // Display alone starts a read; the other roles return nothing until the page is there.
        if (role == Qt::DisplayRole) fetchPage(index.row() / kPageRows);
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: return utf8(cellText(*c, column, texts_));
        case Qt::ToolTipRole: return tipOf(*c, column, texts_);
        case SortRole: return sortValue(*c, column);
        case IdRole: return qlonglong(c->id);
        case NumberRole: return utf8(c->remote);
        default: return {};
    }
}

QVariant CallListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kCallColumns) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return utf8(texts_.headers[static_cast<std::size_t>(section)]);
}

void CallListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kCallColumns) return;
    // The cast needs CallColumn to number its columns as the list does.
    const history::CallOrder wanted{static_cast<history::CallColumn>(column), order == Qt::DescendingOrder};
    // Asking for the order already in force would throw away the pages for nothing.
    if (wanted.column == order_.column && wanted.descending == order_.descending) return;
    order_ = wanted;
    // Must come before select, which hands the new number to its jobs.
    newSelection();
    select();
}

}  // namespace linovex::desktop
