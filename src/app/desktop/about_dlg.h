#pragma once
// AboutDlg: the modal About dialog: application name, edition and version, the language
// file's Info line, and a close button; centred on the screen when shown.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace linovex::desktop {

// formatVersionLine: the version line: the module text's part behind its first "-" (one blank
// after it skipped), the version word and "major.minorthird", with the letter 96 + index
// appended when the index is 2 or more. ("Freeware", "Version", 1, 3, 5, 0) → "Freeware Version 1.35".
std::string formatVersionLine(const std::string& moduleText, const std::string& versionWord, int major, int minor,
                              int third, unsigned char letterIndex);

class AboutDlg final : public QDialog {
    Q_OBJECT
public:
    // Control numbers of the dialog's lines and its close button.
    static constexpr int kVersionLine = 101;
    static constexpr int kNameLine = 102;
    static constexpr int kExtraLine = 103;
    static constexpr int kInfoLine = 106;
    static constexpr int kCloseButton = 1;

    AboutDlg(QWidget* parent, const std::string& applicationName, const std::string& moduleText,
             const std::optional<std::string>& extraLine, int major, int minor, int third, unsigned char letterIndex);

    // line: the label of control 101, 102, 103 or 106 (nullptr for another number).
    QLabel* line(int control) const;
    QPushButton* closeButton() const { return close_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* version_;
    QLabel* name_;
    QLabel* extra_;
    QLabel* info_;
    QPushButton* close_;
};

}  // namespace linovex::desktop
