#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dchannel/frames_file.h"

namespace linovex::linesim {

// What a directive line ("@<time> <controller> <ACTION> [arguments]") asks for.
enum class DirectiveKind {
    Indication,      // IND <NAME>_IND <address> [data handle]: deliver a CAPI indication, expect its answer
    RefuseRegister,  // REFUSE_REGISTER [info]: answer the next REGISTER with that Info (default 0x1001)
    Close,           // CLOSE: close the application's connection (after what is already queued)
    Silence,         // SILENCE <seconds>: drop this controller's frames for that long
    RefuseTrace,     // REFUSE_TRACE: ignore the next trace-on request of this controller
    End,             // END: the scenario lasts until here (matters for --loop and the next file)
};

struct Directive {
    DirectiveKind kind = DirectiveKind::End;
    std::uint8_t command = 0;        // Indication
    std::uint32_t address = 0;       // Indication
    std::uint16_t dataHandle = 0;    // Indication of DATA_B3
    std::uint16_t info = 0;          // RefuseRegister
    std::uint32_t durationMs = 0;    // Silence
};

// One line of a scenario: a D-channel frame or a timed directive of one controller.
struct ScenarioEvent {
    std::uint32_t timeMs = 0;  // after the controller's trace was switched on
    std::uint32_t controller = 0;
    bool isFrame = false;
    FrameRecord frame;
    Directive directive;
};

// A directive written with the time "start": in force from the moment the server starts.
struct StartupDirective {
    std::uint32_t controller = 0;
    Directive directive;
};

inline constexpr std::uint16_t kDefaultRegisterRefusal = 0x1001;
inline constexpr std::uint32_t kMaxScenarioController = 127;
// The pause that follows a file's last line before the next file (or the next loop) begins,
// unless an END directive says otherwise.
inline constexpr std::uint32_t kScenarioTailMs = 1000;

struct Scenario {
    std::vector<ScenarioEvent> events;  // ordered by time
    std::vector<StartupDirective> atStart;
    std::uint32_t lengthMs = 0;         // where a loop starts again
    // eventsOf: the events of one controller, in time order.
    std::vector<const ScenarioEvent*> eventsOf(std::uint32_t controller) const;
};

// parseDirective: reads the text behind '@'. startup is set for the time "start". On
// failure error holds the reason.
bool parseDirective(const std::string& text, ScenarioEvent& event, bool& startup, std::string& error);

// loadScenarios: reads the files in order (a folder stands for its *.frames files sorted by
// name), one after the other on one timeline. Every malformed line is added to errors as
// "file:line: reason"; returns false when there was any error.
bool loadScenarios(const std::vector<std::string>& paths, Scenario& scenario, std::vector<std::string>& errors);

}  // namespace linovex::linesim
