#include "listctl/list_row_delegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <array>

namespace linovex::listctl {

namespace {

struct CodeColour {
    int code;
    QRgb rgb;
};

// The colours of the colour codes; codes without a row keep the normal text colour.
constexpr std::array<CodeColour, 11> kCodeColours{{
    {1, qRgb(255, 0, 0)},      // red
    {2, qRgb(0, 0, 255)},      // blue
    {4, qRgb(255, 255, 255)},  // white
    {5, qRgb(255, 255, 0)},    // yellow
    {6, qRgb(128, 128, 128)},  // grey
    {7, qRgb(192, 192, 192)},  // light grey
    {8, qRgb(0, 150, 0)},      // dark green
    {9, qRgb(255, 0, 255)},    // magenta
    {10, qRgb(128, 255, 0)},   // yellow-green
    {11, qRgb(255, 128, 64)},  // orange
    {12, qRgb(128, 0, 128)},   // purple
}};

const QString kDots = QStringLiteral("...");

// Single line, vertically centred, no clipping, '&' shown as itself.
constexpr int kDrawFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextDontClip;

}  // namespace

std::optional<QColor> textColourOf(int colourCode) {
    const int code = colourCode & kColourMask;
    for (const CodeColour& row : kCodeColours) {
        if (row.code == code) return QColor(row.rgb);
    }
    return std::nullopt;
}

QString fitText(const QString& text, const QFontMetrics& metrics, int width, int margin, bool* shortened) {
    if (shortened != nullptr) *shortened = false;
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
    if (shortened != nullptr) *shortened = true;
    const int dots = metrics.horizontalAdvance(kDots);
    qsizetype length = text.size() - 1;
    while (length > 1 && metrics.horizontalAdvance(text.left(length)) + margin + dots > width) --length;
    return text.left(length < 1 ? 1 : length) + kDots;
}

ListRowDelegate::ListRowDelegate(unsigned flags, QColor normal, QColor alternate, QObject* parent)
    : QStyledItemDelegate(parent), flags_(flags), normal_(normal), alternate_(alternate) {}

QColor ListRowDelegate::backgroundOf(int row, int colourCode) const {
    if ((flags_ & kFlagBandedRows) != 0) return (row % 4 == 0 || row % 4 == 1) ? alternate_ : normal_;
    if ((flags_ & kFlagMarkedRows) != 0) return (colourCode & kAlternateBackgroundBit) != 0 ? alternate_ : normal_;
    return normal_;
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room for the bold font, which is one pixel taller.
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 5));
    return size;
}

void ListRowDelegate::drawCell(QPainter& painter, const QRect& cell, const QString& text,
                               Qt::Alignment alignment) const {
    bool shortened = false;
    const QString fitted = fitText(text.left(kDrawnTextLimit), painter.fontMetrics(), cell.width(), kFitMargin,
                                   &shortened);
    const QRect inner = cell.adjusted(kTextInset, 0, -kTextInset, 0);
    const Qt::Alignment horizontal = shortened ? Qt::AlignLeft : (alignment & Qt::AlignHorizontal_Mask);
    painter.drawText(inner, kDrawFlags | static_cast<int>(horizontal), fitted);
}

void ListRowDelegate::DrawItem(QPainter& painter, const RowRequest& request, const QPalette& palette) const {
    painter.save();
    if ((request.colourCode & kBoldBit) != 0) {
        QFont bold = painter.font();
        bold.setPixelSize(QFontMetrics(painter.font()).height() + 1);
        bold.setWeight(QFont::Bold);
        painter.setFont(bold);
    }
    if (request.selected) {
        painter.fillRect(request.bounds, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
    } else {
        painter.fillRect(request.bounds, backgroundOf(request.row, request.colourCode));
        painter.setPen(textColourOf(request.colourCode).value_or(palette.color(QPalette::Text)));
    }
    // Column 0 is always drawn left-aligned in its label area.
    drawCell(painter, request.label, request.firstText, Qt::AlignLeft);
    int left = request.label.right() + 1;
    for (int i = 0; i < request.columnWidths.size(); ++i) {
        const QRect cell(left, request.bounds.top(), request.columnWidths[i], request.bounds.height());
        const int column = i + 1;
        const Qt::Alignment alignment =
            column < request.alignments.size() ? request.alignments[column] : Qt::Alignment(Qt::AlignLeft);
        drawCell(painter, cell, i < request.texts.size() ? request.texts[i] : QString(), alignment);
        left = cell.right() + 1;
    }
    if (request.focused) {
        // A dotted frame around the whole row, as the focus of a list row looks.
        painter.setPen(QPen(palette.color(request.selected ? QPalette::HighlightedText : QPalette::Text), 1,
                            Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(request.bounds.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

}  // namespace linovex::listctl
