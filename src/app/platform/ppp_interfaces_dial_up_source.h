#pragma once
// PppInterfacesDialUpSource: the dial-up connections as the kernel shows them, for machines
// without NetworkManager: every ppp* network interface is one, online once it is up, still
// dialling (negotiating) before.
#include <optional>
#include <string>
#include <vector>

#include "app/runtime/ports.h"

namespace linovex {

class PppInterfacesDialUpSource final : public DialUpSource {
public:
    // netFolder: the kernel's folder of network interfaces (another one in tests).
    explicit PppInterfacesDialUpSource(std::string netFolder = "/sys/class/net");

    // connections: the ppp* interfaces in the order they were made (by interface index),
    // named after the interface; an interface whose flags cannot be read has state Unknown.
    // nullopt when the folder cannot be listed. Reads a few small files, never waits.
    std::optional<std::vector<DialUpConnection>> connections() override;

private:
    std::string netFolder_;
};

}  // namespace linovex
