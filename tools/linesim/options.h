#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capi_message.h"
#include "rcapi_framing.h"

namespace linovex::linesim {

struct Options {
    std::uint16_t port = 0;  // 0: the system picks a free one, which is printed
    Protocol protocol = Protocol::Rcapi;
    AdapterIdentity identity;
    std::vector<std::string> scenarios;
    double speed = 1.0;
    bool loop = false;
    std::string recordFile;
    std::string frameLogFile;  // every trace frame sent, stamped with CLOCK_MONOTONIC (latency measurements)
    std::string rcFolder;
    std::uint32_t stallMs = 0;  // every answer held this long (a peer that stalls)
    // --hostile-answer: the hostileNth GET_VERSION question (over all connections) answered
    // with a frame of hostileOctets octets, as a server that overflows the client's buffers.
    std::uint16_t hostileOctets = 0;  // 0: every answer as it should be
    std::uint16_t hostileNth = 1;
    bool check = false;  // load the scenarios, report, and end
    bool help = false;
    bool version = false;
};

// parseOptions: reads the command line (argv[0] excluded); false with error set on a bad
// option or value.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
// usageText: the text of --help.
std::string usageText();

}  // namespace linovex::linesim
