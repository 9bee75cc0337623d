// The engine's sound requests reach the sound player, and only while the sound option is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runtime/ports.h"
#include "dchannel/engine.h"
#include "util/clock.h"

namespace linovex {
namespace {

class RecordingPlayer : public SoundPlayer {
public:
    bool play(const std::string& fileName) override {
        played.push_back(fileName);
        return true;
    }
    std::vector<std::string> played;
};

TEST(SoundRequests, RingingCallPlaysItsSoundWhileSoundIsOn) {
    ManualClock clock;
    DChannelEngine engine(clock);
    RecordingPlayer player;
    SoundRequests sounds(player);
    engine.events().subscribe(sounds);
    // A SETUP to all terminals on controller 1.
    std::vector<std::uint8_t> setup = {0x02, 0xFF, 0x03, 0x08, 0x01, 0x01, 0x05, 0x18, 0x01, 0x89};
    engine.SoundOption = 1;
    engine.receiveFrame(1, 4, setup);
    EXPECT_EQ(player.played, std::vector<std::string>{"klingeln.wav"});
    engine.SoundOption = 0;
    setup[5] = 0x02;  // another call reference
    engine.receiveFrame(1, 4, setup);
    EXPECT_EQ(player.played.size(), 1u) << "no sound with the option off";
}

}  // namespace
}  // namespace linovex
