#include "app/desktop/calllist/call_list_window.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

CallListWindow::CallListWindow(std::string historyFile, QWidget* parent)
    : QWidget(parent, Qt::Window), historyFile_(std::move(historyFile)) {
    setObjectName(QStringLiteral("CallList"));
    setWindowTitle(fromCp1252(fetchText(texts::kCallListCaption)));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(this);
    note->setTextFormat(Qt::PlainText);
    if (historyFile_.empty()) note->setText(fromCp1252(fetchText(texts::kCallListNoHistory)));
    layout->addWidget(note);
    resize(900, 560);
}

CallListWindow::~CallListWindow() = default;

void CallListWindow::bringUp() {
    bringingUp_ = true;
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    bringingUp_ = false;
    emit shownToUser();
}

void CallListWindow::showList() { bringUp(); }

void CallListWindow::showCall(std::int64_t /*id*/) { bringUp(); }

void CallListWindow::callStored(std::int64_t /*id*/) {}

void CallListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown by the window manager (restored from the task bar) rather than by showList.
    if (!bringingUp_ && event->spontaneous()) emit shownToUser();
}

}  // namespace linovex::desktop
