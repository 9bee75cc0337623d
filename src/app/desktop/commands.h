#pragma once
// The command numbers of the menu, the tool bar and the tray menu.

namespace linovex::desktop {

inline constexpr int kCommandShowLog = 3014;
inline constexpr int kCommandDeleteLog = 3133;
inline constexpr int kCommandShowTrace = 3134;
inline constexpr int kCommandReset = 3029;
inline constexpr int kCommandHelp = 3047;
inline constexpr int kCommandAbout = 3019;
inline constexpr int kCommandRestore = 3141;
inline constexpr int kCommandCallList = 3142;
inline constexpr int kCommandExit = 24310;

}  // namespace linovex::desktop
