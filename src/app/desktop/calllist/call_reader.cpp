#include "app/desktop/calllist/call_reader.h"

#include <QPointer>
#include <atomic>

#include "history/history_store.h"

namespace linovex::desktop {

class CallReader::Thread final : public QThread {
public:
    explicit Thread(std::string path) : path_(std::move(path)) {
        context_.moveToThread(this);
    }
    ~Thread() override {
        stopping_ = true;
        quit();
        wait();
    }
    void post(CallReader* owner, QObject* context, Work work) {
        // The guard is made and read on the owner's thread only; the reader's thread copies it.
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            &context_,
            [this, owner, guard, work = std::move(work)] {
                if (stopping_) return;
                Then then = work(store());
                if (!then) return;
                // Posted to the owner, whose end waits for this thread; dropped when the
                // context is gone by the time it would run.
                QMetaObject::invokeMethod(
                    owner,
                    [guard, then = std::move(then)] {
                        if (!guard.isNull()) then();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

protected:
    void run() override {
        exec();
        store_.reset();  // closed on the thread that used it
    }

private:
    history::HistoryStore& store() {
        if (!store_) store_ = std::make_unique<history::HistoryStore>();
        if (!store_->isOpen() && !path_.empty() && store_->open(path_, history::HistoryStore::Access::Read)) {
            // A list reads a page at a time, a search or a chart once through: a small cache
            // (1 MB instead of 2) keeps the monitor's memory down.
            store_->execute("PRAGMA cache_size = -1024");
        }
        return *store_;
    }

    std::string path_;
    QObject context_;  // lives on the thread: the works are its queued calls
    std::unique_ptr<history::HistoryStore> store_;
    std::atomic<bool> stopping_{false};
};

CallReader::CallReader(std::string historyFile, QObject* parent)
    : QObject(parent), thread_(std::make_unique<Thread>(std::move(historyFile))) {
    thread_->start();
}

CallReader::~CallReader() { thread_.reset(); }

void CallReader::run(QObject* context, Work work) { thread_->post(this, context, std::move(work)); }

}  // namespace linovex::desktop
