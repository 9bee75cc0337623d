/*
 * Moves calls from a queue in memory into the store, in rounds on one thread. A round copies a
 * batch under the lock, releases it, opens the store if need be, prunes when the date has changed,
 * inserts the batch and then fills gaps from the call log; back under the lock it erases what was
 * inserted. A failed round closes the store, leaves calls not inserted in the queue and lengthens
 * the wait. mutex_ guards the queue, the counters and stopping_; the store itself is local to
 * run(), so it needs no lock.
 */
#include "history/history_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "history/call_log_file.h"
#include "history/history_store.h"
#include "history/local_dates.h"
#include "history/pg_db.h"

namespace linovex::history {

namespace {
constexpr std::size_t kBatch = 256;  // calls per transaction
}

std::string rebuildHint(const std::string& path) {
    if (isServerUrl(path)) return "the call log and the monitor's own history go on as before";
    return "the call log goes on as before; to make the history anew from it: linovex-report --rebuild --db " + path;
}

std::chrono::milliseconds nextRetry(std::chrono::milliseconds wait, const WriterSettings& settings) {
    // With 5 s and 60 s the waits run 5, 10, 20, 40, 60, 60; retryAfter wins should retryMost be
    // smaller.
    return std::max(settings.retryAfter, std::min(wait * 2, settings.retryMost));
}

HistoryWriter::HistoryWriter(WriterSettings settings, std::function<void(const std::string&)> say)
    : settings_(std::move(settings)), say_(std::move(say)), shown_(maskedUrl(settings_.path)) {
    if (!settings_.today) settings_.today = [] { return todayLocal(); };
    // Started last: run() reads settings_, say_ and shown_ without the lock, so they must be
    // complete by now.
    thread_ = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so that the writer cannot miss it between testing its wait condition
        // and falling asleep.
        stopping_ = true;
    }
    hurry_ = true;
    wake_.notify_all();
    thread_.join();
}

bool HistoryWriter::add(HistoryCall call) {
    {
        const std::lock_guard lock(mutex_);
        // Calls of the batch being written still count here, as they leave the queue only once
        // stored.
        if (queue_.size() >= settings_.queueLimit) {
            ++lost_;
            return false;
        }
        queue_.push_back(std::move(call));
    }
    wake_.notify_one();
    return true;
}

std::size_t HistoryWriter::written() const {
    const std::lock_guard lock(mutex_);
    return written_;
}

std::size_t HistoryWriter::failures() const {
    const std::lock_guard lock(mutex_);
    return failures_;
}

std::size_t HistoryWriter::waiting() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

void HistoryWriter::sayOnce(bool& said, const std::string& text) {
    if (said) return;
    said = true;
    if (say_) say_(text);
}

bool HistoryWriter::toServer() const { return isServerUrl(settings_.path); }

bool HistoryWriter::openStore(HistoryStore& store) {
    if (store.isOpen()) return true;
    StoreOptions options;
    options.monitor = settings_.monitor;
    options.serverTimeout = settings_.serverTimeout;
    options.hurry = &hurry_;
    return store.open(settings_.path, HistoryStore::Access::Write, options);
}

void HistoryWriter::pruneIfDue(HistoryStore& store) {
    if (settings_.keepDays <= 0) return;
    // On a site's server each monitor keeps its own days; the others' calls are theirs.
    const auto monitor = toServer() ? std::optional<std::string>(settings_.monitor) : std::nullopt;
    static_cast<void>(store.deleteBefore(daysBefore(settings_.today(), settings_.keepDays) + "T00:00:00", monitor));
}

bool HistoryWriter::catchUp(HistoryStore& store) {
    std::vector<HistoryCall> calls;
    ImportCounts counts;
    std::string error;
    // A log that cannot be read (none yet) has nothing to catch up with.
    if (!readCallLog(settings_.callLog, calls, counts, error)) return true;
    // Set before the insert, because a call is recognised as already there per monitor.
    for (HistoryCall& call : calls) call.monitor = settings_.monitor;
    std::size_t added = 0;
    std::size_t already = 0;
    if (!store.insertAll(calls, added, already)) return false;
    if (added > 0 && say_) {
        say_("the history " + shown_ + " took " + std::to_string(added) + " calls from the call log it lacked");
    }
    return true;
}

