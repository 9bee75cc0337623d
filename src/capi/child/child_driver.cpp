/*
 * Presents the CAPI driver of a separate process to the monitor as a table of functions shaped
 * like the library's own. The source starts the process and waits for its hello; load then hands
 * the link to a module, whose destruction ends the process. Requests such as registering or
 * putting a message go through the link as one call with one reply, while receiving and waiting
 * use the arrivals the link has already queued on this side. A call left without a reply becomes a
 * resource error or a null pointer.
 */
#include "capi/child/child_driver.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capi/capi_message.h"

namespace linovex::capi::child {
namespace {

// Upper bounds for what copyBuffer writes into a caller's buffer, which must have at least this
// size.
constexpr std::size_t kVersionSize = 16;
constexpr std::size_t kManufacturerSize = 64;
constexpr std::size_t kProfileSize = 64;
constexpr unsigned kOctetBits = 8;

// Drops what is below a millisecond: 1 s and 250900 µs give 1250 ms.
std::chrono::milliseconds toMilliseconds(const struct timeval* timeout) {
    if (timeout == nullptr) return std::chrono::milliseconds::max();
    return std::chrono::milliseconds(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
}

// ChildDriverModule: the driver's calls made by the process over its link.
class ChildDriverModule final : public CapiDriverModule {
public:
    // bindFunctions copies link_ and timing_ into the functions, so it runs after both members are
    // set.
    ChildDriverModule(std::shared_ptr<ChildLink> link, ChildTiming timing) : link_(std::move(link)), timing_(timing) {
        bindFunctions();
    }
    ~ChildDriverModule() override { link_->end(); }
    const CapiFunctions& functions() const override { return functions_; }
    void keepLoaded() override {}
    std::optional<std::string> lostConnection() const override { return link_->lost(); }
    // May be called while another thread waits in a call: killing the process closes the channel,
    // the link's reader marks it dead, and the waiting call returns without a reply.
    bool abandonCalls(const std::string& why) override {
        link_->abandon(why);
        return true;
    }
    bool watchApplication(unsigned applId, std::chrono::milliseconds stallBound,
                          std::chrono::milliseconds socketTimeout) override {
        // The bounds travel as 32-bit counts of milliseconds.
        link_->call(Watch{applId, static_cast<std::uint32_t>(stallBound.count()),
                          static_cast<std::uint32_t>(socketTimeout.count())},
                    timing_.put);
        return true;
    }

private:
    // Each function holds the link, so a copy of the functions outlives nothing it needs.
    void bindFunctions() {
        auto link = link_;
        const ChildTiming t = timing_;
        // management: a call with its reply; errno as the library left it.
        auto management = [link, t](Function function, std::array<std::uint32_t, 3> arguments = {}) {
            // The errno of the process means nothing here by itself, so it comes back in the reply
            // and is set in this thread. Without a reply the caller finds EPIPE.
            auto reply = link->call(Call{function, arguments}, t.management);
            errno = reply ? reply->error : EPIPE;
            return reply;
        };
        auto copyBuffer = [](const Reply& reply, unsigned char* buffer, std::size_t size) {
            // The smaller size wins: a 20-byte reply for a 64-byte buffer writes 20 bytes and
            // leaves the other 44 as the caller had them.
            std::copy_n(reply.buffer.begin(), std::min(size, reply.buffer.size()), buffer);
        };
        functions_.isInstalled = [management] {
            const auto reply = management(Function::Installed);
            return reply ? reply->result : kCapiRegOsResourceError;
        };
        functions_.getVersion = [management, copyBuffer](unsigned controller, unsigned char* buffer) -> unsigned char* {
            const auto reply = management(Function::Version, {controller, 0, 0});
            // No reply and a null from the library look the same to the caller; the buffer is
            // untouched in both cases.
            if (!reply || reply->returnedNull) return nullptr;
            copyBuffer(*reply, buffer, kVersionSize);
            return buffer;
        };
        functions_.getManufacturer = [management, copyBuffer](unsigned controller,
                                                              unsigned char* buffer) -> unsigned char* {
            const auto reply = management(Function::Manufacturer, {controller, 0, 0});
            if (!reply || reply->returnedNull) return nullptr;
            copyBuffer(*reply, buffer, kManufacturerSize);
            return buffer;
        };
        functions_.getProfile = [management, copyBuffer](unsigned controller, unsigned char* buffer) {
            const auto reply = management(Function::Profile, {controller, 0, 0});
            // Without a reply the buffer stays untouched. With one it is filled before the result
            // is returned, even when that result is an error.
            if (!reply) return kCapiMsgOsResourceError;
            copyBuffer(*reply, buffer, kProfileSize);
            return reply->result;
        };
        functions_.registerApplication = [management](unsigned connections, unsigned blocks, unsigned length,
                                                      unsigned* applId) {
            const auto reply = management(Function::Register, {connections, blocks, length});
            // *applId is written when a reply came, whatever its result, and keeps its old value
            // otherwise.
            if (!reply) return kCapiRegOsResourceError;
            *applId = reply->applId;
            return reply->result;
        };
        // The text needs a home that outlasts the call. Copies of this function share the one
        // string, so a returned pointer holds until the next successful call through any of them.
        functions_.driverName = [link, t, name = std::make_shared<std::string>()]() -> char* {
            const auto reply = link->call(Call{Function::DriverName, {}}, t.management);
            if (!reply || reply->returnedNull) return nullptr;
            name->assign(reply->buffer.begin(), reply->buffer.end());
            return name->data();
        };
        functions_.release = [link, t](unsigned applId) {
            // Has its own bound, 1000 ms by default, instead of the 30000 ms of the management
            // calls.
            const auto reply = link->call(Call{Function::Release, {applId, 0, 0}}, t.release);
            return reply ? reply->result : kCapiMsgOsResourceError;
        };
        functions_.putMessage = [link, t](unsigned applId, unsigned char* message) {
            // The message's length field says how much is sent; the monitor's own buffers
            // are bounded, and a length outside the protocol's bounds is refused here.
            const std::size_t length = message[0] | (static_cast<std::size_t>(message[1]) << kOctetBits);
            // The length is little-endian: bytes 0x2C 0x01 give 0x012C = 300. It is checked before
            // the range below is read from message, since it decides how far that read goes.
            if (length < kMinMessage || length > kMaxPutMessage) return kCapiMsgOsResourceError;
            // On a connection given up each send would only wait out the socket's time-out,
            // and the arrivals still waiting would each ask for one.
            if (link->givenUp()) return kCapiMsgOsResourceError;
            const auto reply = link->call(Put{applId, {message, message + length}}, t.put);
            return reply ? reply->result : kCapiMsgOsResourceError;
        };
        // The message pointer refers to the link's own buffer, which the next fetch overwrites.
        // The application number is not used, as the link keeps one queue.
        functions_.getMessage = [link](unsigned, unsigned char** message) { return link->fetch(message); };
        functions_.waitForMessage = [link](unsigned, struct timeval* timeout) {
            return link->wait(toMilliseconds(timeout));
        };
    }

    std::shared_ptr<ChildLink> link_;
    ChildTiming timing_;
    CapiFunctions functions_;
};

}  // namespace

std::string installedChildFolder() { return LINOVEX_CAPI_CHILD_FOLDER; }

std::optional<std::string> findInstalledCapiChild() {
    return findCapiChild(LINOVEX_CAPI_CHILD_FOLDER, LINOVEX_CAPI_CHILD_FROM_BIN);
}

ChildCapiDriverSource::ChildCapiDriverSource(std::optional<std::string> program, ChildTiming timing)
    : program_(std::move(program)), timing_(timing) {}

// Any process still waiting from an earlier search is ended first. False means no program, a
// failed start or a missing library; true can also mean a process that failed to load it, which
// load then reports.
bool ChildCapiDriverSource::FindCapiDriver() {
    why_.clear();
    if (started_) started_->end();
    started_.reset();
    if (!program_) {
        why_ = std::string("the CAPI process's program ") + kCapiChildName + " was not found beside " +
               "the monitor or in " + installedChildFolder();
        return false;
    }
    auto link = ChildLink::start(*program_, why_);
    if (!link) return false;
    const auto hello = link->hello(timing_.hello);
    if (!hello) {
        // A cause recorded by the link is preferred; the time-out text is for a process that is
        // still running but silent.
        why_ = link->lost().value_or("the CAPI process said nothing within " + std::to_string(timing_.hello.count()) +
                                     " ms");
        link->abandon(why_);
        // The library's own start may be what failed (it ends the process without a shared
        // memory table): a driver that cannot be loaded.
        started_ = std::move(link);
        return true;
    }
    if (hello->status == LoadStatus::Missing) {
        link->end();
        return false;
    }
    started_ = std::move(link);
    return true;
}

std::unique_ptr<CapiDriverModule> ChildCapiDriverSource::load() {
    if (!started_ && !FindCapiDriver()) return nullptr;
    // Ownership leaves the source here, so a second load starts a new process.
    auto link = std::move(started_);
    started_.reset();
    // The waiting was done in FindCapiDriver, so a bound of zero just reads the stored answer.
    const auto hello = link->hello(std::chrono::milliseconds(0));
    if (!hello || hello->status != LoadStatus::Loaded) {
        // Keeps a more exact reason that FindCapiDriver has already stored.
        if (why_.empty()) why_ = "the CAPI process could not load libcapi20";
        link->end();
        return nullptr;
    }
    return std::make_unique<ChildDriverModule>(std::move(link), timing_);
}

}  // namespace linovex::capi::child
