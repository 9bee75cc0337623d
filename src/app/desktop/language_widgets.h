#pragma once
// LSWW, LSM, LSMP: relabelling of windows and menu items through the language store (LSS):
// the current text is the built-in text, the store's answer replaces it. Nothing happens
// while the store is inactive.
class QWidget;

namespace linovex::desktop {

// LSWW: a window's text (a top-level window's caption, a button's or label's text) relabelled
// with LSS(section, number, current text, buffer, colonRule, ampersand kept). Always true.
bool LSWW(QWidget* window, int section, int number, int buffer, int colonRule);

// LSM: the menu item carrying command (in menu or any of its submenus) relabelled with
// LSS(section, number, current text, 1, -1, kept); it keeps its command. menu is a QMenu or a
// QMenuBar. Always true.
bool LSM(int section, QWidget* menu, int command, int number);

// LSMP: the same for the item at the zero-based position of menu itself (separators count),
// e.g. a top-level entry, which keeps its submenu. Always true.
bool LSMP(int section, QWidget* menu, int position, int number);

}  // namespace linovex::desktop
