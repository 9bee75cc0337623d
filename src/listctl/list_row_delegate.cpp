#include "listctl/list_row_delegate.h"

#include <QFontMetrics>
#include <QPainter>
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

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Room for the bold font, which is one pixel taller.
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 5));
    return size;
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);  // text, colours, font and alignment from the roles
    const bool selected = (cell.state & QStyle::State_Selected) != 0;
    painter->save();
    if (selected) {
        painter->fillRect(cell.rect, cell.palette.brush(QPalette::Highlight));
        painter->setPen(cell.palette.color(QPalette::HighlightedText));
    } else {
        painter->fillRect(cell.rect, cell.backgroundBrush.style() != Qt::NoBrush ? cell.backgroundBrush
                                                                                  : cell.palette.brush(QPalette::Base));
        painter->setPen(cell.palette.color(QPalette::Text));  // ForegroundRole lands here
    }
    painter->setFont(cell.font);
    bool shortened = false;
    const QString fitted = fitText(cell.text, QFontMetrics(cell.font), cell.rect.width(), kFitMargin, &shortened);
    const Qt::Alignment horizontal = shortened ? Qt::AlignLeft : (cell.displayAlignment & Qt::AlignHorizontal_Mask);
    painter->drawText(cell.rect.adjusted(kTextInset, 0, -kTextInset, 0), kDrawFlags | static_cast<int>(horizontal),
                      fitted);
    painter->restore();
}

}  // namespace linovex::listctl
