#pragma once
// TMyListWindow: a multi-column list of the monitor's lines (up to 20 column texts of
// Windows-1252 bytes and a colour code each). ListLinesModel keeps the lines and serves them
// to the view in Qt's roles (text, colours, font, alignment), converted when a line changes;
// ListRowDelegate paints a cell from those roles alone. Callers change single cells and
// colours by line position. The column widths are kept in the profile (section Orbalink,
// key = the identifier). Input and selection are turned into notices to the owner, as
// signals carrying the identifier.
#include <QAbstractTableModel>
#include <QFont>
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

// Column widths handed to InsertColumn are pixels in the classic Windows dialog font (MS Sans
// Serif 8 pt at 96 dpi), whose average character width (the text metrics' figure, which is
// what QFontMetrics::averageCharWidth reports) is 5 pixels; its dialog base unit of 6 is a
// different measure, taken from the letters alone. The list scales them by the average
// character width of its own font, so texts that fit there fit here: the Status column's 100
// pixels hold "> belegt (123:59)" and its margins in any font.
inline constexpr double kReferenceCharWidth = 5.0;

// scaledColumnWidth: a reference width in pixels for font (rounded up).
int scaledColumnWidth(int referenceWidth, const QFont& font);

using LineTexts = std::vector<std::optional<std::string>>;

struct ListLine {
    std::array<std::optional<std::string>, kMaxColumns> texts;  // the bytes as given
    std::array<QString, kMaxColumns> shown;                      // the same, converted for showing
    std::array<bool, kMaxColumns> faint{};                       // drawn in kFaintTextRgb
    int data = 0;
    int secondValue = 0;
    int colourCode = 0;
};

// ListLinesModel: the lines, and the rows the view shows (each row refers to a line by its
// position). Every change signals only the cells and roles it changed.
class ListLinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // flags: the list's flags; normal, alternate: the row backgrounds (window and button face).
    ListLinesModel(unsigned flags, QColor normal, QColor alternate, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addColumn(const QString& title, Qt::Alignment alignment);
    // addLine: appends the line and shows it at row (at the end when beyond the rows).
    void addLine(ListLine line, int row);
    // setText, setColourCode: false when there is no line at position.
    bool setText(int position, int column, const std::optional<std::string>& text);
    bool setColourCode(int position, int colourCode);
    // setFaint: false when there is no line at position.
    bool setFaint(int position, int column, bool faint);
    // setFont: the view's font, from which the bold rows' font is made.
    void setFont(const QFont& font);

    int lineCount() const { return static_cast<int>(lines_.size()); }
    const ListLine* line(int position) const;
    int positionOfData(int lineData) const;

private:
    int rowOfPosition(int position) const;
    const ListLine& lineAtRow(int row) const;
    QColor backgroundOf(int row, int colourCode) const;
    void cellsChanged(int row, int firstColumn, int lastColumn, const QList<int>& roles);

    unsigned flags_;
    QColor normal_;
    QColor alternate_;
    QFont bold_;
    std::vector<ListLine> lines_;
    std::vector<int> rowLines_;  // line position shown at each row
    std::vector<QString> titles_;
    std::vector<Qt::Alignment> alignments_;
};

class TMyListWindow : public QTreeView {
    Q_OBJECT
public:
    // flags: kFlag* bits; columnCount: the drawn columns (their widths may be restored);
    // identifier: the window identifier, profile key of the widths and first value of every notice.
    TMyListWindow(QWidget* parent, unsigned flags, int columnCount, int identifier);

    // InsertColumn: appends a column with its title (Windows-1252), width in pixels of the
    // reference font (scaled to the list's font) and alignment.
    void InsertColumn(const std::string& title, int width, Qt::Alignment alignment);
    // InsertLine: copies the texts (at most 20; a missing text stays missing), sets the text
    // count to their number, shows the line at row data (at the end when fewer rows exist).
    // Returns 1, or 0 when memory runs out (nothing changed).
    int InsertLine(int lineData, int secondValue, int colourCode, const LineTexts& texts);
    // SetColumnText: replaces a cell of the line at position (a missing text empties it); its
    // cell is repainted when shown and changed. A position beyond the last line changes nothing.
    void SetColumnText(int position, int column, const std::optional<std::string>& text);
    // SetColumnFaint: the cell's text in a dim grey in place of the line's colour (or back in
    // the line's colour); the cell is repainted when shown and changed. A position beyond the
    // last line or a column above 19 changes nothing.
    void SetColumnFaint(int position, int column, bool faint);
    // SetColor: stores the colour code (the row is repainted when that changes its look); 0 when
    // there is no such line.
    int SetColor(int position, int colourCode);
    // GetColumnText: the text, or "" when the line, column or text does not exist.
    std::string GetColumnText(int position, int column) const;
    // GetIndexbyData: the position of the first line with that data, -1 when none.
    int GetIndexbyData(int lineData) const;
    // LoadColumnWidth: with kFlagKeepWidths, the widths stored in the profile (numbers above
    // 10 only, columns below the column count only; every number keeps its place). Stored
    // widths are taken as they are, without scaling.
    void LoadColumnWidth();
    // CanClose: with kFlagKeepWidths saves the widths of the columns below the text count when
    // at least one is above 0. Always true.
    bool CanClose();

    int identifier() const { return identifier_; }
    int textCount() const { return textCount_; }
    int lineCount() const { return model_->lineCount(); }
    int columnWidthAt(int column) const { return columnWidth(column); }
    // rowRect: the rectangle of a row in the viewport (empty for no row).
    QRect rowRect(int row) const;
    // columnAt: the column the left-button notice reports for a horizontal viewport position.
    int columnAtPosition(int x) const;

signals:
    // notice: message kNotice*, the identifier, and the second value.
    void notice(int message, int identifier, int value);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // drawRow: the row's cells, then the focused row's dotted frame.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void post(int message, int value);
    void noticeSelection();
    void rescaleColumns();
    QString widthKey() const;

    unsigned flags_;
    int columnCount_;
    int identifier_;
    int textCount_ = 0;
    int lastSelectedRow_ = -1;
    ListLinesModel* model_;
    // Every column's width in the reference font, and the width it was given for the font in
    // use: a column still at that width follows a change of font, one the user or the profile
    // set keeps its width.
    std::vector<int> referenceWidths_;
    std::vector<int> scaledWidths_;
};

}  // namespace linovex::listctl
