#pragma once

namespace linovex {
// clearSearchSlots: forgets the numbers and names both search slots remember (every new
// reading of the phone book starts the lookups afresh).
void clearSearchSlots();
}  // namespace linovex
