/*
 * Binds the engine to its default surroundings: the process-wide paths, the given clock and one
 * shared disk-backed file port.
 */
#include "dchannel/engine.h"

#include <cstdio>

#include "util/files.h"
#include "util/process_values.h"

namespace linovex {

std::uint64_t DiskFiles::fileSize(const std::string& path) { return FILE_GetSize(path.c_str()); }

void DiskFiles::removeFile(const std::string& path) { std::remove(path.c_str()); }

AppendResult DiskFiles::appendLine(const std::string& path, std::string_view bytes) {
    return appendToFile(path, bytes);
}

DiskFiles& diskFiles() {
    static DiskFiles files;
    return files;
}

// The linovex:: qualifier is needed, since a plain LogPath here would name the member itself. The
// clock is kept by address and must outlive the engine.
DChannelEngine::DChannelEngine(Clock& clock)
    : LogPath(linovex::LogPath),
      TracePath(linovex::TracePath),
      ProgramFolder(linovex::ProgramFolder),
      PhoneBookFolder(linovex::PhoneBookFolder),
      clock_(&clock),
      files_(&diskFiles()) {}

}  // namespace linovex
