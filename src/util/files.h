#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "util/export.h"

namespace linovex {

// resolveNoCase: path itself when it exists; otherwise the entry of its folder whose name
// matches the last part without regard to case; otherwise path unchanged.
std::string resolveNoCase(const std::string& path);
// readWholeFile: reads up to 64 MiB of the file into out; false when it cannot be opened.
bool readWholeFile(const std::string& path, std::string& out);
// replaceFileAtomically: writes content to a temporary file beside path and renames it over
// path, so a failure never leaves a half-written file. False on an I/O error.
bool replaceFileAtomically(const std::string& path, const std::string& content);
// appendToFile: opens, appends data and closes (the call log and the trace keep no handle open).
bool appendToFile(const std::string& path, std::string_view data);
// xdgBaseFolder: the XDG base folder named by variable (an absolute path), else
// $HOME/homeRelative, else "" when neither is set.
std::string xdgBaseFolder(const char* variable, const char* homeRelative);
// joinPath: folder and name with one '/' between them (none added when folder is empty).
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace linovex

// FILE_Exist: true when an ordinary file matches path (joined with name when name is given
// and not empty). The last part may hold the wildcards * ? [...] and is matched without
// regard to case; folders never count.
LINOVEX_API bool FILE_Exist(const char* path, const char* name);
// FILE_GetSize: the file's size in bytes (low 32 bits); 0 when there is no such ordinary file.
LINOVEX_API std::uint32_t FILE_GetSize(const char* path);
// FILE_fopen: opens path by the mode letters ("+" read and write without create or truncate,
// "r" read, "a" append with create, else write with create and truncate; "t" text, binary
// otherwise) and returns a stream, or nullptr. Sharing is realised with advisory flock:
// a mode that denies other writers takes an exclusive lock without waiting and fails when
// another holder has one.
LINOVEX_API std::FILE* FILE_fopen(const char* path, const char* mode, bool exclusive);
