#pragma once
// aocUnits: the charge units a Facility element's advice of charge tells (ETSI EN 300 182:
// AOC-D during the call, a running total, and AOC-E at its end), read with bounded BER steps.
#include <cstdint>
#include <optional>
#include <span>

namespace linovex::history {

// aocUnits: the recorded units of an AOC-D or AOC-E charging-unit invoke in the Facility
// element's content (the units of every type added up; 0 for "free of charge"); nothing for
// any other facility, a currency advice, "not available", or content that does not parse.
std::optional<std::int64_t> aocUnits(std::span<const std::uint8_t> facility);

}  // namespace linovex::history
