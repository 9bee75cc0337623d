#pragma once
#include <cstdio>

#include "replay.h"

namespace linovex::decode {

// replayInput: replays options.framesPath, a frames file or a pcap/pcapng capture as its first
// octets say. A capture's replay starts at its first frame's whole second unless --start was
// given. Returns the exit code.
int replayInput(ReplayOptions options, std::FILE* events, std::FILE* errors);

}  // namespace linovex::decode
