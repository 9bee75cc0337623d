// Received messages are hostile input: whatever their bytes, parsing and handling read only
// inside the message, and every frame handed to the engine lies inside it.
#include <gtest/gtest.h>

#include <random>

#include "capi/capi_message.h"
#include "capi/indication_answers.h"
#include "capi_test_support.h"

namespace linovex::capi {
namespace {

using testing::Bytes;

class BoundsCheckingEvents : public testing::RecordingEvents {
public:
    std::span<const std::uint8_t> message;
    int framesOutside = 0;
    int frames = 0;
    int decodeFrame(std::uint32_t, FrameDirection, std::span<const std::uint8_t> frame) override {
        ++frames;
        const bool inside = frame.empty() || (frame.data() >= message.data() &&
                                              frame.data() + frame.size() <= message.data() + message.size());
        if (!inside) ++framesOutside;
        return 1;
    }
};

TEST(HostileMessages, RandomBytesStayInsideTheMessage) {
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> octet(0, 255);
    std::uniform_int_distribution<std::size_t> size(0, 64);
    // Mostly manufacturer and DATA_B3 indications, where the monitor reads furthest.
    const std::uint8_t commands[] = {0xFF, 0xFF, 0x86, 0x02, 0x80};
    BoundsCheckingEvents events;
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes(size(random));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(octet(random));
        if (bytes.size() >= 6) {
            bytes[4] = commands[static_cast<std::size_t>(round) % std::size(commands)];
            bytes[5] = 0x82;
        }
        if (bytes.size() >= 16 && round % 2 == 0) {
            // A known manufacturer id, so the trace handling runs.
            const std::uint32_t id = round % 4 == 0 ? 0x214D5641u : 0x42435320u;
            for (int i = 0; i < 4; ++i) bytes[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (8 * i));
        }
        // The driver's buffer is this vector; the message is what its length field leaves.
        events.message = messageBytes(bytes);
        CapiMessage parsed;
        if (!parseMessage(bytes, parsed) || subcommandOf(parsed) != Subcommand::Indication) continue;
        const auto answer = HandleIndication(parsed, events.message, 1, events);
        if (answer) {
            SendBuffer buffer{};
            EXPECT_FALSE(convertToMessage(answer->record, answer->keepClassFunction, buffer).empty());
        }
    }
    EXPECT_GT(events.frames, 1000);
    EXPECT_EQ(events.framesOutside, 0);
}

}  // namespace
}  // namespace linovex::capi
