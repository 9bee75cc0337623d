/*
 * Hands a document to the desktop's associated program and shows an error box when that cannot be
 * done. LIB_ExecuteFile and LIB_HelpOpen first check that the file exists, then both go through
 * openWhenAssociated, which asks the launcher for a program and opens the target from the
 * callback. With XdgLauncher that callback usually runs later from the event loop, so the launcher
 * must outlive the look-up, while the owner window may vanish before it.
 */
#include "app/desktop/launch.h"

#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "listctl/text_conversion.h"
#include "util/files.h"

namespace linovex::desktop {

namespace {

// xdg-mime answers from local files; a hung helper is given up.
constexpr int kQueryMilliseconds = 3000;

// openWhenAssociated: once the program for path's type is found, target is opened with it;
// without one, the box (title, text) when messages is set. done gets 1 or 0, unless owner
// (when given) went away meanwhile.
void openWhenAssociated(QWidget* owner, const std::string& path, const std::string& target, bool messages,
                        const std::string& title, const std::string& text, DocumentLauncher& launcher,
                        std::function<void(int)> done) {
    // A null guard alone is ambiguous: either no owner was given or it was destroyed. This flag
    // tells them apart, so a call without an owner still gets its result.
    const bool owned = owner != nullptr;
    launcher.findAssociatedProgram(path, [guard = QPointer<QWidget>(owner), owned, target, messages, title, text,
                                          &launcher, done = std::move(done)](bool associated) {
        if (owned && guard.isNull()) return;
        int result = 0;
        if (!associated) {
            if (messages) showError(guard.data(), title, text);
        } else {
            result = launcher.open(target) ? 1 : 0;
        }
        if (done) done(result);
    });
}

}  // namespace

static QString mimeTypeOf(const std::string& path) {
    return QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(path.c_str())).name();
}

bool XdgLauncher::hasAssociatedProgram(const std::string& path) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeTypeOf(path)});
    if (!query.waitForFinished(kQueryMilliseconds)) {
        query.kill();
        query.waitForFinished(kQueryMilliseconds);
        return false;
    }
    // The exit code is not looked at: output of only a line break trims to empty and counts as no
    // program.
    return query.exitStatus() == QProcess::NormalExit && !query.readAllStandardOutput().trimmed().isEmpty();
}

void XdgLauncher::findAssociatedProgram(const std::string& path, std::function<void(bool)> found) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        found(false);
        return;
    }
    // The process has no parent; answer deletes it, so each path must end there.
    auto* query = new QProcess();
    // Disconnecting first keeps found from being called twice. Deletion is deferred because this
    // runs inside one of the process's own signals.
    auto answer = [query, found = std::move(found)](bool associated) {
        query->disconnect();
        query->deleteLater();
        found(associated);
    };
    QObject::connect(query, &QProcess::finished, query, [query, answer](int, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && !query->readAllStandardOutput().trimmed().isEmpty());
    });
    // A process that never started emits no finished signal, so without this found would never be
    // called.
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) answer(false);  // the others end with finished
    });
    // A hung helper is given up: killed, it ends with finished as not associated.
    QTimer::singleShot(kQueryMilliseconds, query, [query] { query->kill(); });
    // Started only after the connections and the timer are in place, so an early failure is not
    // missed.
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeTypeOf(path)});
}

// True means that xdg-open was started, not that the document opened.
bool XdgLauncher::open(const std::string& target) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLocal8Bit(target.c_str())});
}

// The box is returned unshown; the caller decides how it is run and deleted.
QMessageBox* errorBox(QWidget* owner, const std::string& title, const std::string& text, const std::string& details) {
    auto* box = new QMessageBox(QMessageBox::Critical, fromCp1252(title), fromCp1252(text), QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    if (!details.empty()) box->setDetailedText(fromCp1252(details));
    return box;
}

void showError(QWidget* owner, const std::string& title, const std::string& text, const std::string& details) {
    const std::unique_ptr<QMessageBox> box(errorBox(owner, title, text, details));
    box->exec();
}

// The returned pointer is valid only until the box is closed.
QMessageBox* openError(QWidget* owner, const std::string& title, const std::string& text, const std::string& details) {
    QMessageBox* box = errorBox(owner, title, text, details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void LIB_ExecuteFile(QWidget* owner, const std::string& path, bool messages, DocumentLauncher& launcher,
                     std::function<void(int)> done) {
    // Here done runs before the function returns, unlike after a queued look-up.
    if (!FILE_Exist(path.c_str(), nullptr)) {
        if (messages) showError(owner, path, fetchText(texts::kFileNotFound));
        if (done) done(0);
        return;
    }
    openWhenAssociated(owner, path, path, messages, path, fetchText(texts::kNoProgram), launcher, std::move(done));
}

int LIB_HelpOpen(QWidget* owner, const std::string& helpFolder, const std::string& helpFile, const char* anchor,
                 const std::string& noViewerTitle, const std::string& missingFileTitle, DocumentLauncher& launcher) {
    const std::string name = LS_Help(helpFile.c_str());
    std::string path = helpFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    if (!FILE_Exist(path.c_str(), nullptr)) {
        showError(owner, missingFileTitle, helpFolder + name);
        return 0;
    }
    std::string target = path;
    if (anchor != nullptr && anchor[0] != '\0') {
        QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str()));
        url.setFragment(QString::fromLocal8Bit(anchor));
        target = url.toString(QUrl::FullyEncoded).toStdString();
    }
    openWhenAssociated(owner, path, target, true, noViewerTitle, name, launcher, {});
    return 1;
}

}  // namespace linovex::desktop
