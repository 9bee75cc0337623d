// linovex-decode: replays a frames file or a pcap/pcapng capture through the monitor's
// decoding engine with a simulated clock and writes TRACE.TXT, LINOVEX.TXT and the event lines.
#include <cstdio>
#include <string>
#include <vector>

#include "replay_input.h"

namespace {

void printUsage() {
    std::fputs("usage: linovex-decode FRAMES --folder DIR [--start \"YYYY-MM-DD HH:MM:SS\"] [--controllers N]\n"
               "                      [--phonebook DIR] [--drain SECONDS] [--capture FILE] [--controller N]\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    linovex::decode::ReplayOptions options;
    std::string error;
    if (!linovex::decode::parseArguments(args, options, error)) {
        std::fprintf(stderr, "linovex-decode: %s\n", error.c_str());
        printUsage();
        return linovex::decode::kExitUsageError;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return linovex::decode::replayInput(options, stdout, stderr);
}
