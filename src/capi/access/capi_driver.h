#pragma once
// The CAPI 2.0 driver: libcapi20, found in the system library folders and loaded at run
// time, so that a machine without it runs the monitor into its "not installed" message
// instead of failing to start.
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct timeval;

namespace linovex::capi {

// CapiFunctions: the driver's entry points, with libcapi20's signatures.
struct CapiFunctions {
    unsigned (*registerApplication)(unsigned maxLogicalConnection, unsigned maxBDataBlocks, unsigned maxBDataLen,
                                    unsigned* applId) = nullptr;
    unsigned (*release)(unsigned applId) = nullptr;
    unsigned (*putMessage)(unsigned applId, unsigned char* message) = nullptr;
    unsigned (*getMessage)(unsigned applId, unsigned char** message) = nullptr;
    unsigned (*waitForMessage)(unsigned applId, struct timeval* timeout) = nullptr;
    unsigned char* (*getManufacturer)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned char* (*getVersion)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned (*getProfile)(unsigned controller, unsigned char* buffer) = nullptr;
    unsigned (*isInstalled)() = nullptr;
    // Optional: the socket of an application, used only to wake a waiter that does not
    // return by itself. Null when the driver lacks it.
    int (*fileNo)(unsigned applId) = nullptr;
    // Optional: marks an application id as used (libcapi20's own table). With it a failed
    // start can make the library drop its management connection (see CapiRegistration).
    unsigned (*allocApplId)(int fd) = nullptr;
    // Optional: the remote module the library uses ("rcapi", "fritzbox", "" for the local
    // device), as read from its configuration.
    char* (*driverName)() = nullptr;
};

// CapiDriverModule: a loaded driver; unloaded when destroyed.
class CapiDriverModule {
public:
    virtual ~CapiDriverModule() = default;
    virtual const CapiFunctions& functions() const = 0;
    // keepLoaded: the module stays in memory after this object is gone (a thread may still
    // be inside it).
    virtual void keepLoaded() = 0;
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
