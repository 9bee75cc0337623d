// The tray: the nine drawn state pictures (pixels at the sizes trays use), the menu's entries
// and enablers, and the window-state transitions the desktop applies to its frame.
#include <gtest/gtest.h>

#include <QTextDocument>

#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindow>
#include <fstream>
#include <memory>

#include "app/desktop/commands.h"
#include "listctl/text_conversion.h"
#include "app/desktop/my_frame.h"
#include "app/desktop/t_main.h"
#include "app/desktop/tray.h"
#include "app/desktop/x11_messenger.h"
#include "fake_runtime.h"
#include "lang/lang_store.h"
#include "temp_profile.h"

namespace linovex::desktop {
namespace {


QColor digitColour(int digit) { return digit == 0 ? kTrayFree : digit == 1 ? kTrayRinging : kTrayConnected; }

TEST(TrayPictures, BarsShowTheDigitsInTheirColoursAtEverySize) {
    for (const int size : {16, 22, 24, 32, 48, 96}) {
        for (int left = 0; left <= 2; ++left) {
            for (int right = 0; right <= 2; ++right) {
                const std::string name = "ICON" + std::to_string(left) + std::to_string(right);
                SCOPED_TRACE(name + " at " + std::to_string(size));
                const QImage image = trayPictureImage(name, size);
                ASSERT_EQ(image.size(), QSize(size, size));
                const int middle = size / 2;
                // The left bar lies in the left third, the right one in the right third.
                EXPECT_EQ(image.pixelColor(size * 5 / 16, middle), digitColour(left));
                EXPECT_EQ(image.pixelColor(size - 1 - size * 5 / 16, middle), digitColour(right));
                // Between the bars and in the corners the tray shows through.
                EXPECT_EQ(image.pixelColor(middle, middle).alpha(), 0);
                EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
                EXPECT_EQ(image.pixelColor(size - 1, size - 1).alpha(), 0);
                // Sharp edges: every pixel is fully opaque or fully clear.
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        const int alpha = image.pixelColor(x, y).alpha();
                        ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(TrayPictures, NamesAreCheckedAndCaseIsIgnored) {
    EXPECT_EQ(trayPictureImage("icon12", 32), trayPictureImage("ICON12", 32));
    for (const char* bad : {"ICON30", "ICON0", "ICON001", "ICO000", "", "ICONab"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(trayPictureImage(bad, 32).isNull());
    }
    // The icon carries every size, so no tray scales one.
    const QIcon icon = trayPictureIcon("ICON21");
    EXPECT_EQ(icon.availableSizes().size(), 7);
}

// markPixels: how many pixels of the image have the mark's colour.
int markPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == kTrayMissedMark ? 1 : 0;
    }
    return n;
}

TEST(TrayPictures, MissedCallsPutTheirMarkTopRightOverEveryPicture) {
    for (const int size : {16, 22, 24, 32, 48, 96}) {
        SCOPED_TRACE(size);
        const QImage plain = trayPictureImage("ICON20", size);
        EXPECT_EQ(markPixels(plain), 0);
        for (const std::int64_t missed : {1, 7, 12}) {
            SCOPED_TRACE(missed);
            const QImage marked = trayPictureImage("ICON20", size, missed);
            // A disc of five eighths of the picture in its top right corner.
            EXPECT_GT(markPixels(marked), size * size / 10);
            EXPECT_EQ(markPixels(marked.copy(0, 0, size * 3 / 8, size)), 0) << "the left bar stays clear";
            EXPECT_EQ(markPixels(marked.copy(0, size * 3 / 4, size, size / 4)), 0) << "the bottom stays clear";
            // The bars' state still shows: the left one red below the mark, the right one green.
            EXPECT_EQ(marked.pixelColor(size * 5 / 16, size * 7 / 8 - 1), kTrayConnected);
            EXPECT_EQ(marked.pixelColor(size - 1 - size * 5 / 16, size * 7 / 8 - 1), kTrayFree);
        }
        // The count is written on it where there is room: one and seven differ, and so do
        // twelve and seven ("9+").
        if (size >= 22) {
            EXPECT_NE(trayPictureImage("ICON20", size, 1), trayPictureImage("ICON20", size, 7));
            EXPECT_NE(trayPictureImage("ICON20", size, 12), trayPictureImage("ICON20", size, 7));
            EXPECT_EQ(trayPictureImage("ICON20", size, 12), trayPictureImage("ICON20", size, 99));
        }
    }
    EXPECT_EQ(trayPictureImage("ICON20", 32, 0), trayPictureImage("ICON20", 32));
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        LS_init(dir_.c_str(), "LX", "<deutsch>", false);
        frame_ = std::make_unique<MyFrame>(runtime_, launcher_, messenger_);
        ASSERT_TRUE(frame_->main()->SetupWindow());
        frame_->main()->timer()->stop();
        frame_->main()->startInTray();  // no tray host offscreen: shown as if opened
        runtime_.listener()->firstTick();
    }
    void TearDown() override { frame_.reset(); }
    std::string profileText() { return profile_.text(); }
    TMain& main() { return *frame_->main(); }
    TrayIcon& tray() { return *main().tray(); }
    // ring: controller 1's first row gets a call (digit 1) or loses it (digit 0).
    void ring(int digit, bool incoming) {
        runtime_.tray.rows[0] = {digit, incoming};
        runtime_.listener()->controllerChanged(1, false);
    }
    bool topmost() { return frame_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }

    testing::TempProfile profile_;
    const std::string dir_ = profile_.folder();
    FakeRuntime runtime_;
    FakeLauncher launcher_;
    X11Messenger messenger_;
    std::unique_ptr<MyFrame> frame_;
};

TEST_F(TrayTest, MenuHasItsEightEntriesAndFollowsTheFileFlags) {
    const QList<QAction*> actions = tray().menu()->actions();
    ASSERT_EQ(actions.size(), 11);
    const char* texts[] = {"Wiederherstellen", "Anrufliste", "", "Protokoll", "Trace anzeigen", "R\u00fccksetzen", "",
                           "Handbuch", "Information", "", "Beenden"};
    const int commands[] = {3141, 3142, 0, 3014, 3134, 3029, 0, 3047, 3019, 0, 24310};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), texts[i][0] == '\0');
        if (!actions[i]->isSeparator()) {
            EXPECT_EQ(actions[i]->text(), QString::fromUtf8(texts[i]));
            EXPECT_EQ(actions[i]->data().toInt(), commands[i]);
        }
    }
    struct Case {
        bool log, trace;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        runtime_.logFlag = c.log;
        runtime_.traceFlag = c.trace;
        emit tray().menu()->aboutToShow();
        EXPECT_EQ(actions[3]->isEnabled(), c.log);
        EXPECT_EQ(actions[4]->isEnabled(), c.trace);
        EXPECT_TRUE(actions[5]->isEnabled());
    }
    // An entry is the main window's command: Protokoll opens the call log.
    runtime_.log = dir_ + "LINOVEX.TXT";
    std::ofstream(runtime_.log) << "line\r\n";
    actions[3]->trigger();
    ASSERT_EQ(launcher_.opened.size(), 1U);
    EXPECT_EQ(launcher_.opened[0], runtime_.log);
}

TEST_F(TrayTest, OneActionPerCommandForMenuToolBarAndTray) {
    // The menu and the tool bar hold the same action; the tray's entry stands for it.
    QAction* log = frame_->action(kCommandShowLog);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(frame_->toolBar()->actions().contains(log));
    bool inMenu = false;
    for (QAction* top : frame_->menuBar()->actions()) {
        if (top->menu() != nullptr && top->menu()->actions().contains(log)) inMenu = true;
    }
    EXPECT_TRUE(inMenu);
    QAction* trayLog = tray().menu()->actions()[3];
    for (const bool on : {true, false, true}) {
        log->setEnabled(on);
        EXPECT_EQ(trayLog->isEnabled(), on);
    }
    // Wiederherstellen is the frame's restore action.
    int triggered = 0;
    QObject::connect(frame_->action(kCommandRestore), &QAction::triggered, [&triggered] { ++triggered; });
    tray().menu()->actions()[0]->trigger();
    EXPECT_EQ(triggered, 1);
}

TEST_F(TrayTest, FirstTickAddsTheIconAndRowsOfControllerOneChangeIt) {
    EXPECT_EQ(tray().count(), 1);
    EXPECT_EQ(tray().picture(), "ICON00");
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35"));
    runtime_.tooltip = std::string(70, 'x');
    ring(1, true);
    EXPECT_EQ(tray().picture(), "ICON10");
    EXPECT_EQ(tray().icon()->toolTip(), QString(63, QLatin1Char('x')));
    // Controller 2 leaves the tray alone.
    runtime_.tray.rows[0] = {2, true};
    runtime_.listener()->controllerChanged(2, false);
    EXPECT_EQ(tray().picture(), "ICON10");
    main().resetTrayTooltip();
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35"));
    EXPECT_EQ(tray().TrayDelete(), true);
    EXPECT_EQ(tray().count(), 0);
    EXPECT_TRUE(tray().TrayDelete());  // nothing counted: success
}

// A status text holding tags (a name from the phone book) is shown as it is, not drawn as
// markup: read back the way a tooltip decides between markup and plain text.
TEST_F(TrayTest, ATooltipThatLooksLikeMarkupShowsItsTags) {
    auto asShown = [](const QString& tooltip) {
        QTextDocument shown;
        if (Qt::mightBeRichText(tooltip)) shown.setHtml(tooltip);
        else shown.setPlainText(tooltip);
        return shown.toPlainText();
    };
    for (const char* text : {"<b>Anna</b> <img src=x> 4711", "4711<0301 <b>Anna</b>", "4711<0301234567"}) {
        SCOPED_TRACE(text);
        runtime_.tooltip = text;
        ring(1, true);
        EXPECT_EQ(asShown(tray().icon()->toolTip()), QString::fromLatin1(text));
        ring(1, false);
    }
    EXPECT_EQ(plainTooltip(QStringLiteral("4711<0301234567")), QStringLiteral("4711<0301234567"));
}

TEST_F(TrayTest, MissedCallsMarkThePictureAndCountInTheTooltipUntilSeen) {
    const auto iconMarkPixels = [this] { return markPixels(tray().icon()->icon().pixmap(32, 32).toImage()); };
    EXPECT_EQ(iconMarkPixels(), 0);
    main().showMissedCalls(1);
    EXPECT_GT(iconMarkPixels(), 0);
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35\n1 verpasster Anruf"));
    main().showMissedCalls(3);
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35\n3 verpasste Anrufe"));
    // The status text keeps its limit, the line stays through a new picture and the reset.
    runtime_.tooltip = std::string(70, 'x');
    ring(2, true);
    EXPECT_EQ(tray().picture(), "ICON20");
    EXPECT_EQ(tray().icon()->toolTip(), QString(63, QLatin1Char('x')) + QStringLiteral("\n3 verpasste Anrufe"));
    EXPECT_GT(iconMarkPixels(), 0);
    main().resetTrayTooltip();
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35\n3 verpasste Anrufe"));
    // Seen: the mark and the line go, the rest stays.
    main().showMissedCalls(0);
    EXPECT_EQ(iconMarkPixels(), 0);
    EXPECT_EQ(tray().icon()->toolTip(), QStringLiteral("Linovex V1.35"));
    EXPECT_EQ(tray().picture(), "ICON20");
}

TEST_F(TrayTest, WithoutATrayTheFrameStartsShownAndIsNeverHidden) {
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(main().windowState(), WindowState::Opened);
    main().trayLeftClick();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_NE(profileText().find("zel_State=0"), std::string::npos);
}

TEST_F(TrayTest, CallPopupAndPremiumAlarmBringTheFrameToTheFrontOnTop) {
    // From the tray (its left click; a double click's second press is none): a ringing call
    // with Popup (in) pops the frame up, topmost.
    emit tray().icon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_EQ(main().windowState(), WindowState::Hidden);
    emit tray().icon()->activated(QSystemTrayIcon::DoubleClick);
    ASSERT_EQ(main().windowState(), WindowState::Hidden);
    runtime_.setOptions({false, false, false, false, true, false});
    ring(1, false);  // outgoing: Popup (out) is off
    EXPECT_EQ(main().windowState(), WindowState::Hidden);
    ring(1, true);
    EXPECT_EQ(main().windowState(), WindowState::PoppedUp);
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(topmost());
    ring(0, true);
    EXPECT_EQ(main().windowState(), WindowState::Hidden);
    EXPECT_FALSE(topmost());
    // A frame the user opened stays when the call ends.
    main().command(kCommandRestore);
    ring(1, true);
    ring(0, true);
    EXPECT_EQ(main().windowState(), WindowState::Opened);
    // The premium alarm pops up topmost from any state, with both popup options off too.
    runtime_.setOptions({});
    runtime_.listener()->premiumAlarm("0190-Anruf entdeckt! 4711>0190123");
    EXPECT_EQ(main().windowState(), WindowState::PoppedUp);
    EXPECT_TRUE(topmost());
    ring(0, true);
    EXPECT_EQ(main().windowState(), WindowState::PoppedUp);
}

}  // namespace
}  // namespace linovex::desktop
