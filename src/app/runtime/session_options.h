#pragma once
// SessionOptions: what a command line (or its caller) asks of one monitor session, under
// either front end. Unset values fall back to the profile.
#include <chrono>
#include <optional>
#include <string>

#include "app/runtime/monitor_paths.h"
#include "capi/access/capi_registration.h"
#include "events/event_format.h"

namespace linovex {

struct SessionOptions {
    capi::RegistrationTiming timing{};
    std::optional<bool> log;    // --log: the call log on for this run, whatever the profile says
    std::optional<bool> trace;  // --trace
    bool noClock = false;       // --no-clock: never set the machine's clock from the line
    // A failed restart of a running monitor is tried again after this, doubling up to the limit.
    std::chrono::milliseconds retryFirst{5000};
    std::chrono::milliseconds retryLimit{60000};
    std::optional<std::string> capturePath;       // --capture FILE (else profile key CaptureFile)
    std::optional<std::string> eventServer;       // --event-server ADDR:PORT (else profile key EventServer)
    EventFormat eventFormat = EventFormat::Line;  // --event-format json
    std::optional<std::string> mqtt;              // --mqtt HOST[:PORT] (else profile key MqttHost)
    std::optional<std::string> web;               // --web ADDR:PORT (else profile key Web)
    MonitorPaths paths;                           // the files, as the start-up found them
};

}  // namespace linovex
