#pragma once

namespace linovex {

// kVersionText: the version the programs print for --version (the project's version).
inline constexpr const char* kVersionText = "1.35";

}  // namespace linovex
