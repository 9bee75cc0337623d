/*
 * Swaps the captions of widgets and menu entries for the language store's texts. The entry points
 * do nothing on a null target or an inactive store; otherwise they find the widget or action and
 * pass the text it shows now through relabelled, which converts it to Windows-1252 for LSS and the
 * answer back. Because the shown text serves as the built-in one, a second pass hands LSS the
 * first pass's result.
 */
#include "app/desktop/language_widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "lang/lang_store.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

namespace {

// Longest current texts read from a window and from a menu item.
constexpr int kWindowTextLimit = 999;
constexpr int kMenuTextLimit = 259;

QString relabelled(const QString& current, int limit, int section, int number, int buffer, int colonRule) {
    const std::string builtIn = toCp1252(current.left(limit));
    return fromCp1252(LSS(section, number, builtIn.c_str(), buffer, colonRule, false));
}

// Depth-first search, first match wins. An entry that opens a submenu is never matched itself,
// only searched. The isValid test matters because an action without data would read as 0 and match
// command 0.
QAction* actionWithCommand(const QList<QAction*>& actions, int command) {
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            if (QAction* found = actionWithCommand(action->menu()->actions(), command)) return found;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

// A null action is a search that found nothing and is passed over. Only the text changes, so the
// command number in the action's data stays findable.
void relabelAction(QAction* action, int section, int number) {
    if (action == nullptr) return;
    action->setText(relabelled(action->text(), kMenuTextLimit, section, number, kResultBuffer1, kColonKeep));
}

}  // namespace

bool LSWW(QWidget* window, int section, int number, int buffer, int colonRule) {
    if (window == nullptr || !LS_isActive()) return true;
    if (auto* button = qobject_cast<QAbstractButton*>(window)) {
        button->setText(relabelled(button->text(), kWindowTextLimit, section, number, buffer, colonRule));
    } else if (auto* label = qobject_cast<QLabel*>(window)) {
        label->setText(relabelled(label->text(), kWindowTextLimit, section, number, buffer, colonRule));
    } else {
        window->setWindowTitle(relabelled(window->windowTitle(), kWindowTextLimit, section, number, buffer, colonRule));
    }
    return true;
}

bool LSM(int section, QWidget* menu, int command, int number) {
    if (menu == nullptr || !LS_isActive()) return true;
    relabelAction(actionWithCommand(menu->actions(), command), section, number);
    return true;
}

bool LSMP(int section, QWidget* menu, int position, int number) {
    if (menu == nullptr || !LS_isActive()) return true;
    const QList<QAction*> actions = menu->actions();
    if (position >= 0 && position < actions.size()) relabelAction(actions[position], section, number);
    return true;
}

}  // namespace linovex::desktop
