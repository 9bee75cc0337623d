/*
 * Looks for the windows of the conflicting programs and turns each appearance or end into one
 * event, by comparing with the presence kept from the check before.
 */
#include "app/runtime/conflict_watch.h"

#include "lang/builtin_texts.h"

namespace linovex {

std::string conflictWarning(const ConflictingProgram& program) {
    return fillText(texts::kConflictWarning, program.program);
}

std::vector<ConflictEvent> ConflictWatch::check() {
    std::vector<ConflictEvent> events;
    for (std::size_t i = 0; i < kConflictingPrograms.size(); ++i) {
        const ConflictingProgram& program = kConflictingPrograms[i];
        const bool present = watcher_.hasWindowTitled(program.windowTitle);
        if (present == !absent_[i]) continue;  // no change: one warning per appearance
        absent_[i] = !present;
        // The pointer leads into the constexpr table, so an event may outlive this watch.
        events.push_back({present ? ConflictEvent::Kind::Appeared : ConflictEvent::Kind::Ended, &program});
    }
    return events;
}

}  // namespace linovex
