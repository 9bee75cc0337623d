/*
 * Saves a window's place as the text "left,top,width,height" and works out where it goes when it
 * is opened again. screenMetrics gathers the screen's sizes, and centredPlacement and
 * restoredPlacement are plain arithmetic on them that touches no window. CenterDialog and
 * RestorePosition apply the result, adding the screen's origin because placements count from the
 * primary screen's corner. The stored corner is that of the frame while the stored size is that of
 * the client, matching what move and resize expect.
 */
#include "app/desktop/window_position.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "util/ini_file.h"
#include "util/text.h"

namespace linovex::desktop {

namespace {

constexpr std::size_t kPositionValueLimit = 99;

}  // namespace

ScreenMetrics screenMetrics() {
    ScreenMetrics m;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return m;
    const QRect all = screen->geometry();
    const QRect usable = screen->availableGeometry();
    m.captionHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    m.screenWidth = all.width();
    m.screenHeight = all.height();
    m.fullWidth = usable.width();
    // The caption is taken off here, so fullHeight plus captionHeight gives the usable height
    // again: 1040 usable with a caption of 20 gives 1020.
    m.fullHeight = std::max(0, usable.height() - m.captionHeight);
    m.originX = all.x();
    m.originY = all.y();
    return m;
}

Placement centredPlacement(int width, int height, const ScreenMetrics& screen) {
    Placement p;
    p.width = width;
    p.height = height;
    // A dialog larger than the screen would get a negative corner; 0 keeps its top left visible. A
    // width of 400 on 1920 gives 960 - 200 = 760.
    p.left = std::max(0, screen.fullWidth / 2 - width / 2);
    p.top = std::max(0, screen.captionHeight / 2 + (screen.fullHeight / 2 - height / 2));
    return p;
}

Placement restoredPlacement(const std::string& value, const ScreenMetrics& screen, int currentWidth,
                            int defaultWidth, int defaultHeight, unsigned flags, int minimumWidth, int minimumHeight,
                            bool captionShift) {
    const std::string stored = value.substr(0, kPositionValueLimit);
    Placement p;
    // Four numbers need three commas. With fewer the text counts as unusable, and the default size
    // is centred without the minimum or edge checks below.
    if (std::count(stored.begin(), stored.end(), ',') < 3) {
        p.width = (flags & kKeepCurrentWidth) != 0 ? currentWidth : defaultWidth;
        p.height = defaultHeight;
        p.left = screen.fullWidth / 2 - p.width / 2;
        p.top = (screen.fullHeight + screen.captionHeight) / 2 - p.height / 2;
        return p;
    }
    long parts[4] = {};
    std::size_t start = 0;
    for (long& part : parts) {
        const std::size_t comma = stored.find(',', start);
        // For the last number comma may be npos; substr limits the oversized count to the end of
        // the text. Anything after a fourth comma is ignored.
        part = parseLeadingInt(std::string_view(stored).substr(start, comma - start));
        start = comma == std::string::npos ? stored.size() : comma + 1;
    }
    // Stored numbers beyond any screen are clamped before the arithmetic below.
    const auto clampLong = [](long v) { return static_cast<int>(std::clamp(v, -1000000L, 1000000L)); };
    p.fromProfile = true;
    p.left = clampLong(parts[0]);
    p.top = clampLong(parts[1]);
    p.width = (flags & kKeepCurrentWidth) != 0 ? currentWidth : clampLong(parts[2]);
    p.height = clampLong(parts[3]);
    // The minimum also applies to a kept current width, and must come before the edge checks,
    // which use the final size.
    p.width = std::max(p.width, minimumWidth);
    p.height = std::max(p.height, minimumHeight);
    if (captionShift) {
        // The shift comes before the edge checks, so a shifted window that no longer fits is still
        // caught.
        p.left += screen.captionHeight;
        p.top += screen.captionHeight;
    }
    // These are the pixels the usable area lacks against the whole screen: 1080 - 1020 - 20 gives
    // a topEdge of 40.
    const int leftEdge = screen.screenWidth - screen.fullWidth;
    const int topEdge = screen.screenHeight - screen.fullHeight - screen.captionHeight;
    if (p.left < 0) p.left = leftEdge;
    if (p.top < 0) p.top = topEdge;
    // A window that sticks out is moved to the edge, not just far enough to fit: left 1500 with
    // width 640 passes 1920, so left becomes leftEdge.
    if (p.left + p.width > screen.fullWidth) p.left = leftEdge;
    if (p.top + p.height > screen.fullHeight + screen.captionHeight) p.top = topEdge;
    return p;
}

void CenterDialog(QWidget* dialog) {
    if (dialog == nullptr) return;
    const ScreenMetrics screen = screenMetrics();
    const QRect outer = dialog->frameGeometry();
    const Placement p = centredPlacement(outer.width(), outer.height(), screen);
    dialog->move(screen.originX + p.left, screen.originY + p.top);
}

void SavePosition(QWidget* window, std::string_view section, std::string_view key) {
    if (window == nullptr) return;
    // For a maximised or minimised window the normal geometry is stored, so that the next start
    // gets its ordinary size back.
    const QRect client = (window->isMaximized() || window->isMinimized()) ? window->normalGeometry()
                                                                         : window->geometry();
    // The frame's corner, kept apart from the client's by the window manager's decoration.
    const QPoint decoration = window->geometry().topLeft() - window->frameGeometry().topLeft();
    // With the client at (104, 130) and the frame at (100, 100) the decoration is (4, 30), and the
    // corner stored for a normal window is (100, 100).
    const QPoint corner = client.topLeft() - decoration;
    // Four ints of up to 11 characters, three commas and the end mark need 48 bytes at most.
    char value[64];
    std::snprintf(value, sizeof value, "%d,%d,%d,%d", corner.x(), corner.y(), client.width(), client.height());
    profile::writeString(section, key, value);
}

void RestorePosition(QWidget* window, std::string_view section, std::string_view key, int defaultWidth, int defaultHeight,
                     unsigned flags, int minimumWidth, int minimumHeight, bool captionShift) {
    if (window == nullptr) return;
    const ScreenMetrics screen = screenMetrics();
    const Placement p =
        restoredPlacement(profile::readString(section, key, ""), screen, window->width(), defaultWidth,
                          defaultHeight, flags, minimumWidth, minimumHeight, captionShift);
    window->resize(p.width, p.height);
    window->move(screen.originX + p.left, screen.originY + p.top);
}

}  // namespace linovex::desktop
