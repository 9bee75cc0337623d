#pragma once
// The tool bar's pictures (40 x 30 pixels), drawn at run time: the call log (a telephone with
// a paper sheet), deleting it (the same crossed out in red), the trace (a magnifier over
// network lines), reset (a black cross), help (a book with a question mark) and the call list (a sheet of
// rows, each led by its call's arrow).
#include <QPixmap>

namespace linovex::desktop {

inline constexpr int kPictureWidth = 40;
inline constexpr int kPictureHeight = 30;

// toolbarPicture: the picture of command 3014, 3133, 3134, 3029, 3047 or 3142 (an empty pixmap for
// another command).
QPixmap toolbarPicture(int command);

}  // namespace linovex::desktop
