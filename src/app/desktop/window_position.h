#pragma once
// Placing windows: CenterDialog, and SavePosition/RestorePosition, which keep a window's place
// in the user profile as "left,top,width,height" (decimal, no blanks). left and top are the
// outer (frame) corner as the window manager places it; width and height the window's own
// (client) size, so that a restored window comes back at the same place and size.
#include <string>
#include <string_view>

class QWidget;

namespace linovex::desktop {

// Screen measures of the placement rules (pixels): the screen, the usable area of a
// maximised window's client (below panels; the caption taken off its height), a caption's
// height, and the primary screen's origin in the virtual desktop.
struct ScreenMetrics {
    int screenWidth = 0;
    int screenHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    int captionHeight = 0;
    int originX = 0;
    int originY = 0;
};

struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool fromProfile = false;
};

// Placement flag: keep the window's current width.
inline constexpr unsigned kKeepCurrentWidth = 65536;

// screenMetrics: the measures of the primary screen (a caption height from the style).
ScreenMetrics screenMetrics();

// restoredPlacement: the place RestorePosition gives a window for the stored value. A value
// with fewer than three commas gives the default size centred; a stored place is raised to the
// minimum size, shifted by the caption height when asked, and moved back onto the screen when
// it lies off its left, top, right or bottom edge.
Placement restoredPlacement(const std::string& value, const ScreenMetrics& screen, int currentWidth,
                            int defaultWidth, int defaultHeight, unsigned flags, int minimumWidth, int minimumHeight,
                            bool captionShift);

// centredPlacement: CenterDialog's place for an outer size.
Placement centredPlacement(int width, int height, const ScreenMetrics& screen);

// CenterDialog: moves dialog to the centre of the screen's usable area (never above or left
// of the screen), keeping its size.
void CenterDialog(QWidget* dialog);

// SavePosition: writes the window's normal place (not minimised or maximised) to the profile.
void SavePosition(QWidget* window, std::string_view section, std::string_view key);

// RestorePosition: places the window by the profile value (see restoredPlacement).
void RestorePosition(QWidget* window, std::string_view section, std::string_view key, int defaultWidth, int defaultHeight,
                     unsigned flags, int minimumWidth, int minimumHeight, bool captionShift);

}  // namespace linovex::desktop
