#pragma once
// ListRowDelegate: draws one whole row of TMyListWindow from the control's own line record:
// text colour, background band, weight, texts fitted with "..." and aligned, selection and
// focus. The view hands it every row it paints; nothing is cached between rows.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QVector>
#include <optional>

class QFontMetrics;
class QPainter;

namespace linovex::listctl {

// List flags of TMyListWindow.
inline constexpr unsigned kFlagBandedRows = 2;      // button-face background, rows banded in pairs
inline constexpr unsigned kFlagMarkedRows = 4;      // button-face background for codes with bit 64
inline constexpr unsigned kFlagSingleSelection = 8;
inline constexpr unsigned kFlagKeepWidths = 16;     // column widths restored from and saved to the profile

// Colour code bits.
inline constexpr int kColourMask = 63;
inline constexpr int kAlternateBackgroundBit = 64;
inline constexpr int kBoldBit = 128;

// Space kept beside a fitted text, and the inset of the drawn text within its cell.
inline constexpr int kFitMargin = 4;
inline constexpr int kTextInset = 2;
// A cell text is drawn from its first 259 characters.
inline constexpr int kDrawnTextLimit = 259;

// textColourOf: the text colour of a colour code's low six bits, or nothing for the normal
// text colour (codes 0, 3 and 13 to 63).
std::optional<QColor> textColourOf(int colourCode);

// fitText: text unchanged when it is empty or its width plus margin fits into width; else the
// longest beginning (at least one character) whose width plus margin plus the width of "..."
// fits, followed by "...". shortened tells which happened.
QString fitText(const QString& text, const QFontMetrics& metrics, int width, int margin, bool* shortened = nullptr);

// RowRequest: what the view knows of one row it is about to draw.
struct RowRequest {
    int row = 0;
    QRect bounds;                     // the whole row
    QRect label;                      // column 0's cell
    QVector<int> columnWidths;        // widths of columns 1 up to the drawn column count - 1
    QVector<Qt::Alignment> alignments;  // alignment of every column (index = column)
    QString firstText;                // column 0
    QVector<QString> texts;           // columns 1 up to the drawn column count - 1
    int colourCode = 0;
    bool selected = false;
    bool focused = false;
};

class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // flags: the list's flags; normal, alternate: the row backgrounds (window and button face).
    ListRowDelegate(unsigned flags, QColor normal, QColor alternate, QObject* parent);

    // DrawItem: draws the row as described at the top, on painter in the widget's palette.
    void DrawItem(QPainter& painter, const RowRequest& request, const QPalette& palette) const;

    // backgroundOf: the background of an unselected row (band, marked row, or normal).
    QColor backgroundOf(int row, int colourCode) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void drawCell(QPainter& painter, const QRect& cell, const QString& text, Qt::Alignment alignment) const;

    unsigned flags_;
    QColor normal_;
    QColor alternate_;
};

}  // namespace linovex::listctl
