#pragma once
// ConflictWatch: two other ISDN programs take the D-channel trace away from the monitor
// while they run. Each is told by a top-level window of its own: when it appears the user is
// warned once; when it ends the monitor takes the trace again by restarting the registration.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime/ports.h"

namespace linovex {

struct ConflictingProgram {
    std::string_view program;
    std::string_view windowTitle;  // exact title of its top-level window
};

// conflictWarning: the status line's text when the program appears ("Problem: <program>!").
std::string conflictWarning(const ConflictingProgram& program);

// The programs, in the order they are checked.
inline constexpr std::array<ConflictingProgram, 2> kConflictingPrograms{{
    {"ISDNWatch", "FriTb"},
    {"Phoner", "Phoner"},
}};

// ConflictEvent: what the front end does, in the order of the events:
// Appeared: pop the frame up in front (WindowStateMachine::conflictWarning) and set the
//   status line to conflictWarning.
// Ended: set the status line to CapiStatusText, give the tray icon (when held) the tooltip
//   WindowTitle, then CapiStop and CapiStart.
struct ConflictEvent {
    enum class Kind { Appeared, Ended };
    Kind kind;
    const ConflictingProgram* program;

    bool operator==(const ConflictEvent&) const = default;
};

class ConflictWatch {
public:
    explicit ConflictWatch(ProgramWatcher& watcher) : watcher_(watcher) {}

    // check: looks for each program's window. Both start as absent, so a program already
    // running at start is warned about at the first check.
    std::vector<ConflictEvent> check();

    bool IsdnWatchAbsent() const { return absent_[0]; }
    bool PhonerAbsent() const { return absent_[1]; }

private:
    ProgramWatcher& watcher_;
    std::array<bool, kConflictingPrograms.size()> absent_{true, true};
};

}  // namespace linovex
