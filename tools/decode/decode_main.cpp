// linovex-decode: replays a frames file through the monitor's decoding engine with a
// simulated clock and writes TRACE.TXT, LINOVEX.TXT and the event lines.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "replay.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kInputError = 1;

void printUsage() {
    std::fputs("usage: linovex-decode FRAMES --folder DIR [--start \"YYYY-MM-DD HH:MM:SS\"] [--controllers N]\n"
               "                      [--phonebook DIR] [--drain SECONDS]\n",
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
        return kUsageError;
    }
    std::ifstream in(options.framesPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "linovex-decode: cannot open %s\n", options.framesPath.c_str());
        return kInputError;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return linovex::decode::runReplay(options, in, stdout, stderr);
}
