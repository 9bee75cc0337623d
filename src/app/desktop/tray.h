#pragma once
// The tray icon of the monitor: the nine state pictures (two upright bars, left for B-channel
// row 1, right for row 2 of controller 1; green free, yellow ringing or dialling, red
// connected), drawn at run time at every size a tray may ask for, and TrayIcon, the
// QSystemTrayIcon with the add/modify/delete counting, the left click and the menu.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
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

// trayPictureImage: the picture named "ICON" and two digits 0 to 2 ("ICON00" .. "ICON22",
// case ignored) at size x size pixels; a null image for any other name.
QImage trayPictureImage(const std::string& name, int size);
// trayPictureIcon: the picture at the sizes trays use (16 to 96 pixels), so that none is scaled.
QIcon trayPictureIcon(const std::string& name);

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

    int count() const { return count_; }
    const std::string& picture() const { return picture_; }
    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

signals:
    // leftClicked: the left button on the icon.
    void leftClicked();

private:
    void setPictureAndTooltip(const std::string& picture, const std::string& tooltip);

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    std::string picture_;
    int count_ = 0;
};

}  // namespace linovex::desktop
