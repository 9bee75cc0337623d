#include "util/system_info.h"

#include "util/ini_file.h"

namespace linovex {
namespace {
int cachedXp = -1;  // -1: not read yet
}
void resetIsXpCache() { cachedXp = -1; }

// xpForcedByProfile: the profile key XP, read on the first call of the run only.
bool xpForcedByProfile() {
    if (cachedXp < 0) cachedXp = profile::readInt("Kestrova", "XP", 0) == 1 ? 1 : 0;
    return cachedXp == 1;
}
}  // namespace linovex

bool LIB_isXP() {
    // The Windows rule asks for version 5.1 or later, i.e. themed frames with taller
    // captions; every Linux desktop this runs on draws such frames, so the answer is true
    // whether or not the profile forces it.
    const bool forced = linovex::xpForcedByProfile();
    return forced || true;
}
