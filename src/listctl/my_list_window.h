#pragma once
// TMyListWindow: a multi-column list whose rows it draws itself (ListRowDelegate). It keeps
// its own copy of every line (up to 20 column texts of Windows-1252 bytes and a colour code),
// changes single cells and colours by line position and repaints the row at once, and keeps
// its column widths in the profile (section Orbalink, key = its identifier). Input is turned
// into notices to the owner, as signals carrying the identifier.
#include <QAbstractTableModel>
#include <QTreeView>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "listctl/list_row_delegate.h"

namespace linovex::listctl {

inline constexpr int kMaxColumns = 20;

// Notice numbers sent to the owner.
inline constexpr int kNoticeClick = 1192;        // second value: column, row, or 0
inline constexpr int kNoticeActivate = 1193;     // second value: the focused row
inline constexpr int kNoticeRightButton = 1194;  // second value: 0
inline constexpr int kNoticeFocus = 1197;        // second value: 0

using LineTexts = std::vector<std::optional<std::string>>;

struct ListLine {
    std::array<std::optional<std::string>, kMaxColumns> texts;
    int data = 0;
    int secondValue = 0;
    int colourCode = 0;
};

// ListLinesModel: the rows the view shows; each row refers to a line by its position.
class ListLinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListLinesModel(QObject* parent) : QAbstractTableModel(parent) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::vector<ListLine> lines;
    std::vector<int> rowLines;  // line position shown at each row
    std::vector<QString> titles;
    std::vector<Qt::Alignment> alignments;

    void insertRowAt(int row, int linePosition);
    void addColumn(const QString& title, Qt::Alignment alignment);
    void rowChanged(int row);
};

class TMyListWindow : public QTreeView {
    Q_OBJECT
public:
    // flags: kFlag* bits; columnCount: the drawn columns (their widths may be restored);
    // identifier: the window identifier, profile key of the widths and first value of every notice.
    TMyListWindow(QWidget* parent, unsigned flags, int columnCount, int identifier);

    // InsertColumn: appends a column with its title (Windows-1252), width in pixels and alignment.
    void InsertColumn(const std::string& title, int width, Qt::Alignment alignment);
    // InsertLine: copies the texts (at most 20; a missing text stays missing), sets the text
    // count to their number, shows the line at row data (at the end when fewer rows exist).
    // Returns 1, or 0 when memory runs out (nothing changed).
    int InsertLine(int lineData, int secondValue, int colourCode, const LineTexts& texts);
    // SetColumnText: replaces a cell of the line at position (a missing text empties it) and
    // repaints its row; a position beyond the last line changes nothing.
    void SetColumnText(int position, int column, const std::optional<std::string>& text);
    // SetColor: stores the colour code and repaints the row; 0 when there is no such line.
    int SetColor(int position, int colourCode);
    // GetColumnText: the text, or "" when the line, column or text does not exist.
    std::string GetColumnText(int position, int column) const;
    // GetIndexbyData: the position of the first line with that data, -1 when none.
    int GetIndexbyData(int lineData) const;
    // LoadColumnWidth: with kFlagKeepWidths, the widths stored in the profile (numbers above
    // 10 only, columns below the column count only; every number keeps its place).
    void LoadColumnWidth();
    // CanClose: with kFlagKeepWidths saves the widths of the columns below the text count when
    // at least one is above 0. Always true.
    bool CanClose();

    int identifier() const { return identifier_; }
    int textCount() const { return textCount_; }
    int lineCount() const { return static_cast<int>(model_->lines.size()); }
    int columnWidthAt(int column) const { return columnWidth(column); }
    // rowRect: the rectangle of a row in the viewport (empty for no row).
    QRect rowRect(int row) const;
    // columnAt: the column the left-button notice reports for a horizontal viewport position.
    int columnAtPosition(int x) const;

signals:
    // notice: message kNotice*, the identifier, and the second value.
    void notice(int message, int identifier, int value);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void post(int message, int value) const;
    void repaintRow(int row);
    int rowOfPosition(int position) const;
    QString widthKey() const;

    unsigned flags_;
    int columnCount_;
    int identifier_;
    int textCount_ = 0;
    mutable int lastSelectedRow_ = -1;
    ListLinesModel* model_;
    ListRowDelegate* delegate_;
};

}  // namespace linovex::listctl
