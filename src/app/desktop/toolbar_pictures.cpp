/*
 * Paints a small pixmap for a command number. toolbarPicture clears the canvas, then hands one
 * painter to the helper or helpers of that command. The helpers share no state but the painter,
 * and each sets the pen and brush it needs, so they can be layered. Within a helper later shapes
 * cover earlier ones, so the order of the calls is part of the picture.
 */
#include "app/desktop/toolbar_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "app/desktop/commands.h"

namespace linovex::desktop {

namespace {

void drawPhoneWithSheet(QPainter& p) {
    // The paper sheet behind, with lines of text.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // The half-pixel corner puts the 1-wide outline on whole pixels, which keeps it sharp under
    // antialiasing.
    p.drawRect(QRectF(18.5, 2.5, 17, 24));
    for (int y = 7; y <= 21; y += 4) p.drawLine(QPointF(21, y), QPointF(33, y));
    // The telephone: a handset over a body.
    p.setBrush(QColor(0, 0, 160));
    p.drawRoundedRect(QRectF(3.5, 15.5, 18, 11), 2, 2);
    QPainterPath handset;
    handset.moveTo(2, 13);
    handset.cubicTo(6, 7, 18, 7, 23, 13);
    handset.lineTo(19, 15);
    handset.cubicTo(15, 12, 9, 12, 6, 15);
    handset.closeSubpath();
    p.drawPath(handset);
    p.setBrush(Qt::white);
    // The dial sits on the body and needs the white brush set just before; with the blue one it
    // would vanish.
    p.drawEllipse(QPointF(12.5, 21), 3, 3);
}

void drawMagnifierOverLines(QPainter& p) {
    p.setPen(QPen(QColor(0, 128, 0), 2));
    for (int y = 6; y <= 24; y += 6) p.drawLine(QPointF(2, y), QPointF(38, y));
    p.setPen(QPen(QColor(0, 128, 0), 1));
    for (int x = 8; x <= 32; x += 12) p.drawLine(QPointF(x, 6), QPointF(x, 24));
    p.setPen(QPen(Qt::black, 2));
    // Alpha 200 of 255 lets the green lines show faintly through the lens.
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(QPointF(17, 13), 8, 8);
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at the lens rim: centre (17, 13) plus 8 pixels along the diagonal is about
    // (22.7, 18.7).
    p.drawLine(QPointF(23, 19), QPointF(31, 27));
}

// The round caps reach half the pen width beyond box, so box must leave that margin: with width 3
// the box ending at (36, 27) paints to about (37.5, 28.5), still inside 40 x 30.
void drawCross(QPainter& p, const QColor& colour, qreal width, const QRectF& box) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

void drawBookWithQuestion(QPainter& p) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(160, 0, 0));
    p.drawRect(QRectF(9.5, 2.5, 21, 25));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11.5, 24.5, 19, 3));
    QFont font = p.font();
    // A size in pixels, not points, keeps the glyph fitting the fixed canvas at any screen
    // resolution.
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(9, 2, 22, 22), Qt::AlignCenter, QStringLiteral("?"));
}

void drawCallList(QPainter& p) {
    // A sheet of rows, each led by the arrow of its call: in (green), out (blue), missed (red).
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2.5, 31, 25));
    const QColor arrows[] = {QColor(0, 140, 0), QColor(0, 0, 160), QColor(200, 0, 0), QColor(0, 140, 0)};
    for (int row = 0; row < 4; ++row) {
        // Rows lie at 7.5, 13, 18.5 and 24, inside the sheet that ends at 27.5.
        const qreal y = 7.5 + row * 5.5;
        p.setPen(Qt::NoPen);
        p.setBrush(arrows[row]);
        // Only row 1 is outgoing and points right; the missed call in row 2 points left like the
        // incoming ones.
        const bool in = row != 1;
        QPolygonF arrow;
        if (in) {
            arrow << QPointF(7, y) << QPointF(12, y - 2.5) << QPointF(12, y + 2.5);
        } else {
            arrow << QPointF(12, y) << QPointF(7, y - 2.5) << QPointF(7, y + 2.5);
        }
        p.drawPolygon(arrow);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(15, y), QPointF(32, y));
    }
}

}  // namespace

QPixmap toolbarPicture(int command) {
    QPixmap picture(kPictureWidth, kPictureHeight);
    // A new pixmap has undefined content, so it must be cleared before shapes are drawn over it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    switch (command) {
        case kCommandShowLog: drawPhoneWithSheet(p); break;
        case kCommandDeleteLog:
            drawPhoneWithSheet(p);
            drawCross(p, QColor(255, 0, 0), 3, QRectF(4, 3, 32, 24));
            break;
        case kCommandShowTrace: drawMagnifierOverLines(p); break;
        case kCommandReset: drawCross(p, Qt::black, 5, QRectF(10, 5, 20, 20)); break;
        case kCommandHelp: drawBookWithQuestion(p); break;
        case kCommandCallList: drawCallList(p); break;
        // The painter is ended first, and the null pixmap lets a caller tell an unknown command
        // from a drawn picture.
        default: p.end(); return QPixmap();
    }
    return picture;
}

}  // namespace linovex::desktop
