#pragma once
// Hand-made frames of one incoming call and a fixture that feeds frames to the engine, shared
// by the suites that follow calls through the engine's events.
#include <cstdint>
#include <string>

#include "engine_fixture.h"

namespace linovex::testing {

// The trace's direction bytes: from the network, from this side.
inline constexpr std::uint8_t kFromNetwork = 4;
inline constexpr std::uint8_t kFromUser = 8;

// SETUP to all terminals of the incoming call of the headless scenario: speech, B1, calling
// 301234567 (national), called 4711, HLC telephony.
inline const std::string kIncomingSetup =
    "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 70 05 C1 34 37 31 31 7D 02 "
    "91 81";

// CallFrameTest: an engine test that feeds frames of controller 1 in either direction.
class CallFrameTest : public EngineTest {
protected:
    void feed(std::uint8_t direction, const std::string& hex) {
        auto octets = hexOctets(hex);
        engine.SetTraceDirection(direction);
        engine.DecodeDChannelFrame(1, octets.data(), static_cast<int>(octets.size()));
    }
};

}  // namespace linovex::testing
