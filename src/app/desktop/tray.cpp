#include "app/desktop/tray.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cctype>
#include <utility>

#include "app/runtime/channel_rows.h"
#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

namespace {

// digitsOf: the two digits of "ICONxy"; false for another name.
bool digitsOf(const std::string& name, int& left, int& right) {
    // The length check comes first because the digits are read at indexes 4 and 5. For example
    // "icon21" gives left 2 and right 1; on failure left and right stay untouched.
    if (name.size() != 6) return false;
    std::string head = name.substr(0, 4);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
    if (head != "ICON" || name[4] < '0' || name[4] > '2' || name[5] < '0' || name[5] > '2') return false;
    left = name[4] - '0';
    right = name[5] - '0';
    return true;
}

const QColor& colourOf(int digit) {
    switch (digit) {
        case 1: return kTrayRinging;
        case 2: return kTrayConnected;
        default: return kTrayFree;
    }
}

// drawMissedMark: the badge of missed calls in the picture's top right corner: a disc in the
// mark's colour inside a white ring, the count on it where there is room for a digit.
void drawMissedMark(QPainter& painter, int size, std::int64_t missed) {
    // At size 32 the disc is 20 pixels wide with a ring of 2, and the digits are 12 pixels high;
    // at size 16 it is 10 wide with a ring of 1 and no digits.
    const int diameter = std::max(7, size * 5 / 8);
    const int ring = std::max(1, size / 16);
    const QRect outer(size - diameter, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(outer);
    painter.setBrush(kTrayMissedMark);
    painter.drawEllipse(outer.adjusted(ring, ring, -ring, -ring));
    if (size < 22) return;
    QFont font;
    font.setPixelSize(std::max(6, (diameter - 2 * ring) * 3 / 4));
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);  // crisp on a few pixels, and the disc's colour stays whole
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(outer, Qt::AlignCenter, missed > 9 ? QStringLiteral("9+") : QString::number(missed));
}

}  // namespace

QImage trayPictureImage(const std::string& name, int size, std::int64_t missed) {
    int left = 0;
    int right = 0;
    if (!digitsOf(name, left, right) || size < 8) return {};
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Whole pixels only: the bars stay crisp at every size.
    const int margin = std::max(1, size * 3 / 16);
    const int gap = std::max(1, size / 8);
    // At size 16 the margin is 3 and the gap 2, which leaves two bars of 4 pixels, at x 3 and x 9.
    const int barWidth = (size - 2 * margin - gap) / 2;
    const int top = std::max(1, size / 16);
    const int height = size - 2 * top;
    const int outline = std::max(1, size / 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The right bar is measured from the right edge, so a pixel lost in the halving widens the gap
    // and the margins stay equal: at size 24 the gap becomes 4 instead of 3.
    const int xs[2] = {margin, size - margin - barWidth};
    const int digits[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        painter.fillRect(xs[i], top, barWidth, height, Qt::black);
        painter.fillRect(xs[i] + outline, top + outline, barWidth - 2 * outline, height - 2 * outline,
                         colourOf(digits[i]));
    }
    // The badge comes last because it overlaps the right bar.
    if (missed > 0) drawMissedMark(painter, size, missed);
    return image;
}

QIcon trayPictureIcon(const std::string& name, std::int64_t missed) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 96}) {
        const QImage image = trayPictureImage(name, size, missed);
        // A name that trayPictureImage refuses yields an icon without any pixmap.
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The QMenu cannot take this QObject as its parent, since a menu's parent must be a widget; the
// destructor deletes it instead. An entry with a command must also have a text, as that pointer is
// dereferenced unchecked.
TrayIcon::TrayIcon(const std::vector<TrayEntry>& entries, std::function<void()> beforeShow, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu()) {
    for (const TrayEntry& entry : entries) {
        if (entry.command == nullptr) {
            menu_->addSeparator();
            continue;
        }
        // The tray's own text on an entry that stands for the shared action.
        QAction* item = menu_->addAction(fromCp1252(fetchText(*entry.text)));
        item->setData(entry.command->data());
        item->setObjectName(entry.command->objectName());
        item->setEnabled(entry.command->isEnabled());
        connect(item, &QAction::triggered, entry.command, &QAction::trigger);
        // The enabled state is copied once above and then follows the signal; the data and the
        // object name are copied only here.
        connect(entry.command, &QAction::enabledChanged, item, &QAction::setEnabled);
    }
    // The enablers run as the menu opens, as for the main menu.
    connect(menu_, &QMenu::aboutToShow, this, std::move(beforeShow));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit leftClicked();
    });
}

TrayIcon::~TrayIcon() {
    // The icon goes first, so it is no longer on show when its menu is deleted; setContextMenu
    // does not take ownership.
    icon_->hide();
    delete menu_;
}

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::string missedCallsLine(std::int64_t missed) {
    if (missed <= 0) return {};
    return fillText(missed == 1 ? texts::kMissedCallOne : texts::kMissedCallsMany, std::to_string(missed));
}

void TrayIcon::setPictureAndTooltip(const std::string& picture, const std::string& tooltip) {
    // The icon is rendered at seven sizes, so it is rebuilt only when the name changes; a changed
    // count is handled by setMissedCalls.
    if (picture != picture_) {
        picture_ = picture;
        icon_->setIcon(trayPictureIcon(picture, missed_));
    }
    tooltip_ = tooltip;
    showTooltip();
}

void TrayIcon::showTooltip() {
    // The status text keeps its length limit; the missed calls' line comes below it.
    std::string shown = tooltip_.substr(0, kTrayTooltipLength);
    if (const std::string line = missedCallsLine(missed_); !line.empty()) shown += "\n" + line;
    icon_->setToolTip(plainTooltip(fromCp1252(shown)));
}

void TrayIcon::setMissedCalls(std::int64_t missed) {
    missed = std::max<std::int64_t>(missed, 0);
    if (missed == missed_) return;
    missed_ = missed;
    // Before the first picture there is nothing to redraw; the count is kept and drawn in with
    // that picture.
    if (!picture_.empty()) icon_->setIcon(trayPictureIcon(picture_, missed_));
    showTooltip();
}

// The icon is shown even without a tray host; the result tells the caller whether one is there.
bool TrayIcon::TrayAdd(const std::string& picture, const std::string& tooltip) {
    ++count_;
    setPictureAndTooltip(picture, tooltip);
    icon_->show();
    return available();
}

bool TrayIcon::TrayModify(const std::string& picture, const std::string& tooltip) {
    // Picture and tooltip are remembered even when no icon is counted, though the result is then
    // false.
    setPictureAndTooltip(picture, tooltip);
    return count_ > 0 && available();
}

bool TrayIcon::TrayDelete() {
    // This check keeps count_ from falling below 0 on a surplus delete.
    if (count_ == 0) return true;
    --count_;
    icon_->hide();
    return true;
}

}  // namespace linovex::desktop
