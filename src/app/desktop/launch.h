#pragma once
// Opening the call log, the trace and the help file with the user's associated program. The
// file is handed to xdg-open as one argument (never through a shell), and never run itself.
#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace linovex::desktop {

// DocumentLauncher: finding the program associated with a file and opening the file with it.
class DocumentLauncher {
public:
    virtual ~DocumentLauncher() = default;
    // hasAssociatedProgram: true when some program is associated with the file's type.
    virtual bool hasAssociatedProgram(const std::string& path) = 0;
    // findAssociatedProgram: the same, told to found later (on the caller's thread, from its
    // event loop) by a launcher whose look-up takes a while; at once by default.
    virtual void findAssociatedProgram(const std::string& path, std::function<void(bool)> found) {
        found(hasAssociatedProgram(path));
    }
    // open: starts the associated program on target (a path, or a file URL with an anchor);
    // false when it could not be started.
    virtual bool open(const std::string& target) = 0;
};

// XdgLauncher: xdg-mime (query default of the file's MIME type) and xdg-open, found on PATH.
// findAssociatedProgram never waits for xdg-mime: its answer comes through the event loop.
class XdgLauncher final : public DocumentLauncher {
public:
    bool hasAssociatedProgram(const std::string& path) override;
    void findAssociatedProgram(const std::string& path, std::function<void(bool)> found) override;
    bool open(const std::string& target) override;
};

// LIB_ExecuteFile: opens the file at path with its associated program. A missing file, or no
// associated program, shows an error box owned by owner (when messages is set) with the path
// as its title; the result is then 0. 1 when the program was started. The result goes to done
// once the program was looked up (later, through the event loop, with XdgLauncher); nothing
// when owner went away meanwhile.
void LIB_ExecuteFile(QWidget* owner, const std::string& path, bool messages, DocumentLauncher& launcher,
                     std::function<void(int)> done = {});

// LIB_HelpOpen: opens helpFolder + LS_Help(helpFile) (with "#anchor" when anchor is given)
// with its associated program; 1 when the file was found and handed on to be opened (once its
// program is looked up). A missing file shows folder and name under missingFileTitle, then 0;
// a file without a program its name under noViewerTitle.
int LIB_HelpOpen(QWidget* owner, const std::string& helpFolder, const std::string& helpFile, const char* anchor,
                 const std::string& noViewerTitle, const std::string& missingFileTitle, DocumentLauncher& launcher);

// showError: a modal error box with plain text (Windows-1252 texts); details, when given,
// behind the box's details button.
void showError(QWidget* owner, const std::string& title, const std::string& text, const std::string& details = {});
// openError: the same box opened without a nested event loop (for errors that arise in the
// timer); it deletes itself when closed.
QMessageBox* openError(QWidget* owner, const std::string& title, const std::string& text,
                       const std::string& details = {});

}  // namespace linovex::desktop
