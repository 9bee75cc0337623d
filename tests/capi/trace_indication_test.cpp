#include <gtest/gtest.h>

#include "capi/capi_message.h"
#include "capi/indication_answers.h"
#include "capi/trace_control.h"
#include "capi_test_support.h"

namespace linovex::capi {
namespace {

using testing::Bytes;
using testing::hexBytes;
using testing::RecordingEvents;

// The AVM-form indication of controller 2 with the given manufacturer data (length byte first).
Bytes avmIndication(const std::string& dataHex) {
    Bytes m = hexBytes("00 00 05 00 FF 82 00 40  02 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00");
    const Bytes data = hexBytes(dataHex);
    m.insert(m.end(), data.begin(), data.end());
    m[0] = static_cast<std::uint8_t>(m.size());
    return m;
}

struct Handled {
    std::vector<std::string> log;
    std::optional<OutgoingMessage> answer;
};

Handled handle(const Bytes& bytes, int decodeResult = 1) {
    RecordingEvents events;
    events.decodeResult = decodeResult;
    CapiMessage parsed;
    EXPECT_TRUE(parseMessage(bytes, parsed));
    Handled h;
    h.answer = HandleIndication(parsed, messageBytes(bytes), 1, events);
    h.log = events.log;
    return h;
}

using Log = std::vector<std::string>;

TEST(TraceIndication, AvmFormSetsTheDirectionAndHandsTheFrameOver) {
    struct Case {
        const char* name;
        const char* data;
        Log expected;
    };
    const Case cases[] = {
        {"from the network", "0A 00 04 02 01 01 08 01 81 05 A1",
         {"direction 0 >", "decode 2 [02 01 01 08 01 81 05 A1]", "alarm"}},
        {"from this side", "0A 00 08 02 01 01 08 01 81 05 A1",
         {"direction 1 <", "decode 2 [02 01 01 08 01 81 05 A1]", "alarm"}},
        {"unknown direction", "05 00 00 02 01 7F", {"direction 0 <", "decode 2 [02 01 7F]", "alarm"}},
        // Short frames go to the engine, which ignores frames below 3 bytes.
        {"length 4", "04 00 04 02 01", {"direction 0 >", "decode 2 [02 01]", "alarm"}},
        {"length 1 gives no frame", "01 00", {"decode 2 []", "alarm"}},
        {"empty structure", "00", {"decode 2 []", "alarm"}},
        // L says 12 frame bytes but the message holds 3: only those are handed over.
        {"frame longer than the message", "0E 00 04 02 01 7F", {"direction 0 >", "decode 2 [02 01 7F]", "alarm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handled h = handle(avmIndication(c.data));
        EXPECT_EQ(h.log, c.expected);
        EXPECT_FALSE(h.answer.has_value());  // the AVM form is never answered
    }
}

TEST(TraceIndication, NoRefreshWhenTheEngineDidNotTakeTheFrame) {
    const Handled h = handle(avmIndication("05 00 04 02 01 7F"), 0);
    EXPECT_EQ(h.log, (Log{"direction 0 >", "decode 2 [02 01 7F]", "alarm"}));
}

TEST(TraceIndication, BerkomFormIsReadFromTheMessageAndAlwaysAnswered) {
    struct Case {
        const char* name;
        const char* message;
        int decodeResult;
        Log expected;
    };
    const Case cases[] = {
        {"frame of 4", "17 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42  06 00 00 02 08 01 7F", 1,
         {"decode 2 [02 08 01 7F]", "alarm"}},
        {"not taken", "17 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42  06 00 00 02 08 01 7F", 0,
         {"decode 2 [02 08 01 7F]", "alarm"}},
        {"too short to decode", "14 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42  03 00 00 02", 0,
         {"decode 2 [02]", "alarm"}},
        {"no data at all", "10 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42", 0, {"decode 2 []", "alarm"}},
        {"length beyond the message", "15 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42  30 00 00 02 08", 0,
         {"decode 2 [02 08]", "alarm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handled h = handle(hexBytes(c.message), c.decodeResult);
        EXPECT_EQ(h.log, c.expected);
        ASSERT_TRUE(h.answer.has_value());
        EXPECT_EQ(h.answer->record.messageNumber, 0x4321);
        EXPECT_EQ(h.answer->record.address, 2u);
        EXPECT_EQ(h.answer->record.manuId, kManuIdBerkom);
        EXPECT_FALSE(h.answer->keepClassFunction);
    }
}

TEST(TraceIndication, OtherManufacturerIdsChangeNothingButTheAlarmStep) {
    const Handled h = handle(hexBytes("1D 00 05 00 FF 82 00 40  02 00 00 00  78 56 34 12  00 00 00 00  01 00 00 00  "
                                      "04 00 04 02 01"));
    EXPECT_EQ(h.log, (Log{"alarm"}));
    EXPECT_FALSE(h.answer.has_value());
}

// Indications outside the answer table are left alone, and no alarm step runs for them.
TEST(TraceIndication, UnlistedIndicationsGetNoAnswer) {
    const char* unanswered[] = {
        "0F 00 05 00 80 82 01 00  01 01 00 00  01 00 00",  // FACILITY_IND
        "0D 00 05 00 87 82 01 00  01 01 01 00  00",        // RESET_B3_IND
        "0D 00 05 00 88 82 01 00  01 01 01 00  00",        // CONNECT_B3_T90_ACTIVE_IND
    };
    for (const char* hex : unanswered) {
        SCOPED_TRACE(hex);
        const Handled h = handle(hexBytes(hex));
        EXPECT_FALSE(h.answer.has_value());
        EXPECT_TRUE(h.log.empty());
    }
}

TEST(TraceIndication, DirectionValues) {
    EXPECT_EQ(frameDirectionFlagFor(8), 1);
    EXPECT_EQ(frameDirectionFlagFor(4), 0);
    EXPECT_EQ(frameDirectionFlagFor(0), 0);
    EXPECT_EQ(traceDirectionCharFor(4), '>');
    EXPECT_EQ(traceDirectionCharFor(8), '<');
    EXPECT_EQ(traceDirectionCharFor(0), '<');
}

}  // namespace
}  // namespace linovex::capi
