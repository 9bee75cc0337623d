#pragma once
// runDesktop: the desktop monitor: Qt application, frame and main window, the CAPI
// registration, the window messages of other programs; returns the exit code (0 after a
// close, 1 when the registration could not be started).
#include <optional>
#include <string>

namespace linovex::desktop {

// verbose: every status line also goes to standard error.
int runDesktop(int& argc, char** argv, const std::string& executablePath, const std::optional<std::string>& folder,
               bool verbose = false);

}  // namespace linovex::desktop
