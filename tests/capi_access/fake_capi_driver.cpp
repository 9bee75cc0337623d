/*
 * Answers CAPI calls from memory and notes them for the tests. Static entry points reach the
 * current fake through one file-wide pointer, so a fake has to exist before any of them runs. A
 * manufacturer request that is put can place its own confirmation in the incoming queue, where a
 * wait sees it and a fetch takes it out. One mutex guards the queue, flags and counters, and one
 * condition variable wakes waits when a message, a closure, a shutdown or a release arrives.
 */
#include "fake_capi_driver.h"

#include <sys/time.h>

#include <cstring>

#include "capi/capi_message.h"
#include "capi/trace_control.h"

namespace linovex::testing {
namespace {

// The entry points receive no context argument, so this pointer is their only way to the object.
// Constructing a second fake redirects them to it, and destroying either one clears the pointer.
FakeCapiDriver* active = nullptr;

// A fetched message lies in a buffer as large as libcapi20's smallest.
constexpr std::size_t kReceiveBuffer = 2048;

// Number fields are written low byte first: application 7 becomes 07 00. Only the low byte of the
// controller is filled in, which limits it to 255.
Bytes manufacturerConfirmation(std::uint16_t applId, std::uint16_t number, std::uint32_t controller) {
    Bytes m = hexBytes("1D 00 00 00 FF 81 00 00  00 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  00");
    m[2] = static_cast<std::uint8_t>(applId & 0xFF);
    m[3] = static_cast<std::uint8_t>(applId >> 8);
    m[6] = static_cast<std::uint8_t>(number & 0xFF);
    m[7] = static_cast<std::uint8_t>(number >> 8);
    m[8] = static_cast<std::uint8_t>(controller & 0xFF);
    return m;
}

class FakeModule : public capi::CapiDriverModule {
public:
    FakeModule(capi::CapiFunctions f, std::shared_ptr<int> unloads, std::shared_ptr<int> kept)
        : functions_(f), unloads_(std::move(unloads)), kept_(std::move(kept)) {}
    // Destruction counts as an unload unless keepLoaded was called before. The counters are shared
    // with the source, so they can still be read once the module is gone.
    ~FakeModule() override {
        if (keep_) ++*kept_;
        else ++*unloads_;
    }
    const capi::CapiFunctions& functions() const override { return functions_; }
    void keepLoaded() override { keep_ = true; }

private:
    capi::CapiFunctions functions_;
    std::shared_ptr<int> unloads_;
    std::shared_ptr<int> kept_;
    bool keep_ = false;
};

}  // namespace

FakeCapiDriver::FakeCapiDriver() { active = this; }
FakeCapiDriver::~FakeCapiDriver() { active = nullptr; }

// Takes the mutex itself. A function already holding it must append to calls_ directly, as
// putMessage does, because std::mutex is not recursive.
void FakeCapiDriver::record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

void FakeCapiDriver::queue(const Bytes& message) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(message);
    }
    changed_.notify_all();
}

// Undelivered messages are dropped. The flag is never reset, so later requests get no confirmation
// either.
void FakeCapiDriver::closeConnection() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        incoming_.clear();
    }
    changed_.notify_all();
}

std::vector<std::string> FakeCapiDriver::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
std::vector<Bytes> FakeCapiDriver::puts() const {
    std::lock_guard lock(mutex_);
    return puts_;
}
int FakeCapiDriver::fetches() const {
    std::lock_guard lock(mutex_);
    return fetches_;
}
int FakeCapiDriver::releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}
int FakeCapiDriver::waitsEntered() const {
    std::lock_guard lock(mutex_);
    return waitsEntered_;
}
int FakeCapiDriver::waitsReturned() const {
    std::lock_guard lock(mutex_);
    return waitsReturned_;
}
bool FakeCapiDriver::shutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

capi::CapiFunctions FakeCapiDriver::functions() const {
    capi::CapiFunctions f;
    f.registerApplication = &registerApplication;
    f.release = &release;
    f.putMessage = &putMessage;
    f.getMessage = &getMessage;
    f.waitForMessage = &waitForMessage;
    f.getManufacturer = &getManufacturer;
    f.getVersion = &getVersion;
    f.getProfile = &getProfile;
    f.isInstalled = &isInstalled;
    f.fileNo = &fileNo;
    return f;
}

unsigned FakeCapiDriver::isInstalled() {
    active->record("installed");
    return active->installedResult;
}

unsigned char* FakeCapiDriver::getVersion(unsigned, unsigned char* buffer) {
    active->record("version");
    if (active->versionFails) return nullptr;
    std::memcpy(buffer, active->version, sizeof active->version);
    return buffer;
}

unsigned char* FakeCapiDriver::getManufacturer(unsigned, unsigned char* buffer) {
    active->record("manufacturer");
    // libcapi20 copies at most 64 bytes.
    std::strncpy(reinterpret_cast<char*>(buffer), active->manufacturer.c_str(), 63);
    return buffer;
}

