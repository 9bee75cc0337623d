/*
 * Builds the About dialog from built-in texts and texts fetched for the chosen language, and
 * composes its version line. The constructor creates the labels first, some empty or with a
 * default, and fills them at its end, when the widgets exist. Texts pass through fromCp1252 on
 * their way into Qt, except the literal default of the extra line. The window gets its final size
 * when it is shown, so the texts must be in place by then.
 */
#include "app/desktop/about_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/desktop/language_widgets.h"
#include "app/desktop/window_position.h"
#include "lang/builtin_texts.h"
#include "listctl/text_conversion.h"

namespace linovex::desktop {

namespace {

// The control number becomes the object name (kVersionLine gives "101"), by which the label can be
// found among the parent's children. The parent owns the label.
QLabel* plainLabel(const QString& text, QWidget* parent, int control) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // texts of language files are never markup
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setObjectName(QString::number(control));
    return label;
}

}  // namespace

// The cut is made at the first dash: "Linovex - Freeware" leaves " Freeware" and then "Freeware",
// while "A - B-C" leaves "B-C". A text without a dash is taken whole.
std::string formatVersionLine(const std::string& moduleText, const std::string& versionWord, int major, int minor,
                              int third, unsigned char letterIndex) {
    std::string part = moduleText;
    const auto dash = part.find('-');
    if (dash != std::string::npos) {
        part = part.substr(dash + 1);
        // One blank goes, further ones stay. The check for an empty part covers a text that ends
        // in its dash.
        if (!part.empty() && part.front() == ' ') part.erase(0, 1);
    }
    // Room for three ints of at most 11 characters each, the dot, the letter and the closing zero:
    // 36 in all.
    char numbers[48];
    // Index 0 and 1 both mean no letter; 2 is the first that shows one, 96 + 2 = 98, a "b". So 1,
    // 3, 5 with index 2 becomes "1.35b".
    if (letterIndex < 2) {
        std::snprintf(numbers, sizeof numbers, "%d.%d%d", major, minor, third);
    } else {
        std::snprintf(numbers, sizeof numbers, "%d.%d%d%c", major, minor, third, static_cast<char>(96 + letterIndex));
    }
    return part + " " + versionWord + " " + numbers;
}

AboutDlg::AboutDlg(QWidget* parent, const std::string& applicationName, const std::string& moduleText,
                   const std::optional<std::string>& extraLine, int major, int minor, int third,
                   unsigned char letterIndex)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(fromCp1252(texts::kAboutCaption.text));
    auto* group = new QGroupBox(this);
    name_ = plainLabel(QString(), group, kNameLine);
    version_ = plainLabel(QString(), group, kVersionLine);
    // This default stays when the caller passes no extraLine.
    extra_ = plainLabel(QStringLiteral("Anrufmonitor für ISDN-Anschlüsse"), group, kExtraLine);
    info_ = plainLabel(QString(), group, kInfoLine);
    auto* lines = new QVBoxLayout(group);
    lines->addWidget(name_);
    lines->addWidget(version_);
    lines->addSpacing(24);
    lines->addWidget(extra_);
    lines->addWidget(info_);
    close_ = new QPushButton(fromCp1252(texts::kCloseButton.text), this);
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setMinimumSize(316, 195);  // the template's 211 x 120 dialog units at the common font

    // Needs both widgets to exist already, so it comes after the layout is built.
    LSWW(this, texts::kAboutCaption.section, texts::kAboutCaption.number, kResultBuffer1, kColonKeep);
    LSWW(close_, texts::kCloseButton.section, texts::kCloseButton.number, kResultBuffer1, kColonKeep);
    version_->setText(fromCp1252(
        formatVersionLine(moduleText, fetchText(texts::kVersionWord), major, minor, third, letterIndex)));
    name_->setText(fromCp1252(applicationName));
    // A missing extraLine keeps the default, but an empty string that is present blanks the line.
    if (extraLine) extra_->setText(fromCp1252(*extraLine));
    info_->setText(fromCp1252(fetchText(texts::kAboutExtraLine)));
}

// The close button's number is not a line and gives nullptr too, so callers check the result.
QLabel* AboutDlg::line(int control) const {
    switch (control) {
        case kVersionLine: return version_;
        case kNameLine: return name_;
        case kExtraLine: return extra_;
        case kInfoLine: return info_;
        default: return nullptr;
    }
}

// The order matters: the size is fitted to the texts, then fixed, and the dialog is centred with
// that size before the base class handles the event.
void AboutDlg::showEvent(QShowEvent* event) {
    adjustSize();
    // Not resizable, as a dialog of fixed content is: window managers then draw no resize handle.
    setFixedSize(size());
    CenterDialog(this);
    QDialog::showEvent(event);
}

}  // namespace linovex::desktop
