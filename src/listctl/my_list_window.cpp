#include "listctl/my_list_window.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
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
constexpr int kLargestWidth = 100000;

QString shownText(const std::optional<std::string>& text) {
    return text ? fromCp1252(*text).left(kDrawnTextLimit) : QString();
}

}  // namespace

int scaledColumnWidth(int referenceWidth, const QFont& font) {
    const double scaled = referenceWidth * QFontMetricsF(font).averageCharWidth() / kReferenceCharWidth;
    return static_cast<int>(std::min<double>(std::ceil(scaled), kLargestWidth));
}

// --- ListLinesModel --------------------------------------------------------------------------

ListLinesModel::ListLinesModel(unsigned flags, QColor normal, QColor alternate, QObject* parent)
    : QAbstractTableModel(parent), flags_(flags), normal_(normal), alternate_(alternate) {}

int ListLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rowLines_.size());
}

int ListLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

const ListLine& ListLinesModel::lineAtRow(int row) const {
    return lines_[static_cast<std::size_t>(rowLines_[static_cast<std::size_t>(row)])];
}

QColor ListLinesModel::backgroundOf(int row, int colourCode) const {
    if ((flags_ & kFlagBandedRows) != 0) return (row % 4 == 0 || row % 4 == 1) ? alternate_ : normal_;
    if ((flags_ & kFlagMarkedRows) != 0) return (colourCode & kAlternateBackgroundBit) != 0 ? alternate_ : normal_;
    return normal_;
}

QVariant ListLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= kMaxColumns) return {};
    const ListLine& line = lineAtRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.shown[static_cast<std::size_t>(index.column())];
    case Qt::ForegroundRole:
        if (line.faint[static_cast<std::size_t>(index.column())]) return QBrush(QColor(kFaintTextRgb));
        if (const auto colour = textColourOf(line.colourCode)) return QBrush(*colour);
        return {};  // the palette's text colour
    case Qt::BackgroundRole:
        return QBrush(backgroundOf(index.row(), line.colourCode));
    case Qt::FontRole:
        if ((line.colourCode & kBoldBit) != 0) return bold_;
        return {};
    case Qt::TextAlignmentRole: {
        // Column 0 is always left-aligned.
        const Qt::Alignment horizontal =
            index.column() == 0 ? Qt::AlignLeft : alignments_[static_cast<std::size_t>(index.column())];
        return static_cast<int>((horizontal & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant ListLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(titles_.size())) return {};
    if (role == Qt::DisplayRole) return titles_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignments_[static_cast<std::size_t>(section)]);
    return {};
}

void ListLinesModel::addColumn(const QString& title, Qt::Alignment alignment) {
    const int column = static_cast<int>(titles_.size());
    beginInsertColumns(QModelIndex(), column, column);
    titles_.push_back(title);
    alignments_.push_back(alignment);
    endInsertColumns();
}

void ListLinesModel::addLine(ListLine line, int row) {
    for (std::size_t i = 0; i < line.texts.size(); ++i) line.shown[i] = shownText(line.texts[i]);
    lines_.push_back(std::move(line));
    const int rows = rowCount();
    if (row < 0 || row > rows) row = rows;
    beginInsertRows(QModelIndex(), row, row);
    rowLines_.insert(rowLines_.begin() + row, lineCount() - 1);
    endInsertRows();
}

int ListLinesModel::rowOfPosition(int position) const {
    for (std::size_t row = 0; row < rowLines_.size(); ++row) {
        if (rowLines_[row] == position) return static_cast<int>(row);
    }
    return -1;
}

void ListLinesModel::cellsChanged(int row, int firstColumn, int lastColumn, const QList<int>& roles) {
    lastColumn = std::min(lastColumn, columnCount() - 1);
    if (row < 0 || firstColumn > lastColumn) return;  // not shown
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), roles);
}

bool ListLinesModel::setText(int position, int column, const std::optional<std::string>& text) {
    if (position < 0 || position >= lineCount()) return false;
    if (column < 0 || column >= kMaxColumns) return true;
    ListLine& line = lines_[static_cast<std::size_t>(position)];
    const auto c = static_cast<std::size_t>(column);
    line.texts[c] = text;
    QString shown = shownText(text);
    if (shown == line.shown[c]) return true;
    line.shown[c] = std::move(shown);
    cellsChanged(rowOfPosition(position), column, column, {Qt::DisplayRole});
    return true;
}

bool ListLinesModel::setColourCode(int position, int colourCode) {
    if (position < 0 || position >= lineCount()) return false;
    ListLine& line = lines_[static_cast<std::size_t>(position)];
    const int old = line.colourCode;
    line.colourCode = colourCode;
    const int row = rowOfPosition(position);
    QList<int> roles;
    if (textColourOf(old) != textColourOf(colourCode)) roles.push_back(Qt::ForegroundRole);
    if (row >= 0 && backgroundOf(row, old) != backgroundOf(row, colourCode)) roles.push_back(Qt::BackgroundRole);
    if (((old ^ colourCode) & kBoldBit) != 0) roles.push_back(Qt::FontRole);
    if (!roles.isEmpty()) cellsChanged(row, 0, kMaxColumns - 1, roles);
    return true;
}

bool ListLinesModel::setFaint(int position, int column, bool faint) {
    if (position < 0 || position >= lineCount()) return false;
    if (column < 0 || column >= kMaxColumns) return true;
    bool& cell = lines_[static_cast<std::size_t>(position)].faint[static_cast<std::size_t>(column)];
    if (cell == faint) return true;
    cell = faint;
    cellsChanged(rowOfPosition(position), column, column, {Qt::ForegroundRole});
    return true;
}

