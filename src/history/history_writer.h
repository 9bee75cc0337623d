#pragma once
// HistoryWriter: the store's own thread. The engine's thread only hands calls over (a bounded
// queue under a lock the writer never holds across the disk or the network); the writer opens
// the store (a file or a site's server), writes what waits, and keeps what it cannot write to
// try again later, waiting longer after each failed try. A problem is said once, and once
// more when the store takes calls again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/history_call.h"

namespace linovex::history {

struct WriterSettings {
    std::string path;                   // LINOVEX.sqlite, or a postgresql:// URL (HistoryUrl)
    std::string monitor;                // names this monitor in each row (HistoryMonitor)
    int keepDays = 0;                   // 0: every call is kept
    // callLog: LINOVEX.TXT; once the store opens, the calls of the log it lacks are added (a
    // monitor killed before it wrote a call's row). Empty: no catch-up.
    std::string callLog;
    std::size_t queueLimit = 10000;     // calls waiting; more are lost (and that is said)
    std::chrono::milliseconds retryAfter{5000};  // the first wait after a failed try, doubled after each
    std::chrono::milliseconds retryMost{60000};  // up to this
    std::chrono::milliseconds serverTimeout{10000};  // a server's limit for the connection and a statement
    // today: the local date "YYYY-MM-DD" of now; the prune counts the kept days back from it.
    std::function<std::string()> today;
    // stored: a call was added to the store (its id set); on the writer's thread.
    std::function<void(const HistoryCall&)> stored;
};

class HistoryWriter {
public:
    // say: one UTF-8 line for the user, called on the writer's thread.
    HistoryWriter(WriterSettings settings, std::function<void(const std::string&)> say);
    // Stops the thread after one last try to write what waits.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // add: hands one call to the writer; never waits on the disk. False when the queue is
    // full and the call is lost.
    bool add(HistoryCall call);
    // written: how many calls reached the store so far (tests and the end's summary).
    std::size_t written() const;
    std::size_t waiting() const;
    // failures: the tries to write that failed so far.
    std::size_t failures() const;

private:
    void run();
    bool openStore(class HistoryStore& store);
    void pruneIfDue(class HistoryStore& store);
    bool catchUp(class HistoryStore& store);
    void sayOnce(bool& said, const std::string& text);
    void tellStored(std::vector<HistoryCall>& batch, const std::vector<std::int64_t>& ids) const;
    bool toServer() const;

    WriterSettings settings_;
    std::function<void(const std::string&)> say_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<HistoryCall> queue_;
    std::size_t written_ = 0;
    std::size_t lost_ = 0;
    std::size_t failures_ = 0;
    bool lostSaid_ = false;
    bool stopping_ = false;
    std::atomic<bool> hurry_{false};  // stopping: a server's waits end soon
    std::string shown_;               // the path, or the URL without its password
    std::thread thread_;
};

// rebuildHint: what the user is told to do with a store that cannot be used.
std::string rebuildHint(const std::string& path);
// nextRetry: the wait after one more failed try: doubled, at most retryMost.
std::chrono::milliseconds nextRetry(std::chrono::milliseconds wait, const WriterSettings& settings);

}  // namespace linovex::history
