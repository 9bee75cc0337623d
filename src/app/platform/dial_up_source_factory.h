#pragma once
// makeDialUpSource: the dial-up source the monitor uses: NetworkManager on the system bus
// while it is there, the kernel's ppp* interfaces when it is not (or there is no system bus).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>

#include "app/platform/network_manager_dial_up_source.h"
#include "app/platform/ppp_interfaces_dial_up_source.h"
#include "app/runtime/ports.h"

namespace linovex {

// PreferredDialUpSource: asks NetworkManager and answers from the ppp* interfaces whenever
// the last look found NetworkManager absent; the choice follows NetworkManager starting and
// ending.
class PreferredDialUpSource final : public DialUpSource {
public:
    PreferredDialUpSource(const QDBusConnection& bus, NetworkManagerDialUpSource::Options options,
                          std::string netFolder);

    std::optional<std::vector<DialUpConnection>> connections() override;

    NetworkManagerDialUpSource& networkManager() { return networkManager_; }

private:
    NetworkManagerDialUpSource networkManager_;
    PppInterfacesDialUpSource pppInterfaces_;
};

// makeDialUpSource: the choice above on the system bus and /sys/class/net.
std::unique_ptr<DialUpSource> makeDialUpSource();

}  // namespace linovex
