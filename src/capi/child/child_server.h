#pragma once
// ChildServer: the loop of the CAPI process, the one process that loads libcapi20. It makes
// every call the monitor asks for, one at a time, and watches the application's connection
// itself: a message is fetched from the library only once the whole frame has arrived and
// fits the library's buffers, and is then passed on. Whatever the server does to the library
// here, the monitor sees at most a process that ended.
#include <array>
#include <chrono>
#include <memory>

#include "capi/access/capi_driver.h"
#include "capi/access/frame_peek.h"
#include "capi/child/child_protocol.h"

namespace linovex::capi::child {

class ChildServer {
public:
    // channel: the socket to the monitor. source: where libcapi20 is found.
    ChildServer(int channel, CapiDriverSource& source);
    // run: loads the library, says Hello, then serves until the monitor closes the channel
    // (0) or sends what breaks the protocol (2).
    int run();

private:
    bool send(const Message& message);
    Reply call(const Call& request);
    Reply put(const Put& request);
    Reply watch(const Watch& request);
    bool serve(const Message& message);
    bool readChannel();
    void checkApplication();
    void fetch(std::size_t bound);
    void giveUp(LostReason reason);
    int pollTimeout() const;
    bool mayPassOn() const { return watching_ && untaken_ < kArrivalWindow; }

    int channel_;
    CapiDriverSource& source_;
    std::unique_ptr<CapiDriverModule> driver_;
    FrameReader reader_;
    // The watched application: its socket (or device) and, for a remote module, its framing.
    bool watching_ = false;
    unsigned applId_ = 0;
    int appFd_ = -1;
    const Framing* framing_ = nullptr;
    std::chrono::milliseconds stallBound_{20000};
    std::size_t partialSeen_ = 0;
    std::uint32_t untaken_ = 0;
    std::array<std::uint8_t, kMaxPutMessage + kMaxPayload> putBuffer_{};  // arrivals passed on that the monitor has not taken yet
    std::chrono::steady_clock::time_point progressAt_{};
};

// hardenChildProcess: what the CAPI process gives up before it loads the library: it dies
// with the monitor (false when the monitor is already gone), gains no privileges through
// exec, keeps no descriptor but the standard ones and channel (which must be 3), opens at
// most a few files, writes no core file and starts no process.
bool hardenChildProcess(int channel, long monitorPid);

}  // namespace linovex::capi::child
