#pragma once
#include "util/export.h"

// LIB_isXP: true when the profile key XP of section Kestrova is 1 (read once per run), and
// on Linux otherwise true as well: every desktop it runs on draws modern, taller frames.
LINOVEX_API bool LIB_isXP();

namespace linovex {
// resetIsXpCache: forgets the cached profile value (tests only).
void resetIsXpCache();
}  // namespace linovex