unsigned FakeCapiDriver::getProfile(unsigned controller, unsigned char* buffer) {
    active->record("profile " + std::to_string(controller));
    buffer[0] = static_cast<unsigned char>(active->controllers & 0xFF);
    buffer[1] = static_cast<unsigned char>(active->controllers >> 8);
    return 0;
}

unsigned FakeCapiDriver::registerApplication(unsigned connections, unsigned blocks, unsigned length, unsigned* id) {
    active->record("register " + std::to_string(connections) + " " + std::to_string(blocks) + " " +
                   std::to_string(length));
    // A refusal returns before the id is written, leaving the caller's variable unchanged.
    if (active->registerResult != 0) return active->registerResult;
    *id = active->applId;
    return 0;
}

unsigned FakeCapiDriver::release(unsigned id) {
    active->record("release " + std::to_string(id));
    {
        std::lock_guard lock(active->mutex_);
        ++active->releases_;
    }
    // Wakes a wait that ignores its time-out, since its condition also accepts a release.
    active->changed_.notify_all();
    return 0;
}

unsigned FakeCapiDriver::putMessage(unsigned id, unsigned char* message) {
    FakeCapiDriver& d = *active;
    // The first two bytes hold the total length, low byte first: 1A 00 gives 26. The caller's
    // buffer must hold that many bytes.
    const std::size_t length = static_cast<std::size_t>(message[0] | (message[1] << 8));
    Bytes bytes(message, message + length);
    std::unique_lock lock(d.mutex_);
    d.calls_.push_back("put");
    d.puts_.push_back(bytes);
    const bool manufacturerRequest = bytes.size() > 12 && bytes[4] == 0xFF && bytes[5] == 0x80;
    // Trace off: AVM data 01 00 (26 bytes) or Berkom data 02 21 00.
    const bool traceOff = manufacturerRequest && (bytes.size() == 26 || (bytes.size() == 19 && bytes.back() == 0x00));
    // The request is already recorded here, so an unanswered one still shows up in puts(). The
    // confirmation carries the fake's own running number, not that of the request.
    if (manufacturerRequest && d.confirmRequests && !(traceOff && d.refuseTraceOff) && !d.closed_) {
        d.incoming_.push_back(
            manufacturerConfirmation(static_cast<std::uint16_t>(id), d.nextConfirmationNumber_++, bytes[8]));
        lock.unlock();
        d.changed_.notify_all();
    }
    return 0;
}

unsigned FakeCapiDriver::getMessage(unsigned, unsigned char** message) {
    FakeCapiDriver& d = *active;
    std::lock_guard lock(d.mutex_);
    d.calls_.push_back("get");
    ++d.fetches_;
    // An empty fetch is still counted, and the caller's pointer stays untouched.
    if (d.incoming_.empty()) return capi::kCapiReceiveQueueEmpty;
    // The copy keeps the bytes alive after the queue entry is gone. The pointer handed out is good
    // only until the next successful fetch overwrites current_.
    d.current_ = d.incoming_.front();
    d.incoming_.pop_front();
    d.current_.resize(kReceiveBuffer, 0);
    *message = d.current_.data();
    return 0;
}

unsigned FakeCapiDriver::waitForMessage(unsigned, struct timeval* timeout) {
    FakeCapiDriver& d = *active;
    std::unique_lock lock(d.mutex_);
    auto ready = [&] { return !d.incoming_.empty() || d.closed_ || d.shutDown_; };
    unsigned result = 0;
    ++d.waitsEntered_;
    if (d.waitIgnoresTimeout) {
        // Queued messages do not end this wait. The mutex is released while it blocks, so other
        // threads can still put, fetch or release.
        d.changed_.wait(lock, [&] { return (d.shutDown_ && d.shutdownWakes) || d.releases_ > 0; });
    } else {
        const auto limit = std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
        // A time-out of 0 s and 20000 µs waits up to 20 ms. If nothing is ready by then, the
        // result is the queue-empty code instead of 0.
        result = d.changed_.wait_for(lock, limit, ready) ? 0 : capi::kCapiReceiveQueueEmpty;
    }
    ++d.waitsReturned_;
    return result;
}

int FakeCapiDriver::fileNo(unsigned) {
    // The monitor shuts this "socket" down to wake a stuck wait; -1 keeps it from touching
    // a real descriptor, so the fake notes the request itself.
    FakeCapiDriver& d = *active;
    {
        std::lock_guard lock(d.mutex_);
        // Stays set, so every later wait with a time-out reports ready at once, even with an empty
        // queue.
        d.shutDown_ = true;
        d.calls_.push_back("fileno");
    }
    d.changed_.notify_all();
    return -1;
}

std::unique_ptr<capi::CapiDriverModule> FakeDriverSource::load() {
    // Counted before the check, so a failed load is included in loads but never in unloads.
    ++loads;
    if (!loadable) return nullptr;
    return std::make_unique<FakeModule>(driver_.functions(), unloads, keptLoaded);
}

}  // namespace linovex::testing
