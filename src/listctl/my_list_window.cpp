/*
 * Stores lines in the order they arrive and shows them through a separate row table, so a line's
 * position stays fixed while its row can move. Calls that change a cell or a colour take the
 * position, look up the row and repaint it at once. Painting gathers a row's texts, widths and
 * state into a request for the delegate and also reports newly selected rows. Input handlers and
 * painting send their notices through one queued path. Columns must exist before stored widths are
 * loaded, and the text count of the last inserted line decides which widths are saved.
 */
#include "listctl/my_list_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <new>

#include "listctl/text_conversion.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex::listctl {

namespace {

constexpr const char* kProfileSection = "Orbalink";
constexpr std::size_t kWidthValueLimit = 299;
// A stored width must be above this to be taken.
constexpr int kSmallestStoredWidth = 10;

}  // namespace

// Counts rowLines, not lines: a line already stored stays invisible to the view until insertRowAt
// enters it. A valid parent has no children, which keeps the list flat.
int ListLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rowLines.size());
}

int ListLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles.size());
}

// Painting does not come through here; drawRow reads the lines directly. The column check protects
// the fixed array of 20 texts, since more titles than that can be added.
QVariant ListLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole || index.column() >= kMaxColumns) return {};
    const ListLine& line = lines[static_cast<std::size_t>(rowLines[static_cast<std::size_t>(index.row())])];
    const auto& text = line.texts[static_cast<std::size_t>(index.column())];
    return text ? fromCp1252(*text) : QString();
}

QVariant ListLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(titles.size())) return {};
    if (role == Qt::DisplayRole) return titles[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignments[static_cast<std::size_t>(section)]);
    return {};
}

// rowLines may change only between the begin and end calls, so that the view can shift its
// selection and current index. row must lie in 0 to the present row count.
void ListLinesModel::insertRowAt(int row, int linePosition) {
    beginInsertRows(QModelIndex(), row, row);
    rowLines.insert(rowLines.begin() + row, linePosition);
    endInsertRows();
}

// titles and alignments grow together, so headerData can check a section against titles alone.
void ListLinesModel::addColumn(const QString& title, Qt::Alignment alignment) {
    const int column = static_cast<int>(titles.size());
    beginInsertColumns(QModelIndex(), column, column);
    titles.push_back(title);
    alignments.push_back(alignment);
    endInsertColumns();
}

