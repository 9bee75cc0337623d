#pragma once
// The CAPI 2.0 driver: libcapi20, found in the system library folders and loaded at run
// time, so that a machine without it runs the monitor into its "not installed" message
// instead of failing to start.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct timeval;

namespace linovex::capi {

// CapiFunctions: the driver's entry points, with libcapi20's signatures (a driver in a
// process of its own binds them to its link).
struct CapiFunctions {
    std::function<unsigned(unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen,
                           unsigned* applId)>
        registerApplication;
    std::function<unsigned(unsigned applId)> release;
    std::function<unsigned(unsigned applId, unsigned char* message)> putMessage;
    std::function<unsigned(unsigned applId, unsigned char** message)> getMessage;
    std::function<unsigned(unsigned applId, struct timeval* timeout)> waitForMessage;
    std::function<unsigned char*(unsigned controller, unsigned char* buffer)> getManufacturer;
    std::function<unsigned char*(unsigned controller, unsigned char* buffer)> getVersion;
    std::function<unsigned(unsigned controller, unsigned char* buffer)> getProfile;
    std::function<unsigned()> isInstalled;
    // Optional: the socket of an application, used only to wake a waiter that does not
    // return by itself. Empty when the driver lacks it.
    std::function<int(unsigned applId)> fileNo;
    // Optional: marks an application id as used (libcapi20's own table). With it a failed
    // start can make the library drop its management connection (see CapiRegistration).
    std::function<unsigned(int fd)> allocApplId;
    // Optional: the remote module the library uses ("rcapi", "fritzbox", "" for the local
    // device), as read from its configuration.
    std::function<char*()> driverName;
};

// CapiDriverModule: a loaded driver; unloaded when destroyed.
class CapiDriverModule {
public:
    virtual ~CapiDriverModule() = default;
    virtual const CapiFunctions& functions() const = 0;
    // keepLoaded: the module stays in memory after this object is gone (a thread may still
    // be inside it).
    virtual void keepLoaded() = 0;
    // lostConnection: why the driver cannot be used any more (its process ended, broke the
    // protocol, or reported the server's connection lost), nothing while it can.
    virtual std::optional<std::string> lostConnection() const { return std::nullopt; }
    // abandonCalls: ends every call under way at once, saying why; false when the driver
    // cannot (the library in this process: its connections are then shut down instead).
    virtual bool abandonCalls(const std::string& /*why*/) { return false; }
    // watchApplication: the driver watches the application's connection itself (in its own
    // process: whole frames only, a stall or a broken frame reported through
    // lostConnection) with these bounds; false when the caller must.
    virtual bool watchApplication(unsigned /*applId*/, std::chrono::milliseconds /*stallBound*/,
                                  std::chrono::milliseconds /*socketTimeout*/) {
        return false;
    }
};

// CapiDriverSource: finds and loads the driver (tests plug a fake driver here).
class CapiDriverSource {
public:
    virtual ~CapiDriverSource() = default;
    // FindCapiDriver: true when the driver file exists.
    virtual bool FindCapiDriver() = 0;
    // load: the loaded driver with all nine entry points, or nullptr when the file cannot
    // be loaded or an entry point is missing.
    virtual std::unique_ptr<CapiDriverModule> load() = 0;
    // whyMissing: what kept the last FindCapiDriver or load from succeeding, when the source
    // knows more than "not found" (empty: the usual words).
    virtual std::string whyMissing() const { return {}; }
};

// DriverSearch: where the driver is looked for: each folder in turn, then (when asked)
// the dynamic loader's own search path.
struct DriverSearch {
    std::vector<std::string> folders;
    std::string fileName;
    bool loaderSearchPath = true;
};

// kCapiLibraryName: libcapi20's run-time name.
inline constexpr const char* kCapiLibraryName = "libcapi20.so.3";
// kCapiLibraryVariable: names another driver file (a path or a bare name); the tests use it.
inline constexpr const char* kCapiLibraryVariable = "LINOVEX_CAPI_LIBRARY";

// defaultDriverSearch: the multiarch library folder, /usr/lib, /lib, then the loader's
// search path, for libcapi20.so.3. LINOVEX_CAPI_LIBRARY replaces this: a path is looked
// for only there, a bare name in the same places as libcapi20.
DriverSearch defaultDriverSearch();

// FindCapiDriver: the path of the first hit of the search (for a hit on the loader's search
// path, the bare file name), or nothing.
std::optional<std::string> FindCapiDriver(const DriverSearch& search);

// loadCapiDriver: dlopen of the file and lookup of the nine entry points by name;
// silences libcapi20's debug output. nullptr when the file cannot be loaded or an entry
// point is missing.
std::unique_ptr<CapiDriverModule> loadCapiDriver(const std::string& path);

// SystemCapiDriverSource: FindCapiDriver and loadCapiDriver over one search.
class SystemCapiDriverSource final : public CapiDriverSource {
public:
    explicit SystemCapiDriverSource(DriverSearch search = defaultDriverSearch());
    bool FindCapiDriver() override;
    std::unique_ptr<CapiDriverModule> load() override;

private:
    DriverSearch search_;
    std::optional<std::string> found_;
};

// ignoreBrokenPipe: SIGPIPE ignored for the whole process. libcapi20 writes to its sockets
// without MSG_NOSIGNAL, so a server that went away would otherwise kill the monitor.
void ignoreBrokenPipe();

}  // namespace linovex::capi
