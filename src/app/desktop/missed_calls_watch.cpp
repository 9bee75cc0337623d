#include "app/desktop/missed_calls_watch.h"

#include <QMetaObject>
#include <utility>

namespace linovex::desktop {

MissedCallsWatch::MissedCallsWatch(std::string historyFile, std::function<void(const std::string&)> say, QObject* parent)
    : QObject(parent), store_(std::make_shared<MissedCallStore>(std::move(historyFile))), say_(std::move(say)) {
    thread_.setMaxThreadCount(1);
    thread_.setExpiryTimeout(-1);
}

MissedCallsWatch::~MissedCallsWatch() { thread_.waitForDone(); }

void MissedCallsWatch::start() { run(calls_.start()); }

void MissedCallsWatch::callStored(std::int64_t id) { run(calls_.stored(id)); }

void MissedCallsWatch::seen() {
    const std::int64_t before = calls_.count();
    run(calls_.seen());
    if (before != 0) emit countChanged(0);
}

void MissedCallsWatch::run(const MissedCallsJob& job) {
    thread_.start([this, store = store_, job] {
        std::string error;
        if (job.mark && !store->markSeen(job.markUpTo)) error = "the missed calls cannot be marked seen: " + store->error();
        std::optional<MissedCount> count = store->count();
        if (!count && error.empty()) error = "the missed calls cannot be counted: " + store->error();
        // The watch outlives its jobs (its end waits for them): the answer reaches it queued.
        QMetaObject::invokeMethod(
            this, [this, serial = job.serial, count, error] { answered(serial, count, error); }, Qt::QueuedConnection);
    });
}

void MissedCallsWatch::answered(std::uint64_t serial, const std::optional<MissedCount>& count, const std::string& error) {
    if (!error.empty() && !failing_ && say_) say_(error);
    failing_ = !error.empty();
    // The first answer is told even when it is none: the tray's count is known from then on.
    const bool first = !told_ && count.has_value();
    if (count && (calls_.counted(serial, *count) || first)) {
        told_ = true;
        emit countChanged(calls_.count());
    }
}

}  // namespace linovex::desktop
