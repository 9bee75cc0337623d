#pragma once
// The missed calls not yet seen, as the tray counts them, kept in the monitor's own history
// file: counted at the start and after each stored call, none once the user saw the call list
// (a mark in the store, so a restart does not bring them back). MissedCallStore touches the
// file and may wait on it: it runs on a thread of its own. MissedCalls is the bookkeeping of
// the window's thread: which answer of the store is still current, and up to which call the
// list has shown.
#include <cstdint>
#include <optional>
#include <string>

namespace linovex {

// MissedCount: what the store says.
struct MissedCount {
    std::int64_t unseen = 0;    // missed calls not yet seen
    std::int64_t newestId = 0;  // the newest call's row number (0: none)
    bool operator==(const MissedCount&) const = default;
};

// MissedCallStore: the seen marks of one history file (every monitor's calls in it, one mark).
// Each call opens the file afresh (a few milliseconds, once per call that ends), so a file the
// writer made or migrated meanwhile is read as it is now.
class MissedCallStore {
public:
    explicit MissedCallStore(std::string historyFile) : path_(std::move(historyFile)) {}

    // count: the missed calls not yet seen and the newest row number; {0, 0} while the file is
    // not there yet; nothing on a failure (error() says it).
    std::optional<MissedCount> count();
    // markSeen: every missed call up to row upToId (nothing: up to the newest call of the file)
    // counts as seen from now on; false on a failure (error()).
    bool markSeen(std::optional<std::int64_t> upToId);
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

// MissedCallsJob: what the store's thread is to do for one request: the mark first when asked,
// then the count, answered with the serial.
struct MissedCallsJob {
    std::uint64_t serial = 0;
    bool mark = false;
    std::optional<std::int64_t> markUpTo;  // nothing: the file's newest call
};

class MissedCalls {
public:
    // start: the first count.
    MissedCallsJob start();
    // stored: a call reached the store (its row number): counted afresh.
    MissedCallsJob stored(std::int64_t id);
    // seen: the call list was shown: none are left at once, and the store is marked up to the
    // newest call this thread knows of (the one the list shows last); before the first count
    // and any stored call, up to the file's newest.
    MissedCallsJob seen();
    // counted: the store's answer to the job with serial; true when count() changed. An
    // answer to a job from before the last seen() is dropped: it was counted before the mark.
    bool counted(std::uint64_t serial, const MissedCount& count);
    std::int64_t count() const { return count_; }

private:
    MissedCallsJob job(bool mark);

    std::uint64_t serial_ = 0;
    std::uint64_t startSerial_ = 0;
    std::uint64_t seenSerial_ = 0;
    std::int64_t count_ = 0;
    std::optional<std::int64_t> newest_;
};

}  // namespace linovex
