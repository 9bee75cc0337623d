/*
 * Compares each program's window with its remembered presence and reports only the changes, so
 * repeated checks stay quiet.
 */
#include "app/runtime/conflict_watch.h"

namespace linovex {

std::vector<ConflictEvent> ConflictWatch::check() {
    std::vector<ConflictEvent> events;
    for (std::size_t i = 0; i < kConflictingPrograms.size(); ++i) {
        const ConflictingProgram& program = kConflictingPrograms[i];
        const bool present = watcher_.hasWindowTitled(program.windowTitle);
        if (present == !absent_[i]) continue;  // no change: one warning per appearance
        absent_[i] = !present;
        // The pointer stays valid after the return, since the program table is a constant with
        // static lifetime.
        events.push_back({present ? ConflictEvent::Kind::Appeared : ConflictEvent::Kind::Ended, &program});
    }
    return events;
}

}  // namespace linovex