void ListLinesModel::rowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TMyListWindow::TMyListWindow(QWidget* parent, unsigned flags, int columnCount, int identifier)
    : QTreeView(parent),
      flags_(flags),
      columnCount_(columnCount),
      identifier_(identifier),
      model_(new ListLinesModel(this)) {
    const QPalette colours = palette();
    const bool buttonFace = (flags_ & (kFlagBandedRows | kFlagMarkedRows)) != 0;
    // With neither background flag set, both colours are the same, so the delegate receives no
    // differing alternate background.
    const QColor normal = colours.color(QPalette::Base);
    const QColor alternate = buttonFace ? colours.color(QPalette::Button) : normal;
    delegate_ = new ListRowDelegate(flags_, normal, alternate, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode((flags_ & kFlagSingleSelection) != 0 ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A stretched last section would follow the window's width, and CanClose would save that
    // instead of the set width. Fixed sections keep the logical order equal to the visible one, on
    // which the summing in columnAtPosition relies.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(0);  // any width the user or the profile gives
    if (buttonFace) viewport()->setBackgroundRole(QPalette::Button);
}

void TMyListWindow::InsertColumn(const std::string& title, int width, Qt::Alignment alignment) {
    model_->addColumn(fromCp1252(title), alignment);
    // The header has a section for the new column only after addColumn has returned, so the width
    // is set last.
    setColumnWidth(model_->columnCount() - 1, width);
}

int TMyListWindow::InsertLine(int lineData, int secondValue, int colourCode, const LineTexts& texts) {
    try {
        ListLine line;
        line.data = lineData;
        line.secondValue = secondValue;
        line.colourCode = colourCode;
        const std::size_t count = std::min<std::size_t>(texts.size(), kMaxColumns);
        for (std::size_t i = 0; i < count; ++i) line.texts[i] = texts[i];
        // The text count follows the push, so running out of memory here leaves both the lines and
        // the count as they were.
        model_->lines.push_back(std::move(line));
        textCount_ = static_cast<int>(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int rows = model_->rowCount();
    // lineData serves both as the stored data and as the wanted row. With three rows and lineData
    // 1, the new line gets position 3 and rowLines goes from 0,1,2 to 0,3,1,2; a lineData of -1 or
    // 7 would append it.
    model_->insertRowAt(lineData < 0 || lineData > rows ? rows : lineData, lineCount() - 1);
    return 1;
}

// A linear search is needed because inserting above the end makes rows and positions differ.
int TMyListWindow::rowOfPosition(int position) const {
    for (std::size_t row = 0; row < model_->rowLines.size(); ++row) {
        if (model_->rowLines[row] == position) return static_cast<int>(row);
    }
    return -1;
}

// Takes a row, not a line position; -1 from rowOfPosition is accepted and does nothing. repaint
// draws before returning, where update would only schedule it.
void TMyListWindow::repaintRow(int row) {
    if (row < 0) return;
    model_->rowChanged(row);
    const QRect rect = rowRect(row);
    if (!rect.isEmpty()) viewport()->repaint(rect);
}

void TMyListWindow::SetColumnText(int position, int column, const std::optional<std::string>& text) {
    if (position < 0 || position >= lineCount()) return;
    // A column outside 0 to 19 stores nothing, yet the row is still repainted.
    if (column >= 0 && column < kMaxColumns) {
        model_->lines[static_cast<std::size_t>(position)].texts[static_cast<std::size_t>(column)] = text;
    }
    repaintRow(rowOfPosition(position));
}

int TMyListWindow::SetColor(int position, int colourCode) {
    if (position < 0 || position >= lineCount()) return 0;
    model_->lines[static_cast<std::size_t>(position)].colourCode = colourCode;
    repaintRow(rowOfPosition(position));
    return 1;
}

std::string TMyListWindow::GetColumnText(int position, int column) const {
    if (position < 0 || position >= lineCount() || column < 0 || column >= kMaxColumns) return {};
    const auto& text = model_->lines[static_cast<std::size_t>(position)].texts[static_cast<std::size_t>(column)];
    return text ? *text : std::string();
}

// Searches in order of insertion, not of display. The result is a position, fit for SetColumnText
// and SetColor but not for rowRect.
int TMyListWindow::GetIndexbyData(int lineData) const {
    for (std::size_t i = 0; i < model_->lines.size(); ++i) {
        if (model_->lines[i].data == lineData) return static_cast<int>(i);
    }
    return -1;
}

QString TMyListWindow::widthKey() const { return QString::number(identifier_); }

// Stored "120,5,80" sets column 0 to 120 and column 2 to 80, while column 1 keeps its width
// because 5 is not above 10. Columns not yet inserted are skipped, so this has to follow the
// InsertColumn calls.
void TMyListWindow::LoadColumnWidth() {
    if ((flags_ & kFlagKeepWidths) == 0) return;
    std::string value = profile::readString(kProfileSection, widthKey().toStdString(), "");
    if (value.size() > kWidthValueLimit) value.resize(kWidthValueLimit);
    if (value.empty()) return;
    int place = 0;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t comma = value.find(',', start);
        const std::string_view part =
            std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const long width = parseLeadingInt(part);
        if (width > kSmallestStoredWidth && place < columnCount_ && place < model_->columnCount()) {
            // The cap is applied while the number is still a long, so narrowing to int cannot
            // overflow.
            setColumnWidth(place, static_cast<int>(std::min<long>(width, 100000)));
        }
        ++place;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

bool TMyListWindow::CanClose() {
    if ((flags_ & kFlagKeepWidths) == 0) return true;
    std::string value;
    bool anyWidth = false;
    // A column without width still writes its 0, so later numbers keep their places: 120, 0 and 80
    // give "120,0,80". Before any line is inserted the text count is 0, and the stored value stays
    // untouched.
    for (int column = 0; column < textCount_; ++column) {
        const int width = column < model_->columnCount() ? columnWidth(column) : 0;
        if (width > 0) anyWidth = true;
        value += std::to_string(width < 0 ? 0 : width) + ",";
    }
    if (!anyWidth) return true;
    value.pop_back();
    profile::writeString(kProfileSection, widthKey().toStdString(), value);
    return true;
}

QRect TMyListWindow::rowRect(int row) const {
    if (row < 0 || row >= model_->rowCount()) return {};
    const QRect item = visualRect(model_->index(row, 0));
    // The left edge turns negative when the view is scrolled sideways; the width spans all header
    // sections, not just column 0.
    return QRect(columnViewportPosition(0), item.top(), header()->length(), item.height());
}

// The right edge counts as part of the column: with widths 50 and 30 and no scrolling, x 50 gives
// column 0, 51 gives column 1 and 81 gives -1. Columns from the text count on also give -1.
int TMyListWindow::columnAtPosition(int x) const {
    int sum = -header()->offset();
    for (int column = 0; column < textCount_ && column < model_->columnCount(); ++column) {
        sum += columnWidth(column);
        if (sum >= x) return column;
    }
    return -1;  // right of every column
}

// Const because drawRow, itself const, posts too. With this object as context, Qt drops a waiting
// call if the window is destroyed first.
void TMyListWindow::post(int message, int value) const {
    // Notices are posted, as the owner must not run inside the control's own handler.
    auto* self = const_cast<TMyListWindow*>(this);
    const int identifier = identifier_;
    QMetaObject::invokeMethod(
        self, [self, message, identifier, value] { emit self->notice(message, identifier, value); },
        Qt::QueuedConnection);
}

void TMyListWindow::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const int position = model_->rowLines[static_cast<std::size_t>(row)];
    const ListLine& line = model_->lines[static_cast<std::size_t>(position)];
    RowRequest request;
    request.row = row;
    request.bounds = QRect(columnViewportPosition(0), option.rect.top(), header()->length(), option.rect.height());
    request.label = QRect(columnViewportPosition(0), option.rect.top(), columnWidth(0), option.rect.height());
    request.firstText = line.texts[0] ? fromCp1252(*line.texts[0]) : QString();
    for (int column = 1; column < columnCount_ && column < model_->columnCount(); ++column) {
        request.columnWidths.push_back(columnWidth(column));
        // GetColumnText yields "" for a missing text and for columns from 20 on, where direct
        // indexing would leave the array.
        request.texts.push_back(fromCp1252(GetColumnText(position, column)));
    }
    for (const Qt::Alignment alignment : model_->alignments) request.alignments.push_back(alignment);
    request.colourCode = line.colourCode;
    request.selected = selectionModel() != nullptr && selectionModel()->isRowSelected(row, QModelIndex());
    request.focused = hasFocus() && currentIndex().isValid() && currentIndex().row() == row;
    // Selection is reported from painting: a selected row posts its number once, and repainting it
    // alone stays silent. Drawing any unselected row resets the memory below, so the next selected
    // row drawn posts again, even if it is the same one.
    if (request.selected && row != lastSelectedRow_) {
        lastSelectedRow_ = row;
        post(kNoticeClick, row);
    }
    delegate_->DrawItem(*painter, request, option.palette);
    if (!request.selected) lastSelectedRow_ = -1;
}

void TMyListWindow::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Control characters such as the one from Ctrl+A go to the base class along with keys without
    // text; "\r" is let through for Return. Printable keys, space included, never reach the base
    // class, so its keyboard search does not run.
    if (text.isEmpty() || (!text.at(0).isPrint() && text != QStringLiteral("\r"))) {
        QTreeView::keyPressEvent(event);  // navigation keys
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        post(kNoticeActivate, currentIndex().isValid() ? currentIndex().row() : -1);
    } else {
        post(kNoticeClick, 0);
    }
    event->accept();
}

void TMyListWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The row comes from the current index, not from the mouse position, and is -1 when there
        // is none.
        post(kNoticeActivate, currentIndex().isValid() ? currentIndex().row() : -1);
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TMyListWindow::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton) post(kNoticeRightButton, 0);
}

void TMyListWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Here the click notice carries a column, or -1 to the right of them. The base class does
        // not see a left release, so its clicked signal is not emitted.
        post(kNoticeClick, columnAtPosition(event->position().toPoint().x()));
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TMyListWindow::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The focused state is part of the drawn row, so the current row is redrawn when focus arrives
    // and again when it leaves.
    if (currentIndex().isValid()) repaintRow(currentIndex().row());
    post(kNoticeClick, 0);
    post(kNoticeFocus, 0);
}

void TMyListWindow::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    if (currentIndex().isValid()) repaintRow(currentIndex().row());
}

}  // namespace linovex::listctl
