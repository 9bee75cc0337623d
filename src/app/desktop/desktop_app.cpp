#include "app/desktop/desktop_app.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/desktop/capi_desktop_runtime.h"
#include "app/desktop/commands.h"
#include "app/desktop/launch.h"
#include "app/desktop/my_frame.h"
#include "app/desktop/sound_player.h"
#include "app/desktop/t_main.h"
#include "app/desktop/window_position.h"
#include "app/desktop/x11_messenger.h"
#include "app/platform/call_notifications.h"
#include "app/platform/dial_up_source_factory.h"
#include "app/runtime/monitor_setup.h"
#include "capi/access/capi_driver.h"
#include "capi/child/child_driver.h"
#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"
#include "lang/language_choice.h"
#include "util/instance_lock.h"
#include "util/process_values.h"
#include "util/profile_keys.h"

namespace linovex::desktop {

namespace {

// SIGINT and SIGTERM end the monitor as a close does (the window's place and the column widths
// saved, the registration released), through a socket the handler writes to and the event loop
// reads.
int signalSockets[2] = {-1, -1};
MyFrame* endingFrame = nullptr;

void onEndSignal(int) {
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &one, 1);
}

void endOnSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalSockets[1], &byte, 1);
        if (endingFrame != nullptr) endingFrame->saveState();
        QCoreApplication::exit(0);
    });
    struct sigaction action{};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// refuseBesideOtherMonitor: a start the call log's lock refused says so where the user looks,
// not only on standard error (a desktop start often has none in sight).
void refuseBesideOtherMonitor(const std::string& logFolder) {
    const std::string folder = logFolder.empty() ? "." : logFolder;
    std::fprintf(stderr, "linovex: a monitor for the call log in %s is already running; this one ends\n",
                 folder.c_str());
    QString text = fromCp1252(fetchText(texts::kAnotherMonitorRuns));
    text.replace(QStringLiteral("%s"), QString::fromUtf8(folder));  // the file system's name, UTF-8
    QMessageBox box(QMessageBox::Information, fromCp1252(WindowTitle), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Qt's own buttons and dialogs speak the language of our texts (Debian's Qt translations,
// qt6-translations-l10n); without a translation for it they stay Qt's English.
void translateQtDialogs(QApplication& app) {
    const std::string code = languageCodeInUse();
    if (code.empty()) return;
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

int refuseOption(int& argc, char** argv, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Linovex"), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 2;
}

int runDesktop(int& argc, char** argv, const std::string& executablePath, const DesktopOptions& options) {
    SessionOptions session = options.session;
    session.paths = setUpProcessValues(executablePath, options.folder);
    // X11 messages of other programs need the xcb platform; a Wayland session runs us on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fputs("linovex: no X display (DISPLAY is not set); start it with --headless\n", stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    // Not a prefix of WindowTitle: Qt names helper windows after the application.
    QApplication::setApplicationName(QStringLiteral("linovex"));
    QApplication::setQuitOnLastWindowClosed(false);
    translateQtDialogs(app);

    X11Messenger messenger;
    // One monitor of this version at a time: a running one (hidden in the tray or not) is
    // asked into view and this process ends before any window of its own exists.
    if (const std::uint32_t running = messenger.findWindow(WindowTitle, true); running != 0) {
        messenger.post(running, WindowMessage{kMessageShowMonitor, 0, 0});
        return 0;
    }
    // Nor beside a monitor without a window on the same call log: their lines would interleave.
    const std::string logFolder = session.paths.logFolder();
    InstanceLock instance;
    if (instance.take(logFolder) == InstanceLockResult::HeldElsewhere) {
        refuseBesideOtherMonitor(logFolder);
        return 0;
    }

    capi::ignoreBrokenPipe();
    endOnSignals(&app);
    // libcapi20 runs in a process of its own: nothing a CAPI server sends can crash the monitor.
    capi::child::ChildCapiDriverSource driver(capi::child::findInstalledCapiChild());
    SoundEffectPlayer sounds(soundFolders(session.paths.programFolder));
    // NetworkManager (or the ppp interfaces) for the dial-up watch; X11 for the voice server's
    // notices and the conflicting programs' windows.
    const std::unique_ptr<DialUpSource> dialUp = makeDialUpSource();
    // Incoming calls as desktop notifications, one more output of the session (made first: it
    // outlives the session that hands it the calls).
    const auto notifications = callNotificationsOutput(QDBusConnection::sessionBus());
    CapiDesktopRuntime runtime(driver, sounds, {*dialUp, messenger, messenger}, options.tickSpeed, session);
    // The outputs the user asked for (capture, line server, MQTT): the monitor does not run without them.
    std::string error;
    if (!runtime.openOutputs(error)) {
        std::fprintf(stderr, "linovex: %s\n", error.c_str());
        return 1;
    }
    if (notifications) runtime.addOutput(*notifications);
    XdgLauncher launcher;
    MyFrame frame(runtime, launcher, messenger);
    frame.setEchoStatus(options.verbose);
    endingFrame = &frame;
    // The desktop session asks us to save before it ends: what a close would keep is written,
    // and the monitor goes on (the session's end then arrives as SIGTERM or a quit).
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frame, [&frame](QSessionManager&) { frame.saveState(); });
    QObject::connect(frame.main(), &TMain::fatal, &app, [] { QCoreApplication::exit(1); });
    frame.winId();  // the native window exists (and receives messages) before it is shown
    if (!frame.main()->SetupWindow()) return 1;
    RestorePosition(&frame, profile::keys::kWindowPlace.section, profile::keys::kWindowPlace.name, 100, 100, 0, 0, 0,
                    false);
    // Hidden in the tray (the icon comes with the first tick); shown where no tray runs.
    frame.main()->startInTray();
    const int code = app.exec();
    endingFrame = nullptr;
    if (options.verbose) {
        std::fprintf(stderr, "tick: worst lateness %lld ms in %lld ticks (tick %lld)\n",
                     static_cast<long long>(runtime.worstTickLateness().count()), runtime.ticks(), runtime.worstTick());
    }
    return code;
}

}  // namespace linovex::desktop
