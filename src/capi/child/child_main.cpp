// linovex-capi-child: the monitor's CAPI process. Started by the monitor with the channel
// as descriptor 3 and the monitor's process id; not meant to be run by hand.
#include <cstdlib>
#include <cstring>

#include "capi/access/capi_driver.h"
#include "capi/child/child_server.h"

int main(int argc, char** argv) {
    constexpr int kChannel = 3;
    if (argc != 3 || std::strcmp(argv[1], "--monitor") != 0) return 2;
    char* end = nullptr;
    const long monitor = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || monitor <= 1) return 2;
    if (!linovex::capi::child::hardenChildProcess(kChannel, monitor)) return 1;
    linovex::capi::SystemCapiDriverSource source;
    linovex::capi::child::ChildServer server(kChannel, source);
    return server.run();
}
