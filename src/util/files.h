#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "util/export.h"

namespace linovex {

// resolveNoCase: path itself when it exists; otherwise the entry of its folder whose name
// matches the last part without regard to case; otherwise path unchanged.
std::string resolveNoCase(const std::string& path);

// Every file the monitor reads or writes (profile and settings files, language files, the
// phone book, the call log, the trace) is opened through openRegularFile: a FIFO, a device or
// a socket put in a file's place must neither block the monitor nor feed it endless bytes.

// kMaxFileBytes: the most any whole-file read takes in.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024 * 1024;
// openRegularFile: opens path with flags (O_RDONLY, O_RDWR, O_WRONLY | O_APPEND | O_CREAT, ...;
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added, so the open itself never waits) and returns
// the descriptor, switched back to blocking, when fstat on it shows a regular file; mode is
// used when the file is created. -1 otherwise, errno set: EINVAL when the path names a FIFO,
// device, socket or folder, else the open's error. The caller closes the descriptor.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0644);
// readOpenFile: reads fd from its position to the file's size at the call (fstat), at most
// limit bytes, into out (replacing it). A file that grows meanwhile is not followed. False on
// a read error; out then holds what was read before it.
bool readOpenFile(int fd, std::string& out, std::size_t limit = kMaxFileBytes);
// writeAll: writes all of data to fd, going on after short writes and interruptions. False
// on an error or when nothing more can be written (a full disk), errno set; the bytes before
// that point may already be in the file.
bool writeAll(int fd, std::string_view data);
// readWholeFile: the regular file's bytes, at most limit, into out; false when it cannot be
// opened (missing, not a regular file) or read.
bool readWholeFile(const std::string& path, std::string& out, std::size_t limit = kMaxFileBytes);
// replaceFileAtomically: writes content to a temporary file beside path and renames it over
// path, so a failure never leaves a half-written file. False on an I/O error.
bool replaceFileAtomically(const std::string& path, const std::string& content);
// What became of data to be appended to a file.
enum class AppendResult {
    Written,    // all of it is in the file
    NotOpened,  // the file could not be opened (or is no regular file): nothing was written
    Failed,     // the file was opened but the data did not fit (a full disk): nothing of it stays
};

// appendToFile: opens, appends data and closes (the call log and the trace keep no handle
// open). The data goes in whole or not at all: what a short write left is cut off again.
// False when the file cannot be opened (or is no regular file) or the write fails.
AppendResult appendToFile(const std::string& path, std::string_view data);
// whyNotAppendable: "" when data can be appended to path (an existing regular file that may
// be written, or a new one in a folder that may be written), else why not, as the system
// says it ("Permission denied", "No such file or directory", "not a regular file"). Nothing
// is created.
std::string whyNotAppendable(const std::string& path);
// xdgBaseFolder: the XDG base folder named by variable (an absolute path), else
// $HOME/homeRelative, else "" when neither is set.
std::string xdgBaseFolder(const char* variable, const char* homeRelative);
// joinPath: folder and name with one '/' between them (none added when folder is empty).
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace linovex

// FILE_Exist: true when an ordinary file matches path (joined with name when name is given
// and not empty). The last part may hold the wildcards * and ? and is matched without regard
// to case; "*.*" also matches names without a point; folders never count. Every other
// character, '[' included, stands for itself.
LINOVEX_API bool FILE_Exist(const char* path, const char* name);
// FILE_GetSize: the file's size in bytes (low 32 bits); 0 when there is no such ordinary file.
LINOVEX_API std::uint32_t FILE_GetSize(const char* path);
// FILE_fopen: opens path by the mode letters ("+" read and write without create or truncate,
// "r" read, "a" append with create, else write with create and truncate; "t" text, binary
// otherwise) and returns a stream attached with the caller's mode ("a+" appends), or nullptr;
// only a regular file is opened. The sharing rules are kept with advisory locks taken without
// waiting, so an open that the rules refuse fails at once: opens that deny others everything
// ("w", or "+"/"r" when exclusive) take the whole-file flock exclusively, all others share
// it; besides, "a" (others may read but not write) holds an exclusive and "+" a shared OFD
// lock on one byte far beyond any data, so that "a" keeps out other writers but not readers.
LINOVEX_API std::FILE* FILE_fopen(const char* path, const char* mode, bool exclusive);
