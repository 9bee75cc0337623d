#include "app/platform/dial_up_source_factory.h"

#include <utility>

namespace linovex {

PreferredDialUpSource::PreferredDialUpSource(const QDBusConnection& bus, NetworkManagerDialUpSource::Options options,
                                             std::string netFolder)
    : networkManager_(bus, options), pppInterfaces_(std::move(netFolder)) {}

std::optional<std::vector<DialUpConnection>> PreferredDialUpSource::connections() {
    // Asked first in any case: that is what keeps its look at the bus fresh.
    auto listed = networkManager_.connections();
    if (networkManager_.serviceAbsent()) return pppInterfaces_.connections();
    return listed;
}

std::unique_ptr<DialUpSource> makeDialUpSource() {
    return std::make_unique<PreferredDialUpSource>(QDBusConnection::systemBus(), NetworkManagerDialUpSource::Options{},
                                                   "/sys/class/net");
}

}  // namespace linovex
