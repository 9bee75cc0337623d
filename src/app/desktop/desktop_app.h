#pragma once
// runDesktop: the desktop monitor: Qt application, frame and main window, the CAPI
// registration, the window messages of other programs; returns the exit code (0 after a
// close, 1 when the registration could not be started).
#include <optional>
#include <string>

#include "app/runtime/session_options.h"

namespace linovex::desktop {

struct DesktopOptions {
    SessionOptions session;  // the outputs and the restart back-off, as for --headless
    std::optional<std::string> folder;
    // verbose: the status line, the channel rows' status texts and the tray picture also go to
    // standard error whenever they change.
    bool verbose = false;
    // tickSpeed: the tick count (call durations, time-outs) runs this many times as fast.
    double tickSpeed = 1.0;
};

int runDesktop(int& argc, char** argv, const std::string& executablePath, const DesktopOptions& options);

// refuseOption: a setting that keeps the monitor from starting, said on standard error and,
// with a display, in a box; returns the exit code 2.
int refuseOption(int& argc, char** argv, const std::string& text);

}  // namespace linovex::desktop
