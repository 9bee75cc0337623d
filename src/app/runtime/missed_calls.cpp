#include "app/runtime/missed_calls.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "history/history_store.h"

namespace linovex {

namespace {

// kEveryMonitor: the monitor's own file holds its calls only (and those imported into it):
// one mark for all of them, so a new HistoryMonitor name brings back no seen call.
const std::string kEveryMonitor;

}  // namespace

std::optional<MissedCount> MissedCallStore::count() {
    struct stat st {};
    // The writer makes the file with its first open: none before it, and nothing missed.
    if (::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) return MissedCount{};
    history::HistoryStore store;
    if (!store.open(path_, history::HistoryStore::Access::Read)) {
        error_ = store.error();
        return std::nullopt;
    }
    const auto newest = store.newestId();
    const auto unseen = newest ? store.unseenMissed(kEveryMonitor) : std::nullopt;
    if (!unseen) {
        error_ = store.error();
        return std::nullopt;
    }
    return MissedCount{*unseen, *newest};
}

bool MissedCallStore::markSeen(std::optional<std::int64_t> upToId) {
    history::HistoryStore store;
    if (!store.open(path_, history::HistoryStore::Access::Write)) {
        error_ = store.error();
        return false;
    }
    if (!upToId) {
        upToId = store.newestId();
        if (!upToId) {
            error_ = store.error();
            return false;
        }
    }
    if (!store.markMissedSeen(kEveryMonitor, *upToId)) {
        error_ = store.error();
        return false;
    }
    return true;
}

MissedCallsJob MissedCalls::job(bool mark) {
    MissedCallsJob j;
    j.serial = ++serial_;
    j.mark = mark;
    j.markUpTo = newest_;
    return j;
}

MissedCallsJob MissedCalls::start() {
    MissedCallsJob j = job(false);
    startSerial_ = j.serial;
    return j;
}

MissedCallsJob MissedCalls::stored(std::int64_t id) {
    newest_ = std::max(newest_.value_or(0), id);
    return job(false);
}

MissedCallsJob MissedCalls::seen() {
    count_ = 0;
    MissedCallsJob j = job(true);
    seenSerial_ = j.serial;
    return j;
}

bool MissedCalls::counted(std::uint64_t serial, const MissedCount& count) {
    if (serial < seenSerial_) return false;
    // Only the first count says up to where the list shows: a later one may already know a
    // call that has not reached this thread (nor the list) yet.
    if (serial == startSerial_ && count.newestId > 0) newest_ = std::max(newest_.value_or(0), count.newestId);
    if (count.unseen == count_) return false;
    count_ = count.unseen;
    return true;
}

}  // namespace linovex
