#pragma once
#include "util/export.h"

// Call-by-call (carrier selection) prefixes in front of dialled numbers. The prefixes come
// from section "LCR-Detection" of LCR.INI in a given folder: each key is a prefix, its value
// the count of leading characters to remove. Without such keys two built-in rules apply:
// "0100" removes 6 characters from numbers longer than 6, "010" removes 5 from numbers
// longer than 5.

// LCR_StripProvider: removes the carrier prefix from number in place and returns number.
// With a folder (and the built-in rules not yet chosen) the first key of the folder's LCR.INI
// that begins the number and is shorter than it decides; no key matching leaves the number
// as it is. The first folder whose LCR.INI has no detection keys switches this process to the
// built-in rules for good (LcrBuiltInRules), whatever folder later calls name. Without a
// folder and before that switch the number is returned unchanged. A null number gives null.
LINOVEX_API char* LCR_StripProvider(char* number, const char* folder);

// LCR_TestProvider: true when number begins with a carrier prefix: one of the folder's
// LCR.INI keys when there are any, else the built-in rules. Keeps no state; false for null.
LINOVEX_API bool LCR_TestProvider(const char* number, const char* folder);

namespace linovex {
// resetLcrBuiltInRules: puts the one-way switch back to "LCR.INI decides" (tests only).
void resetLcrBuiltInRules();
}  // namespace linovex