void ListLinesModel::setFont(const QFont& font) {
    // The bold rows' font is one pixel taller than the list's.
    QFont bold = font;
    bold.setPixelSize(QFontMetrics(font).height() + 1);
    bold.setWeight(QFont::Bold);
    if (bold == bold_) return;
    bold_ = bold;
    for (int row = 0; row < rowCount(); ++row) {
        if ((lineAtRow(row).colourCode & kBoldBit) != 0) cellsChanged(row, 0, kMaxColumns - 1, {Qt::FontRole});
    }
}

const ListLine* ListLinesModel::line(int position) const {
    if (position < 0 || position >= lineCount()) return nullptr;
    return &lines_[static_cast<std::size_t>(position)];
}

int ListLinesModel::positionOfData(int lineData) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].data == lineData) return static_cast<int>(i);
    }
    return -1;
}

// --- TMyListWindow ---------------------------------------------------------------------------

TMyListWindow::TMyListWindow(QWidget* parent, unsigned flags, int columnCount, int identifier)
    : QTreeView(parent), flags_(flags), columnCount_(columnCount), identifier_(identifier) {
    const QPalette colours = palette();
    const bool buttonFace = (flags_ & (kFlagBandedRows | kFlagMarkedRows)) != 0;
    const QColor normal = colours.color(QPalette::Base);
    const QColor alternate = buttonFace ? colours.color(QPalette::Button) : normal;
    model_ = new ListLinesModel(flags_, normal, alternate, this);
    model_->setFont(font());
    setModel(model_);
    setItemDelegate(new ListRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // The focused row gets a dotted frame of ours (drawRow): some styles' own focus mark is a
    // tint over the whole row that changes the colour of its texts.
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode((flags_ & kFlagSingleSelection) != 0 ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(0);  // any width the user or the profile gives
    if (buttonFace) viewport()->setBackgroundRole(QPalette::Button);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMyListWindow::noticeSelection);
}

void TMyListWindow::InsertColumn(const std::string& title, int width, Qt::Alignment alignment) {
    model_->addColumn(fromCp1252(title), alignment);
    referenceWidths_.push_back(width);
    scaledWidths_.push_back(scaledColumnWidth(width, font()));
    setColumnWidth(model_->columnCount() - 1, scaledWidths_.back());
}

void TMyListWindow::rescaleColumns() {
    for (std::size_t column = 0; column < referenceWidths_.size(); ++column) {
        const int scaled = scaledColumnWidth(referenceWidths_[column], font());
        if (columnWidth(static_cast<int>(column)) == scaledWidths_[column]) {
            setColumnWidth(static_cast<int>(column), scaled);
        }
        scaledWidths_[column] = scaled;
    }
}

void TMyListWindow::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        model_->setFont(font());
        rescaleColumns();
    }
}

int TMyListWindow::InsertLine(int lineData, int secondValue, int colourCode, const LineTexts& texts) {
    const std::size_t count = std::min<std::size_t>(texts.size(), kMaxColumns);
    try {
        ListLine line;
        line.data = lineData;
        line.secondValue = secondValue;
        line.colourCode = colourCode;
        for (std::size_t i = 0; i < count; ++i) line.texts[i] = texts[i];
        model_->addLine(std::move(line), lineData);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    textCount_ = static_cast<int>(count);
    return 1;
}

void TMyListWindow::SetColumnText(int position, int column, const std::optional<std::string>& text) {
    model_->setText(position, column, text);
}

void TMyListWindow::SetColumnFaint(int position, int column, bool faint) { model_->setFaint(position, column, faint); }

int TMyListWindow::SetColor(int position, int colourCode) { return model_->setColourCode(position, colourCode) ? 1 : 0; }

std::string TMyListWindow::GetColumnText(int position, int column) const {
    const ListLine* line = model_->line(position);
    if (line == nullptr || column < 0 || column >= kMaxColumns) return {};
    const auto& text = line->texts[static_cast<std::size_t>(column)];
    return text ? *text : std::string();
}

int TMyListWindow::GetIndexbyData(int lineData) const { return model_->positionOfData(lineData); }

QString TMyListWindow::widthKey() const { return QString::number(identifier_); }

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
            setColumnWidth(place, static_cast<int>(std::min<long>(width, kLargestWidth)));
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

void TMyListWindow::post(int message, int value) {
    // Notices are posted, as the owner must not run inside the control's own handler.
    QMetaObject::invokeMethod(
        this, [this, message, value] { emit notice(message, identifier_, value); }, Qt::QueuedConnection);
}

void TMyListWindow::noticeSelection() {
    // A row that becomes the selected one is said once, with its number.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        lastSelectedRow_ = -1;
        return;
    }
    const QModelIndex current = currentIndex();
    const int row = current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex())
                        ? current.row()
                        : rows.front().row();
    if (row == lastSelectedRow_) return;
    lastSelectedRow_ = row;
    post(kNoticeClick, row);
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

void TMyListWindow::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    if (!hasFocus() || !currentIndex().isValid() || currentIndex().row() != index.row()) return;
    const bool selected = selectionModel() != nullptr && selectionModel()->isRowSelected(index.row(), QModelIndex());
    painter->save();
    painter->setPen(QPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(columnViewportPosition(0), option.rect.top(), header()->length(), option.rect.height())
                          .adjusted(0, 0, -1, -1));
    painter->restore();
}

void TMyListWindow::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);  // repaints the focused row
    post(kNoticeClick, 0);
    post(kNoticeFocus, 0);
}

}  // namespace linovex::listctl