void HistoryWriter::tellStored(std::vector<HistoryCall>& batch, const std::vector<std::int64_t>& ids) const {
    // Runs without the lock, so the callback may call add() without a deadlock.
    for (std::size_t i = 0; i < batch.size() && i < ids.size(); ++i) {
        if (ids[i] == 0) continue;  // already there
        batch[i].id = ids[i];
        settings_.stored(batch[i]);
    }
}

void HistoryWriter::run() {
    HistoryStore store;
    bool failingSaid = false;
    std::string prunedOn;  // the local date of the last prune: at start, then once a day
    bool caughtUp = settings_.callLog.empty();
    auto retry = settings_.retryAfter;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Read once per round: a stop that comes during the round still gets one full round after
        // it.
        const bool stop = stopping_;
        std::vector<HistoryCall> batch;
        for (std::size_t i = 0; i < queue_.size() && i < kBatch; ++i) {
            // Copied, not moved, so a failed insert leaves the queue whole.
            batch.push_back(queue_[i]);
            if (batch.back().monitor.empty()) batch.back().monitor = settings_.monitor;
        }
        std::size_t lost = std::exchange(lost_, 0);
        lock.unlock();

        if (lost > 0 && !lostSaid_) {
            lostSaid_ = true;
            if (say_) say_("the history " + shown_ + " has more calls waiting than it keeps; further calls are lost");
        }
        bool ok = openStore(store);
        if (ok && settings_.keepDays > 0 && prunedOn != settings_.today()) {
            pruneIfDue(store);
            prunedOn = settings_.today();
        }
        std::size_t added = 0;
        if (ok && !batch.empty()) {
            std::size_t already = 0;
            std::vector<std::int64_t> ids;
            ok = store.insertAll(batch, added, already, settings_.stored ? &ids : nullptr);
            // Calls already there count as written too: 7 added and 3 known make 10.
            added += already;
            if (ok && settings_.stored) tellStored(batch, ids);
        }
        // Kept apart from ok: when only the catch-up fails, the batch is in the store and must
        // still leave the queue.
        const bool batchWritten = ok;
        // After the calls that wait: their rows, richer than the log's lines, come first.
        if (ok && !caughtUp) ok = caughtUp = catchUp(store);
        if (!ok) {
            sayOnce(failingSaid, "the history " + shown_ + " cannot be written (" + store.error() +
                                     "); keeping its calls and trying again. " + rebuildHint(settings_.path));
            // Opened anew at the next try: a damaged or replaced file, a server back, is seen
            // again; and the call log is looked at again for what a full queue lost meanwhile.
            store.close();
            caughtUp = settings_.callLog.empty();
        } else {
            retry = settings_.retryAfter;
            if (failingSaid) {
                failingSaid = false;
                lostSaid_ = false;
                if (say_) say_("the history " + shown_ + " takes calls again");
            }
        }

        lock.lock();
        if (!ok) ++failures_;
        if (batchWritten) {
            // The front still holds exactly this batch, since add() only appends and nothing else
            // erases.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
            written_ += added;
        }
        // A stop drains the queue while writes succeed (600 calls take rounds of 256, 256 and 88)
        // but gives up at the first failure.
        if (stop && (queue_.empty() || !ok)) return;
        if (ok && !queue_.empty()) continue;
        // The hourly wake lets the prune notice a new date even when no calls come.
        const auto wait = ok ? std::chrono::milliseconds(std::chrono::hours(1)) : retry;
        if (!ok) retry = nextRetry(retry, settings_);
        // After a failure new calls do not end the wait, only a stop does; otherwise each call
        // would trigger another try at once.
        wake_.wait_for(lock, wait, [&] { return stopping_ || (ok && !queue_.empty()); });
    }
}

}  // namespace linovex::history
