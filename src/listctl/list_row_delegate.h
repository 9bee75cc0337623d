#pragma once
// ListRowDelegate: paints one cell of TMyListWindow from the model's roles: background, text
// colour, font and alignment, the text fitted with "..." (a cut text left-aligned), and the
// highlight of a selected row. It converts and looks up nothing itself.
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <optional>

class QFontMetrics;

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
// A cell text is shown from its first 259 characters.
inline constexpr int kDrawnTextLimit = 259;

// The text colour of a faint cell (a stand-in rather than the line's own text): a dim grey that
// keeps a contrast of over 4.5:1 on the window and the button-face background alike.
inline constexpr QRgb kFaintTextRgb = qRgb(105, 105, 105);

// textColourOf: the text colour of a colour code's low six bits, or nothing for the normal
// text colour (codes 0, 3 and 13 to 63).
std::optional<QColor> textColourOf(int colourCode);

// fitText: text unchanged when it is empty or its width plus margin fits into width; else the
// longest beginning (at least one character) whose width plus margin plus the width of "..."
// fits, followed by "...". shortened tells which happened.
QString fitText(const QString& text, const QFontMetrics& metrics, int width, int margin, bool* shortened = nullptr);

class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace linovex::listctl
