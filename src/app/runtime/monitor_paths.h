#pragma once
// MonitorPaths: where one monitor finds its files, fixed at start-up and handed to whatever
// needs them (never process-wide). Folders end in '/' or are empty (the current folder).
#include <string>

namespace linovex {

struct MonitorPaths {
    std::string programFolder;               // language files, LCR.INI
    std::string logPath = "LINOVEX.TXT";     // the call log
    std::string tracePath = "TRACE.TXT";     // the D-channel trace
    std::string helpFolder;                  // the handbook (profile key ZelHelp)
    std::string phoneBookFolder;             // until the phone-book switch names another
    std::string webFolder;                   // the web view's page (index.html, ...); "" when not found

    // logFolder: the call log's folder ("" for the current one), the instance lock's key.
    std::string logFolder() const { return logPath.substr(0, logPath.rfind('/') + 1); }
};

}  // namespace linovex
