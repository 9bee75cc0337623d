/*
 * Finds the CAPI library, opens it at run time and resolves its functions by name.
 * defaultDriverSearch says where to look, SystemCapiDriverSource::FindCapiDriver keeps the path it
 * found, and load opens that path, so the find has to come first. The result is a DlCapiDriver,
 * which owns the library handle along with the table of function pointers; those pointers hold
 * only while the library stays loaded.
 */
#include "capi/access/capi_driver.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

#include "util/files.h"

namespace linovex::capi {
namespace {

// The multiarch folder of this build's architecture.
#if defined(__x86_64__)
constexpr const char* kMultiarchFolder = "/usr/lib/x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char* kMultiarchFolder = "/usr/lib/aarch64-linux-gnu";
#elif defined(__i386__)
constexpr const char* kMultiarchFolder = "/usr/lib/i386-linux-gnu";
#elif defined(__arm__)
constexpr const char* kMultiarchFolder = "/usr/lib/arm-linux-gnueabihf";
#else
constexpr const char* kMultiarchFolder = "/usr/lib";
#endif

// The entry points in the order they are looked up.
constexpr std::array<const char*, 9> kEntryPoints{
    "capi20_register",         "capi20_release",     "capi20_put_message",
    "capi20_get_message",      "capi20_waitformessage", "capi20_get_manufacturer",
    "capi20_get_version",      "capi20_get_profile", "capi20_isinstalled",
};
// The names from here on are optional: a library without them is still accepted, and the matching
// step is left out.
constexpr const char* kFileNoEntry = "capi20_fileno";
constexpr const char* kAllocApplIdEntry = "capi_alloc_applid";
constexpr const char* kDriverNameEntry = "capi20ext_get_driver";
constexpr const char* kSetTraceLevelEntry = "capi20ext_set_tracelevel";
constexpr const char* kRegisterDebugPrinterEntry = "register_dbg_vprintf";

using DebugPrinter = int (*)(const char*, int, const char*, const char*, va_list);

// libcapi20 prints its debug lines to standard error by default; the monitor keeps its
// standard error for its own messages.
int discardDebugLine(const char*, int, const char*, const char*, va_list) { return 0; }

// stat follows symbolic links, so a link to a library file counts, while a dangling link or a
// folder does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Null when the library lacks the name. Nothing checks that F matches the real signature, so the
// caller must state it correctly.
template <typename F>
F entry(void* handle, const char* name) {
    return reinterpret_cast<F>(::dlsym(handle, name));
}

class DlCapiDriver final : public CapiDriverModule {
public:
    DlCapiDriver(void* handle, const CapiFunctions& functions) : handle_(handle), functions_(functions) {}
    ~DlCapiDriver() override {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    const CapiFunctions& functions() const override { return functions_; }
    // Forgetting the handle makes the destructor skip dlclose, so the library stays in the process
    // and its function pointers remain valid after this object is gone.
    void keepLoaded() override { handle_ = nullptr; }

private:
    void* handle_;
    CapiFunctions functions_;
};

void silenceDebugOutput(void* handle) {
    if (auto setLevel = entry<void (*)(int)>(handle, kSetTraceLevelEntry)) setLevel(0);
    if (auto registerPrinter = entry<void (*)(DebugPrinter)>(handle, kRegisterDebugPrinterEntry))
        registerPrinter(&discardDebugLine);
}

}  // namespace

DriverSearch defaultDriverSearch() {
    DriverSearch search{{kMultiarchFolder, "/usr/lib", "/lib"}, kCapiLibraryName, true};
    const char* other = std::getenv(kCapiLibraryVariable);
    // An empty variable counts as unset. A bare file name replaces only the name and keeps the
    // folders and the loader's search.
    if (other == nullptr || *other == '\0') return search;
    const std::string_view name(other);
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos) {
        search.fileName = std::string(name);
    } else {
        // With a path, only that one file is tried: "/opt/capi/libx.so" gives folder "/opt/capi"
        // and name "libx.so". For "/libx.so" the slash is at 0, and one character is kept so that
        // the folder is "/" and not empty.
        search.folders = {std::string(name.substr(0, slash == 0 ? 1 : slash))};
        search.fileName = std::string(name.substr(slash + 1));
        search.loaderSearchPath = false;
    }
    return search;
}

std::optional<std::string> FindCapiDriver(const DriverSearch& search) {
    // A path ending in a slash leaves no file name, which counts as not found.
    if (search.fileName.empty()) return std::nullopt;
    for (const auto& folder : search.folders) {
        const std::string path = joinPath(folder, search.fileName);
        if (isRegularFile(path)) return path;
    }
    if (!search.loaderSearchPath) return std::nullopt;
    // Whether the loader finds it (LD_LIBRARY_PATH, its cache, its default folders) is
    // only known by asking it.
    void* probe = ::dlopen(search.fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (probe == nullptr) return std::nullopt;
    ::dlclose(probe);
    // The bare name is returned, not a path, so loadCapiDriver has the loader search for it again.
    return search.fileName;
}

std::unique_ptr<CapiDriverModule> loadCapiDriver(const std::string& path) {
    // RTLD_NOW makes a library with unresolved symbols fail here, where null can be returned, and
    // not at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    std::array<void*, kEntryPoints.size()> found{};
    for (std::size_t i = 0; i < kEntryPoints.size(); ++i) {
        found[i] = ::dlsym(handle, kEntryPoints[i]);
        // Each name in kEntryPoints is required; one missing refuses the library and closes it
        // again.
        if (found[i] == nullptr) {
            ::dlclose(handle);
            return nullptr;
        }
    }
    CapiFunctions f;
    // The indexes follow the order of kEntryPoints. Reordering that list without these lines would
    // give functions the wrong signature, and the casts hide it from the compiler.
    f.registerApplication = reinterpret_cast<unsigned (*)(unsigned, unsigned, unsigned, unsigned*)>(found[0]);
    f.release = reinterpret_cast<unsigned (*)(unsigned)>(found[1]);
    f.putMessage = reinterpret_cast<unsigned (*)(unsigned, unsigned char*)>(found[2]);
    f.getMessage = reinterpret_cast<unsigned (*)(unsigned, unsigned char**)>(found[3]);
    f.waitForMessage = reinterpret_cast<unsigned (*)(unsigned, struct timeval*)>(found[4]);
    f.getManufacturer = reinterpret_cast<unsigned char* (*)(unsigned, unsigned char*)>(found[5]);
    f.getVersion = reinterpret_cast<unsigned char* (*)(unsigned, unsigned char*)>(found[6]);
    f.getProfile = reinterpret_cast<unsigned (*)(unsigned, unsigned char*)>(found[7]);
    f.isInstalled = reinterpret_cast<unsigned (*)()>(found[8]);
    if (auto fileNo = entry<int (*)(unsigned)>(handle, kFileNoEntry)) f.fileNo = fileNo;
    if (auto alloc = entry<unsigned (*)(int)>(handle, kAllocApplIdEntry)) f.allocApplId = alloc;
    if (auto name = entry<char* (*)()>(handle, kDriverNameEntry)) f.driverName = name;
    silenceDebugOutput(handle);
    return std::make_unique<DlCapiDriver>(handle, f);
}

SystemCapiDriverSource::SystemCapiDriverSource(DriverSearch search) : search_(std::move(search)) {}

bool SystemCapiDriverSource::FindCapiDriver() {
    // The qualification is needed: inside the class the plain name means this member, which hides
    // the free function. A failed search also clears an earlier result.
    found_ = capi::FindCapiDriver(search_);
    return found_.has_value();
}

std::unique_ptr<CapiDriverModule> SystemCapiDriverSource::load() {
    if (!found_) return nullptr;
    ignoreBrokenPipe();
    return loadCapiDriver(*found_);
}

// Holds for the whole process: writing to a pipe or socket whose other end has closed then fails
// with EPIPE instead of ending the program.
void ignoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace linovex::capi
