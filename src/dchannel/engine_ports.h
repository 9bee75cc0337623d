#pragma once
// The engine's reach outside itself: the clock (util/clock.h), the clock setter and the
// files. Everything else the engine has to say goes out as events (engine_events.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "util/files.h"

namespace linovex {

// FilePort: the call log and the trace reach the disk only through this.
class FilePort {
public:
    virtual ~FilePort() = default;
    // fileSize: the file's size in bytes, 0 when it does not exist.
    virtual std::uint64_t fileSize(const std::string& path) = 0;
    // removeFile: deletes the file; a missing file is no error.
    virtual void removeFile(const std::string& path) = 0;
    // appendLine: appends bytes to the file, creating it. A line is written whole or not at all.
    virtual AppendResult appendLine(const std::string& path, std::string_view bytes) = 0;
};

// DiskFiles: the real files, opened, written and closed for every line. Only regular files
// are written (a FIFO or a device in their place never blocks the monitor); a line that does
// not fit is cut off again, so that no torn line stays in the file.
class DiskFiles : public FilePort {
public:
    std::uint64_t fileSize(const std::string& path) override;
    void removeFile(const std::string& path) override;
    AppendResult appendLine(const std::string& path, std::string_view bytes) override;
};

// diskFiles: a shared DiskFiles (it keeps no state).
DiskFiles& diskFiles();

}  // namespace linovex
