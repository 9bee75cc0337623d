#pragma once
// MissedCallsWatch: the missed calls not yet seen for the tray, kept on the window's thread
// (MissedCalls) from the monitor's history file, which is read and marked on a thread of its
// own: nothing on the window's thread waits for the file.
#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/runtime/missed_calls.h"

namespace linovex::desktop {

class MissedCallsWatch final : public QObject {
    Q_OBJECT
public:
    // historyFile: the monitor's own history file; say: a failure to read or mark it (once
    // until it works again), UTF-8.
    MissedCallsWatch(std::string historyFile, std::function<void(const std::string&)> say, QObject* parent = nullptr);
    // Waits for the job under way.
    ~MissedCallsWatch() override;

    // start: the first count.
    void start();
    // callStored: a call reached the history file (its row number).
    void callStored(std::int64_t id);
    // seen: the call list was shown to the user.
    void seen();
    std::int64_t count() const { return calls_.count(); }

signals:
    // countChanged: the tray's count is now missed (also the first count, when it is 0).
    void countChanged(qint64 missed);

private:
    void run(const MissedCallsJob& job);
    void answered(std::uint64_t serial, const std::optional<MissedCount>& count, const std::string& error);

    std::shared_ptr<MissedCallStore> store_;
    std::function<void(const std::string&)> say_;
    MissedCalls calls_;
    bool failing_ = false;
    bool told_ = false;  // a count was told
    QThreadPool thread_;  // one thread: the jobs in their order
};

}  // namespace linovex::desktop
