#pragma once
// The tray icon of the monitor: the nine state pictures (two upright bars, left for B-channel
// row 1, right for row 2 of controller 1; green free, yellow ringing or dialling, red
// connected), drawn at run time at every size a tray may ask for, and TrayIcon, the
// QSystemTrayIcon with the add/modify/delete counting, the left click and the menu.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lang/builtin_texts.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace linovex::desktop {

// The bars' colours by state digit.
inline const QColor kTrayFree{0, 176, 0};
inline const QColor kTrayRinging{255, 208, 0};
inline const QColor kTrayConnected{224, 0, 0};
// The mark of missed calls not yet seen: a round badge with the count, in a colour no channel
// state uses, so that it never reads as a bar's state.
inline const QColor kTrayMissedMark{0, 102, 255};

// trayPictureImage: the picture named "ICON" and two digits 0 to 2 ("ICON00" .. "ICON22",
// case ignored) at size x size pixels; a null image for any other name. With missed above 0
// the mark of missed calls sits in its top right corner, with the count from 22 pixels on
// ("9+" beyond nine).
QImage trayPictureImage(const std::string& name, int size, std::int64_t missed = 0);
// trayPictureIcon: the picture at the sizes trays use (16 to 96 pixels), so that none is scaled.
QIcon trayPictureIcon(const std::string& name, std::int64_t missed = 0);
// missedCallsLine: the tooltip's line of missed calls not yet seen ("1 verpasster Anruf",
// "3 verpasste Anrufe"), Windows-1252 from the language store; empty for none.
std::string missedCallsLine(std::int64_t missed);

// TrayEntry: an entry of the tray menu: the command's shared action under the tray's own text
// (nullptr for a separator).
struct TrayEntry {
    QAction* command = nullptr;
    const BuiltInText* text = nullptr;
};

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // entries: the menu, top to bottom; each entry triggers its command's action and is enabled
    // as that action is. beforeShow: runs as the menu opens (the enablers).
    TrayIcon(const std::vector<TrayEntry>& entries, std::function<void()> beforeShow, QObject* parent = nullptr);
    ~TrayIcon() override;

    // available: a tray host runs on the display.
    static bool available();

    // TrayAdd: one more icon counted, the picture and tooltip (cut to 63 characters) shown.
    bool TrayAdd(const std::string& picture, const std::string& tooltip);
    // TrayModify: new picture and tooltip; an icon that was never added stays away.
    bool TrayModify(const std::string& picture, const std::string& tooltip);
    // TrayDelete: success when no icon is counted; else one less and the icon removed.
    bool TrayDelete();
    // setMissedCalls: the mark on the picture and the tooltip's line while missed is above 0;
    // both stay through every later picture and tooltip until it is 0 again.
    void setMissedCalls(std::int64_t missed);
    std::int64_t missedCalls() const { return missed_; }

    int count() const { return count_; }
    const std::string& picture() const { return picture_; }
    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

signals:
    // leftClicked: the left button on the icon.
    void leftClicked();

private:
    void setPictureAndTooltip(const std::string& picture, const std::string& tooltip);
    void showTooltip();

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    std::string picture_;
    std::string tooltip_;  // as given, before the missed calls' line
    std::int64_t missed_ = 0;
    int count_ = 0;
};

}  // namespace linovex::desktop
