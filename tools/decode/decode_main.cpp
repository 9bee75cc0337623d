// linovex-decode: replays a frames file or a pcap/pcapng capture through the monitor's
// decoding engine with a simulated clock and writes TRACE.TXT, LINOVEX.TXT and the event lines.
#include <cstdio>
#include <string>
#include <vector>

#include "replay_input.h"
#include "util/version.h"

int main(int argc, char** argv) {
    using namespace linovex::decode;
    std::vector<std::string> args(argv + 1, argv + argc);
    ReplayOptions options;
    std::string error;
    if (!parseArguments(args, options, error)) {
        std::fprintf(stderr, "linovex-decode: %s\n%s", error.c_str(), usageText().c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("linovex-decode %s\n", linovex::kVersionText);
        return kExitOk;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return replayInput(options, stdout, stderr);
}
