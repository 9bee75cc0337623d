#pragma once
// MainLoop: the owner's event loop of the tests. The waiting thread's notification counts
// as a posted event; pumping serves it on the test's thread, as the monitor's loop does.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "capi/access/capi_registration.h"

namespace linovex::testing {

class MainLoop {
public:
    std::function<void()> notifier() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++posted_;
            }
            changed_.notify_all();
        };
    }
    // pumpUntil: serves posted events until done() holds or limit has passed; false then.
    template <typename Done>
    bool pumpUntil(capi::CapiRegistration& registration, Done done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (waitForPosted(std::chrono::milliseconds(10))) registration.serveHandOver();
        }
        return true;
    }
    // waitForPosted: true when an event was posted within limit (and takes it).
    bool waitForPosted(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return posted_ > taken_; })) return false;
        ++taken_;
        return true;
    }
    int posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int posted_ = 0;
    int taken_ = 0;
};

}  // namespace linovex::testing
