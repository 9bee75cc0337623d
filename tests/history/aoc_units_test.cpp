// The charge units of an advice of charge in a Facility element's content, written by hand
// from EN 300 182's AOCDChargingUnitInfo and AOCEChargingUnitInfo.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine_fixture.h"
#include "history/aoc_units.h"

namespace linovex::history {
namespace {

TEST(AocUnits, RecordedUnitsOfTheChargingUnitAdvicesOnly) {
    struct Case {
        const char* name;
        const char* hex;
        std::optional<std::int64_t> units;
    };
    const Case cases[] = {
        {"AOC-E, 5 units", "91 A1 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01 05", 5},
        {"AOC-D with its type of charging", "91 A1 12 02 01 01 02 01 22 30 0A A1 05 30 03 02 01 07 82 01 01", 7},
        {"units in two octets", "91 A1 10 02 01 01 02 01 24 30 08 A1 06 30 04 02 02 01 2C", 300},
        {"two kinds of units added", "91 A1 15 02 01 01 02 01 24 30 0D A1 0B 30 03 02 01 02 30 04 02 01 03 02 01 01", 5},
        {"a length in the long form", "91 A1 81 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01 05", 5},
        {"free of charge", "91 A1 08 02 01 01 02 01 24 81 00", 0},
        {"units not available", "91 A1 0D 02 01 01 02 01 24 30 06 A1 04 30 02 05 00", std::nullopt},
        {"AOC-E currency, not units", "91 A1 0B 02 01 01 02 01 24 30 03 0A 01 00", std::nullopt},
        {"another operation (3PTY)", "91 A1 06 02 01 01 02 01 04", std::nullopt},
        {"another profile", "9F A1 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01 05", std::nullopt},
        {"the last octet missing", "91 A1 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01", std::nullopt},
        {"a length beyond the element", "91 A1 7F 02 01 01 02 01 24", std::nullopt},
        {"a negative count", "91 A1 0F 02 01 01 02 01 24 30 07 A1 05 30 03 02 01 FF", std::nullopt},
        {"an integer too long for units", "91 A1 13 02 01 01 02 01 24 30 0B A1 09 30 07 02 05 01 00 00 00 00", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto octets = testing::hexOctets(c.hex);
        EXPECT_EQ(aocUnits(octets), c.units);
    }
}

}  // namespace
}  // namespace linovex::history
