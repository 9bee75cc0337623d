#pragma once
#include <string>

#include "util/version.h"

namespace linovex {

// Values fixed at start-up and read everywhere afterwards (user-interface thread only).
// Folders end in '/' or are empty (the current folder).
inline std::string WindowTitle = kWindowTitleText;
inline std::string ProgramFolder;
inline std::string LogPath = "LINOVEX.TXT";
inline std::string TracePath = "TRACE.TXT";
inline std::string HelpFolder;
inline std::string PhoneBookFolder;

}  // namespace linovex
