#pragma once
// The terminal's line for a channel row that changed.
#include <cstdint>
#include <string>
#include <string_view>

#include "dchannel/channel_view.h"

namespace linovex {

// headlessRowLine: "ISDN<controller> B<channel> <status>" and, for a row with a call, the
// list's MSN and remote cells joined by " < " (incoming) or " > " (outgoing), "?" for an
// empty one, then " (<name>)" and " <service>" when not empty; e.g.
// "ISDN1 B1 klingelt 4711 < 0301234567 (Anna) Sprache". status is the row's status cell
// (ChannelRowModel), channel 1 or 2. The text stays 8-bit Windows-1252, as the row's.
std::string headlessRowLine(std::uint32_t controller, int channel, std::string_view status, const ChannelView& view);

}  // namespace linovex
