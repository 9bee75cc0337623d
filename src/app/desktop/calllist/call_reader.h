#pragma once
// CallReader: a read-only connection to the history file on a thread of its own, so that no
// query of a large history holds up the window. Work runs there in turn, each with the open
// store; what it returns runs afterwards on the reader owner's thread. The file is opened at
// the first work (and again while it cannot be: it may not exist before the first call).
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <string>

namespace linovex::history {
class HistoryStore;
}

namespace linovex::desktop {

class CallReader final : public QObject {
    Q_OBJECT
public:
    // Then: what runs on the owner's thread after a work.
    using Then = std::function<void()>;
    // Work: runs on the reader's thread with the store (open, or closed with its error set).
    using Work = std::function<Then(history::HistoryStore& store)>;

    explicit CallReader(std::string historyFile, QObject* parent = nullptr);
    // Waits for the work under way; what is still queued is dropped.
    ~CallReader() override;

    // run: the work in turn after those asked before; what it returns runs on this object's
    // thread unless context is gone by then.
    void run(QObject* context, Work work);

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace linovex::desktop
