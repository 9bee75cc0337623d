#include "capi/access/management_call.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace linovex::capi {
namespace {

constexpr auto kStopPollStep = std::chrono::milliseconds(20);
constexpr int kPortMask = 0xFFFF;

struct CallState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

bool isSocket(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::vector<int> openSocketDescriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which hold no number, and the descriptor opendir itself opened for
        // this listing.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        if (isSocket(static_cast<int>(fd))) fds.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return fds;
}

int shutDownServerConnections(const CapiConfig& config, const std::vector<int>& before) {
    int count = 0;
    // Undoes the signed form of the port: a stored -25536 becomes 40000 again, comparable with
    // ntohs of the peer's port.
    const auto serverPort = static_cast<std::uint16_t>(config.port & kPortMask);
    // A host given by name would have to be looked up again (which may hang): then the
    // port alone tells the server's connections.
    in_addr serverAddress{};
    const bool knownAddress = ::inet_pton(AF_INET, config.host.c_str(), &serverAddress) == 1;
    for (const int fd : openSocketDescriptors()) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
        sockaddr_in peer{};
        length = sizeof peer;
        bool ours = false;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
            ours = ntohs(peer.sin_port) == serverPort &&
                   (!knownAddress || peer.sin_addr.s_addr == serverAddress.s_addr);
        } else if (errno == ENOTCONN) {
            // A connect still under way (an unreachable host): only one the call opened.
            int listening = 0;
            socklen_t optLength = sizeof listening;
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLength);
            // A listening socket also fails getpeername with ENOTCONN, so it is ruled out
            // explicitly.
            ours = listening == 0 && std::find(before.begin(), before.end(), fd) == before.end();
        }
        // shutdown wakes a thread blocked on the socket but leaves the descriptor open, so its
        // number cannot be reused while the library still holds it.
        if (ours && ::shutdown(fd, SHUT_RDWR) == 0) ++count;
    }
    return count;
}

ManagementCall::ManagementCall(const CapiConfig& config, std::chrono::steady_clock::time_point deadline,
                               std::function<bool()> stopRequested, std::chrono::milliseconds releaseBound,
                               std::function<bool()> abandon)
    : config_(config),
      deadline_(deadline),
      stopRequested_(std::move(stopRequested)),
      releaseBound_(releaseBound),
      abandon_(std::move(abandon)) {}

ManagementCall::Outcome ManagementCall::run(const std::function<void(CallSlot&)>& call) {
    slot_ = std::make_shared<CallSlot>();
    auto state = std::make_shared<CallState>();
    const std::vector<int> before = openSocketDescriptors();
    std::thread helper([state, slot = slot_, call] {
        errno = 0;
        call(*slot);
        slot->error = errno;
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
        }
        state->done.notify_all();
    });

    Outcome outcome = Outcome::Done;
    {
        std::unique_lock lock(state->mutex);
        while (!state->finished) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline_) {
                outcome = Outcome::TimedOut;
                break;
            }
            if (stopRequested_ && stopRequested_()) {
                outcome = Outcome::Stopped;
                break;
            }
            state->done.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline_ - now, kStopPollStep));
        }
    }
    if (outcome != Outcome::Done) {
        if (!abandon_ || !abandon_()) shutDownServerConnections(config_, before);
        std::unique_lock lock(state->mutex);
        if (!state->done.wait_for(lock, releaseBound_, [&] { return state->finished; })) {
            lock.unlock();
            helper.detach();
            return Outcome::Stuck;
        }
    }
    helper.join();
    return outcome;
}

}  // namespace linovex::capi
