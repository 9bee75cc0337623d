#pragma once
#include <string>

namespace linovex {

// What InstanceLock::take found.
enum class InstanceLockResult {
    Taken,          // this process now holds the lock
    HeldElsewhere,  // another monitor writes the call log in that folder
    Unavailable,    // no runtime folder, or its lock file cannot be used: nothing is locked
};

// InstanceLock: the per-user lock that keeps a second monitor from appending to the call log
// of a running one. One file, linovex.lock in the runtime folder, carries one lock per log
// folder: an open-file-description write lock on the byte whose offset is a hash of the
// folder's real path. Monitors of different folders thus run side by side, and the lock goes
// with the process however it ends. Released when the object is destroyed.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // take: takes the lock of logFolder in runtimeFolder/linovex.lock; runtimeFolder empty:
    // $XDG_RUNTIME_DIR (Unavailable when that is unset or not absolute). Never waits.
    InstanceLockResult take(const std::string& logFolder, const std::string& runtimeFolder = "");

private:
    int fd_ = -1;
};

}  // namespace linovex
