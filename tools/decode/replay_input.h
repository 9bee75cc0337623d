#pragma once
#include <cstdio>

#include "replay.h"

namespace linovex::decode {

// Exit codes of linovex-decode.
constexpr int kExitInputError = 1;  // the input cannot be read, or reading it stopped early
constexpr int kExitUsageError = 2;  // wrong arguments, or a capture of frames other than LAPD

// replayInput: replays options.framesPath, a frames file or a pcap/pcapng capture as its first
// octets say. A capture's replay starts at its first frame's whole second unless --start was
// given. Returns the exit code.
int replayInput(ReplayOptions options, std::FILE* events, std::FILE* errors);

}  // namespace linovex::decode
