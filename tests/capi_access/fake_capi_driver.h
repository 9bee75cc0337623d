#pragma once
// FakeCapiDriver: a CAPI driver in memory, reached through the same table of entry points
// as libcapi20. Its functions are plain C functions, so one fake is active at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capi/access/capi_driver.h"
#include "capi_test_support.h"

namespace linovex::testing {

class FakeCapiDriver {
public:
    FakeCapiDriver();
    ~FakeCapiDriver();

    // What the driver reports.
    unsigned installedResult = 0;
    bool versionFails = false;
    std::uint32_t version[4] = {2, 0, 3, 0x11};
    std::string manufacturer = "AVM Berlin";
    std::uint16_t controllers = 1;
    unsigned registerResult = 0;
    unsigned applId = 7;
    // Answer every manufacturer request with a MANUFACTURER_CONF.
    bool confirmRequests = true;
    // Let the trace-off requests go unanswered.
    bool refuseTraceOff = false;
    // A wait that ignores its time-out (a driver stuck in its wait). It returns when the
    // socket is shut down (unless shutdownWakes is false) or the application released.
    bool waitIgnoresTimeout = false;
    bool shutdownWakes = true;

    // queue: delivers a message (an indication or confirmation) to the application.
    void queue(const Bytes& message);
    // closeConnection: from now on the wait reports "ready" at once and the fetch finds
    // nothing, as libcapi20 does after the server closed the connection.
    void closeConnection();

    // What the monitor did.
    std::vector<std::string> calls() const;
    std::vector<Bytes> puts() const;
    int fetches() const;
    int releases() const;
    bool shutDown() const;
    int waitsReturned() const;
    int waitsEntered() const;

    capi::CapiFunctions functions() const;

    // Entry points (static, acting on the active fake).
    static unsigned isInstalled();
    static unsigned char* getVersion(unsigned, unsigned char* buffer);
    static unsigned char* getManufacturer(unsigned, unsigned char* buffer);
    static unsigned getProfile(unsigned, unsigned char* buffer);
    static unsigned registerApplication(unsigned, unsigned, unsigned, unsigned* id);
    static unsigned release(unsigned);
    static unsigned putMessage(unsigned, unsigned char* message);
    static unsigned getMessage(unsigned, unsigned char** message);
    static unsigned waitForMessage(unsigned, struct timeval* timeout);
    static int fileNo(unsigned);

private:
    void record(const std::string& call);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Bytes> incoming_;
    Bytes current_;
    std::vector<std::string> calls_;
    std::vector<Bytes> puts_;
    int fetches_ = 0;
    int releases_ = 0;
    bool closed_ = false;
    bool shutDown_ = false;
    int waitsReturned_ = 0;
    int waitsEntered_ = 0;
    std::uint16_t nextConfirmationNumber_ = 1;
};

// FakeDriverSource: finds and loads the fake; counts loads and unloads.
class FakeDriverSource : public capi::CapiDriverSource {
public:
    explicit FakeDriverSource(FakeCapiDriver& driver) : driver_(driver) {}
    bool found = true;
    bool loadable = true;
    int loads = 0;
    std::shared_ptr<int> unloads = std::make_shared<int>(0);
    std::shared_ptr<int> keptLoaded = std::make_shared<int>(0);

    bool FindCapiDriver() override { return found; }
    std::unique_ptr<capi::CapiDriverModule> load() override;

private:
    FakeCapiDriver& driver_;
};

}  // namespace linovex::testing
