#pragma once
// ManagementCall: runs one management call of libcapi20 (installed, version, manufacturer,
// profile, register) on a helper thread while the owner's thread waits with a deadline.
// The remote modules wait for their server's answer without any time-out; when the
// deadline passes (or the owner is asked to stop) the connections that may hold the call
// are shut down, which makes it return with a failure. A call that does not return even
// then (a host name lookup) is left behind, and the library must not be used again.
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

#include "capi/access/remote_config.h"

namespace linovex::capi {

// CallSlot: what a call reads and writes. It lives as long as the helper thread, so a call
// left behind never writes into memory that is gone.
struct CallSlot {
    std::array<unsigned char, 128> buffer{};
    unsigned result = 0;
    unsigned applId = 0;
    bool returnedNull = false;
    int error = 0;  // errno right after the call
};

class ManagementCall {
public:
    enum class Outcome {
        Done,      // the call returned in time
        TimedOut,  // no answer before the deadline: the connections were shut down
        Stopped,   // the owner was asked to stop
        Stuck,     // the call did not return even after the shut-down: it was left behind
    };

    // stopRequested: polled while waiting (may be empty). abandon: ends the call at once when
    // the deadline passes or the stop comes (a driver in a process of its own is ended);
    // when it is empty or returns false, the connections that may hold it are shut down.
    ManagementCall(const CapiConfig& config, std::chrono::steady_clock::time_point deadline,
                   std::function<bool()> stopRequested, std::chrono::milliseconds releaseBound,
                   std::function<bool()> abandon = {});

    // run: call(slot) on the helper thread. The slot is valid until the next run.
    Outcome run(const std::function<void(CallSlot&)>& call);
    const CallSlot& slot() const { return *slot_; }

private:
    const CapiConfig& config_;
    std::chrono::steady_clock::time_point deadline_;
    std::function<bool()> stopRequested_;
    std::chrono::milliseconds releaseBound_;
    std::function<bool()> abandon_;
    std::shared_ptr<CallSlot> slot_;
};

// shutDownServerConnections: shuts down every TCP connection of this process to the
// configured server's port, and every connection still being set up that is not in
// `before` (descriptors open before the call). Returns how many were shut down.
int shutDownServerConnections(const CapiConfig& config, const std::vector<int>& before);
// openSocketDescriptors: the socket descriptors of this process now.
std::vector<int> openSocketDescriptors();

}  // namespace linovex::capi
