#include "app/desktop/launch.h"

#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

#include "lang/lang_store.h"
#include "listctl/text_conversion.h"
#include "util/files.h"

namespace linovex::desktop {

namespace {

// xdg-mime answers from local files; a hung helper must not freeze the window for long.
constexpr int kQueryMilliseconds = 3000;

}  // namespace

bool XdgLauncher::hasAssociatedProgram(const std::string& path) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    const QString mime = QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(path.c_str())).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!query.waitForFinished(kQueryMilliseconds)) {
        query.kill();
        query.waitForFinished(kQueryMilliseconds);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool XdgLauncher::open(const std::string& target) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLocal8Bit(target.c_str())});
}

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

QMessageBox* openError(QWidget* owner, const std::string& title, const std::string& text, const std::string& details) {
    QMessageBox* box = errorBox(owner, title, text, details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

int LIB_ExecuteFile(QWidget* owner, const std::string& path, bool messages, DocumentLauncher& launcher) {
    if (!FILE_Exist(path.c_str(), nullptr)) {
        if (messages) showError(owner, path, kFileNotFoundText);
        return 0;
    }
    if (!launcher.hasAssociatedProgram(path)) {
        if (messages) showError(owner, path, kNoProgramText);
        return 0;
    }
    return launcher.open(path) ? 1 : 0;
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
    if (!launcher.hasAssociatedProgram(path)) {
        showError(owner, noViewerTitle, name);
        return 0;
    }
    std::string target = path;
    if (anchor != nullptr && anchor[0] != '\0') {
        QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str()));
        url.setFragment(QString::fromLocal8Bit(anchor));
        target = url.toString(QUrl::FullyEncoded).toStdString();
    }
    return launcher.open(target) ? 1 : 0;
}

}  // namespace linovex::desktop
