#include "dchannel/engine.h"

#include <cstdio>

#include "util/files.h"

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

DChannelEngine::DChannelEngine(Clock& clock)
    : clock_(&clock),
      files_(&diskFiles()) {}

}  // namespace linovex
