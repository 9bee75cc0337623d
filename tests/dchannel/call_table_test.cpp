// The call table: what the elements put into a record, the channel rows, the time-outs and
// the clock adjustment.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "dchannel/call_table.h"
#include "engine_fixture.h"

namespace linovex::testing {
namespace {

// Runs hex-coded elements and hand-set records through the engine's call table and checks the
// resulting fields, indices, log lines and clock settings. Element tests go through take(), which
// lets the engine decode into one record; state tests use busy() to occupy a record and then call
// the table or CheckCallTimeouts directly. Controller n owns the ten records from (n - 1) * 10 on,
// so index 25 belongs to controller 3. googletest builds a new fixture for each test, but cases
// looped inside one test share the engine and have to reset what they touch.
class CallTableTest : public EngineTest {
protected:
    // Returns a reference to the table's own record, not a copy. A second take() with the same
    // index adds to what the first one left there, and a reference obtained earlier shows the
    // change.
    CallRecord& take(const char* elementsHex, int index = 0) {
        const auto octets = hexOctets(elementsHex);
        engine.TakeCallElements(index, octets.data(), octets.size());
        return engine.calls.record(index);
    }
    // Sets just the three fields that mark a record as occupied. TEI, call reference, time-out and
    // tick stay as they were, so a test that depends on one of them has to set it itself.
    void busy(int index, CallState state, std::uint32_t channel, std::uint8_t active = 1) {
        CallRecord& r = engine.calls.record(index);
        r.state = state;
        r.bChannel = channel;
        r.bActive = active;
    }
};

// Two records with equal fields are equal whatever their padding holds (memcmp saw a change
// there), and a change in any one field is one.
TEST(CallRecordTest, EqualityLooksAtTheFieldsNotThePadding) {
    // The two buffers get complementary bit patterns before the records are constructed in them,
    // so a byte that construction does not write differs between the two. A field left without an
    // initial value would therefore fail the first comparison as well.
    alignas(CallRecord) unsigned char first[sizeof(CallRecord)];
    alignas(CallRecord) unsigned char second[sizeof(CallRecord)];
    std::memset(first, 0xAA, sizeof first);
    std::memset(second, 0x55, sizeof second);
    CallRecord* a = new (first) CallRecord;
    CallRecord* b = new (second) CallRecord;
    EXPECT_TRUE(*a == *b);
    b->startTime.millisecond = 1;
    EXPECT_FALSE(*a == *b);
    // Taking the first change back makes the number text the sole difference. The changed byte is
    // the last of the array, so the comparison has to cover the whole array and not stop at a
    // terminator.
    b->startTime.millisecond = 0;
    b->redirNumber[kNumberTextSize - 1] = '1';
    EXPECT_FALSE(*a == *b);
}

// One place says which number is the own one: the called number of an incoming call, the
// calling number of an outgoing one; a field without its terminator is read to its end.
TEST(CallRecordTest, OwnAndRemoteNumberFollowTheDirection) {
    CallRecord r;
    // Five bytes are the four digits and the terminator. The calling number is filled to its last
    // byte with no terminator, so reading it as a plain C string would run on into whatever
    // follows the array.
    std::memcpy(r.calledNumber, "4711", 5);
    std::memset(r.callingNumber, '3', sizeof r.callingNumber);
    r.incoming = 1;
    EXPECT_EQ(ownNumber(r), "4711");
    EXPECT_EQ(remoteNumber(r), std::string(kNumberTextSize, '3'));
    r.incoming = 0;
    EXPECT_EQ(ownNumber(r), std::string(kNumberTextSize, '3'));
    EXPECT_EQ(remoteNumber(r), "4711");
}

// Each element is an identifier, a length and that many octets. In 6C 0B 21 83 33 30 ..., 0B
// announces eleven octets: 21 marks a national number, 83 is the screening octet, and the nine
// digits 301234567 follow. The national type puts one 0 in front, giving 0301234567; the
// international type 11 puts 00 in front. A called number (70) gets no prefix whatever its type,
// while a connected number (4C) does get one and lands in the called field.
TEST_F(CallTableTest, NumbersFromTheElements) {
    struct Case {
        const char* name;
        const char* elements;
        const char* called;
        const char* calling;
        const char* redir;
    };
    // The limits are worked out in octets. Length 24 hex is 36: one type octet and 35 digits, of
    // which 29 are kept. The cut element announces eleven octets but has four, so the two digits
    // present still count and give 030. In the cases that are too short, the octet 96 lies behind
    // the announced length and must leave no trace in the number.
    const Case cases[] = {
        {"national calling number", "6C 0B 21 83 33 30 31 32 33 34 35 36 37", "", "0301234567", ""},
        {"second calling number replaces the first", "6C 0B 21 83 33 30 31 32 33 34 35 36 37 6C 06 01 80 31 32 33 34",
         "", "1234", ""},
        {"international calling number", "6C 05 11 80 34 39 38", "", "00498", ""},
        {"called number without prefix", "70 05 C1 31 32 33 34", "1234", "", ""},
        {"called number with national type still without prefix", "70 03 A1 31 32", "12", "", ""},
        {"connected number replaces the called number", "70 03 C1 39 39 4C 05 21 80 35 35 35", "0555", "", ""},
        {"redirecting number after the reason octet", "74 06 21 03 8F 31 32 33", "", "", "0123"},
        {"redirecting number without reason octet", "74 05 21 83 31 32 33", "", "", "0123"},
        {"redirection number", "76 05 01 80 37 38 39", "", "", "789"},
        // Octet 3 with bit 8 set ends the group: the digits follow at once (terminals send
        // their own number so); reading a screening octet there would lose the first digit.
        {"calling number without screening octet", "6C 05 C1 34 37 31 32", "", "4712", ""},
        {"connected number without screening octet", "4C 04 A1 35 35 35", "0555", "", ""},
        {"redirecting number without screening octet", "74 04 A1 31 32 33", "", "", "0123"},
        {"empty redirecting number keeps the earlier one", "76 05 01 80 37 38 39 74 03 01 03 8F", "", "", "789"},
        {"number text keeps 29 characters", "70 24 C1 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35",
         "12345678901234567890123456789", "", ""},
        {"cut element", "6C 0B 21 83 33 30", "", "030", ""},
        {"too short: calling number of two octets", "6C 02 21 83 96", "", "", ""},
        {"too short: called number of one octet", "70 01 C1 96", "", "", ""},
        {"a zero octet ends the number", "70 04 C1 31 00 32", "1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed between cases because elements can leave a field alone: an empty redirecting
        // number keeps the earlier one, so a number from the previous case would otherwise show up
        // in the next.
        engine.calls.reset();
        const CallRecord& r = take(c.elements);
        EXPECT_STREQ(r.calledNumber, c.called);
        EXPECT_STREQ(r.callingNumber, c.calling);
        EXPECT_STREQ(r.redirNumber, c.redir);
    }
}

TEST_F(CallTableTest, ChannelBearerHlcAndService) {
    struct Case {
        const char* name;
        const char* elements;
        std::uint32_t channel;
        std::uint8_t bearer;
        std::uint8_t hlc;
        std::uint8_t service;
    };
    // Bearer and HLC are stored without bit 8: 88 becomes 08, and the second HLC octet A1 becomes
    // 21. The channel is the low two bits of its octet, so 89 gives 1 and 83 gives 3. The service
    // depends on both values: bearer 00 alone is service 1, and together with HLC 01 it is 16.
    const Case cases[] = {
        {"B1", "18 01 89", 1, kNoBearer, 0, 0},
        {"any channel", "18 01 83", 3, kNoBearer, 0, 0},
        {"speech with telephony", "04 03 80 90 A3 7D 02 91 81", 0, 0x00, 0x01, 16},
        {"speech alone", "04 03 80 90 A3", 0, 0x00, 0, 1},
        {"unrestricted digital", "04 02 88 90", 0, 0x08, 0, 2},
        {"3.1 kHz audio", "04 03 90 90 A3", 0, 0x10, 0, 4},
        {"7 kHz audio", "04 02 91 90", 0, 0x11, 0, 5},
        {"video", "04 02 98 90", 0, 0x18, 0, 27},
        {"fax group 3", "04 03 90 90 A3 7D 02 91 84", 0, 0x10, 0x04, 17},
        {"fax group 4", "04 02 88 90 7D 02 91 A1", 0, 0x08, 0x21, 18},
        {"teletex", "04 02 88 90 7D 02 91 A4", 0, 0x08, 0x24, 19},
        {"bearer of one octet is enough for the table", "04 01 88 96", 0, 0x08, 0, 2},
        {"restricted digital is no service", "04 02 89 90", 0, 0x09, 0, 0},
        {"HLC of one octet is too short", "7D 01 91 96", 0, kNoBearer, 0, 0},
        {"channel of length 0", "18 00 96", 0, kNoBearer, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Freeing puts the bearer back to kNoBearer and clears channel, HLC and service. Without
        // it the cases that expect no service would see the one of the case before, since an
        // unknown bearer does not overwrite it.
        engine.calls.FreeCall(0);
        const CallRecord& r = take(c.elements);
        EXPECT_EQ(r.bChannel, c.channel);
        EXPECT_EQ(r.bearer, c.bearer);
        EXPECT_EQ(r.hlc, c.hlc);
        EXPECT_EQ(r.service, c.service);
    }
}

TEST_F(CallTableTest, UnknownBearerKeepsTheEarlierService) {
    CallRecord& r = take("04 02 88 90");
    ASSERT_EQ(r.service, 2);
    // Bearer 09 has no service of its own. On a fresh record that leaves 0, as in the table above;
    // here the 2 from the first call has to survive.
    take("04 02 89 90");
    EXPECT_EQ(r.service, 2);
}

TEST_F(CallTableTest, FindCallMatchesOwnTeiOrGroupTei) {
    CallTable& t = engine.calls;
    CallRecord& broadcast = t.record(12);
    broadcast.state = CallState::SetUp;
    broadcast.callRef = 1;
    broadcast.tei = kGroupTei;
    CallRecord& own = t.record(13);
    own.state = CallState::Connected;
    own.callRef = 2;
    own.tei = 0x81;
    // The arguments are controller, call reference and TEI. Record 12 holds the group TEI, so an
    // answer from any terminal, here 83, finds it; record 13 holds 81 and is found for that TEI
    // alone.
    EXPECT_EQ(t.FindCall(2, 1, 0x83), 12);
    EXPECT_EQ(t.FindCall(2, 2, 0x81), 13);
    EXPECT_EQ(t.FindCall(2, 2, 0x83), kNoCall);
    EXPECT_EQ(t.FindCall(1, 1, 0x83), kNoCall) << "another controller's records";
    // Controller numbers outside the table give kNoCall instead of an index computed from them.
    EXPECT_EQ(t.FindCall(0, 1, 0xFF), kNoCall);
    EXPECT_EQ(t.FindCall(9, 1, 0xFF), kNoCall);
    own.state = CallState::Free;
    EXPECT_EQ(t.FindCall(2, 2, 0x81), kNoCall) << "free records are never found";
}

TEST_F(CallTableTest, FreeAndClear) {
    CallTable& t = engine.calls;
    EXPECT_EQ(t.FindFreeCall(3), 20);
    // Occupies all ten records of controller 3. The search must then report kNoCall and not go on
    // into the records of controller 4, which are still free.
    for (int i = 20; i < 30; ++i) busy(i, CallState::SetUp, 1);
    EXPECT_EQ(t.FindFreeCall(3), kNoCall);
    CallRecord& r = t.record(25);
    r.tei = 0x81;
    r.callRef = 7;
    r.incoming = 1;
    r.stateTick = 42;
    r.logged = 1;
    std::strcpy(r.calledNumber, "5551");
    // The return value is the first index of the controller's block, not a count. The reference r
    // stays usable, so the checks below look at slot 25 after it was freed.
    EXPECT_EQ(t.ClearControllerCalls(3), 20);
    EXPECT_EQ(t.FindFreeCall(3), 20);
    EXPECT_EQ(r.state, CallState::Free);
    EXPECT_STREQ(r.calledNumber, "");
    EXPECT_EQ(r.bearer, kNoBearer);
    EXPECT_EQ(r.logged, 0);
    EXPECT_EQ(r.tei, 0x81) << "FreeCall keeps tei, callRef, incoming and stateTick";
    EXPECT_EQ(r.callRef, 7);
    EXPECT_EQ(r.incoming, 1);
    EXPECT_EQ(r.stateTick, 42u);
    EXPECT_EQ(t.ClearControllerCalls(0), kNoCall);
    EXPECT_EQ(t.ClearControllerCalls(9), kNoCall);
}

TEST_F(CallTableTest, FreeRingingCallsTakesOnlyBroadcastSetUpsOnThatChannel) {
    CallTable& t = engine.calls;
    // Record 0 meets all conditions; each of the other three misses exactly one: record 1 has its
    // own TEI, record 2 is connected, record 3 is on channel 2.
    busy(0, CallState::SetUp, 1);
    t.record(0).tei = kGroupTei;
    busy(1, CallState::SetUp, 1);
    t.record(1).tei = 0x81;
    busy(2, CallState::Connected, 1);
    t.record(2).tei = kGroupTei;
    busy(3, CallState::SetUp, 2);
    t.record(3).tei = kGroupTei;
    t.FreeRingingCalls(1, 1);
    EXPECT_EQ(t.record(0).state, CallState::Free);
    EXPECT_EQ(t.record(1).state, CallState::SetUp);
    EXPECT_EQ(t.record(2).state, CallState::Connected);
    EXPECT_EQ(t.record(3).state, CallState::SetUp);
}

TEST_F(CallTableTest, WaitingCall) {
    // Both calls are connected and differ in bActive: the active one in the lower slot is passed
    // over, and the one with 0 counts as waiting.
    busy(10, CallState::Connected, 1, 1);
    busy(11, CallState::Connected, 2, 0);
    EXPECT_EQ(engine.calls.FindWaitingCall(2), 11);
    EXPECT_EQ(engine.calls.FindWaitingCall(1), kNoCall);
}

TEST_F(CallTableTest, ChannelRows) {
    struct Record {
        int slot;
        CallState state;
        std::uint32_t channel;
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        int row1;
        int row2;
        int connected;
    };
    constexpr CallState kSetUp = CallState::SetUp;
    constexpr CallState kOut = CallState::Outgoing;
    constexpr CallState kConnected = CallState::Connected;
    // Slots count from controller 2's first record, so slot 1 is expected as index 11. Rows follow
    // the channel: with slot 1 on channel 2 and slot 2 on channel 1, row 1 shows 12 and row 2
    // shows 11. For the same channel the state decides, not the slot: the outgoing call in slot 1
    // beats the set-up in slot 0. A connected call on channel 3 is neither shown nor counted.
    const Case cases[] = {
        {"nothing", {}, kNoCall, kNoCall, 0},
        {"two connected calls win over an outgoing one", {{0, kOut, 0}, {1, kConnected, 2}, {2, kConnected, 1}}, 12, 11, 2},
        {"connected without channel, ringing without channel", {{0, kSetUp, 0}, {1, kConnected, 0}}, 11, 10, 1},
        {"channel 2 call goes to row 2", {{0, kSetUp, 2}}, kNoCall, 10, 0},
        {"two calls without channel fill both rows", {{0, kOut, 0}, {1, kOut, 0}}, 10, kNoCall, 0},
        {"any channel is never shown", {{0, kConnected, 3}, {1, kSetUp, 3}}, kNoCall, kNoCall, 0},
        {"outgoing before set up", {{0, kSetUp, 1}, {1, kOut, 1}}, 11, kNoCall, 0},
        {"set up on B2 beside connected B1", {{0, kSetUp, 2}, {1, kConnected, 1}}, 11, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.calls.reset();
        for (const auto& r : c.records) busy(10 + r.slot, r.state, r.channel);
        // 99 is no expected result, so a row that the selection leaves unwritten fails the check.
        int row1 = 99;
        int row2 = 99;
        EXPECT_EQ(engine.calls.SelectChannelCalls(2, row1, row2), c.connected);
        EXPECT_EQ(row1, c.row1);
        EXPECT_EQ(row2, c.row2);
    }
    // 0 would be a valid record index, so these start values show that both rows are set to
    // kNoCall even when the controller number is out of range.
    int row1 = 0;
    int row2 = 0;
    EXPECT_EQ(engine.calls.SelectChannelCalls(9, row1, row2), 0);
    EXPECT_EQ(row1, kNoCall);
    EXPECT_EQ(row2, kNoCall);
}

TEST_F(CallTableTest, TimeoutLogsAndFreesOneRecordPerCall) {
    CallTable& t = engine.calls;
    busy(0, CallState::SetUp, 1);
    CallRecord& r = t.record(0);
    r.incoming = 1;
    r.timeValid = 1;
    r.startTime = clock.localTime();
    r.stateTick = clock.tickCount();
    r.timeout = kIncomingSetupTimeout;
    std::strcpy(r.calledNumber, "5551");
    std::strcpy(r.callingNumber, "0301234567");
    busy(15, CallState::Connected, 2);
    // The comparison is strict: at exactly 15000 ms the record stays, and one millisecond later it
    // is freed. The result is the number of the controller whose record was freed, or 0 if there
    // was none.
    clock.advance(15000);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 0) << "15000 ms are not yet past the time-out";
    clock.advance(1);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 1);
    EXPECT_EQ(r.state, CallState::Free);
    // For this incoming call the own number, 5551, comes before the remote one.
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,0,<,5551,0301234567\r\n");
    EXPECT_EQ(services.sounds, std::vector<std::string>{"hangup.wav"});
    EXPECT_EQ(engine.CheckCallTimeouts(8), 0) << "the connected call has no time-out";
    EXPECT_EQ(t.record(15).state, CallState::Connected);
}

TEST_F(CallTableTest, TimeoutAcrossTheTickWrap) {
    // The start lies 4096 ticks before the 32-bit wrap, so after 20000 ms the counter reads 15904,
    // less than stateTick. Only the unsigned difference still gives the true age of 20000; after
    // 10001 more it is 30001 and past the time-out.
    clock.setTick(0xFFFFF000u);
    busy(0, CallState::Outgoing, 1);
    CallRecord& r = engine.calls.record(0);
    r.stateTick = clock.tickCount();
    r.timeout = kOutgoingTimeout;
    r.logged = 1;
    clock.advance(20000);  // the tick count wraps
    EXPECT_EQ(engine.CheckCallTimeouts(8), 0);
    clock.advance(10001);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 1);
    EXPECT_TRUE(services.sounds.empty()) << "an already logged call is not logged again";
}

TEST_F(CallTableTest, CountLimitsTheControllersLookedAt) {
    // Record 25 belongs to controller 3. The argument is how many controllers are looked at, so 2
    // stops before it and 3 reaches it.
    busy(25, CallState::SetUp, 1);
    engine.calls.record(25).timeout = 1;
    engine.calls.record(25).stateTick = clock.tickCount();
    clock.advance(10);
    EXPECT_EQ(engine.CheckCallTimeouts(2), 0);
    EXPECT_EQ(engine.CheckCallTimeouts(3), 3);
}

TEST_F(CallTableTest, NoRRFramesForAMinuteFreesEveryBusyRecordWithoutLog) {
    // Neither record gets a time-out, so the missing RR frames are what frees them. Records 0 and
    // 31 belong to controllers 1 and 4; one call frees one record, so it takes two calls,
    // returning 1 and then 4, before the third returns 0.
    busy(0, CallState::Connected, 1);
    busy(31, CallState::SetUp, 0);
    engine.calls.record(0).timeValid = 1;
    clock.advance(60000);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 0) << "60 seconds are not more than 60";
    clock.advance(1000);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 1);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 4);
    EXPECT_EQ(engine.CheckCallTimeouts(8), 0);
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(services.sounds.empty());
}

TEST_F(CallTableTest, ClockAdjustment) {
    struct Case {
        const char* name;
        int pcMinute;
        int pcSecond;
        const char* elements;
        int settings;
        int second;
        const char* status;
        int matchCount;
    };
    // The element 29 05 04 03 05 0C 1E reads as year 04, month 3, day 5, 12:30, with no seconds.
    // The clock is moved no further than needed: a PC at 12:31:40 goes back to 12:30:59, one at
    // 12:29:10 goes forward to 12:30:00. Near the full hour, with the PC at minute 58 or the
    // network at 55 (37 hex), nothing is set and the match count stays.
    const Case cases[] = {
        {"PC ahead", 31, 40, "29 05 04 03 05 0C 1E", 1, 59, "(-) 12:30", 0},
        {"PC behind", 29, 10, "29 05 04 03 05 0C 1E", 1, 0, "(+) 12:30", 0},
        {"PC near the full hour", 58, 0, "29 05 04 03 05 0C 1E", 0, 0, nullptr, 3},
        {"network near the full hour", 30, 0, "29 05 04 03 05 0C 37", 0, 0, nullptr, 3},
        {"same minute counts", 30, 5, "29 05 04 03 05 0C 1E", 0, 0, nullptr, 4},
        {"six octets are no date/time for the clock", 29, 10, "29 06 04 03 05 0C 1E 00", 0, 0, nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClockOption = 1;
        // Starting from 3 keeps the outcomes apart: 0 after a setting, 4 after a matching minute,
        // 3 when the element was passed over.
        engine.ClockMatchCount = 3;
        services.clockSettings.clear();
        services.statusLines.clear();
        LocalTime pc = engineTestStart();
        pc.hour = 12;
        pc.minute = c.pcMinute;
        pc.second = c.pcSecond;
        // Not zero, so the check for millisecond 0 proves that the setting cleared it.
        pc.millisecond = 480;
        clock.setLocalTime(pc);
        take(c.elements);
        ASSERT_EQ(static_cast<int>(services.clockSettings.size()), c.settings);
        if (c.settings == 1) {
            const LocalTime& set = services.clockSettings.front();
            EXPECT_EQ(set.hour, 12);
            EXPECT_EQ(set.minute, 30);
            EXPECT_EQ(set.second, c.second);
            EXPECT_EQ(set.millisecond, 0);
            EXPECT_EQ(set.day, 5);
            ASSERT_EQ(services.statusLines.size(), 1u);
            EXPECT_EQ(services.statusLines.front(), c.status);
        } else {
            EXPECT_TRUE(services.statusLines.empty());
        }
        EXPECT_EQ(engine.ClockMatchCount, c.matchCount);
    }
}

TEST_F(CallTableTest, ClockAdjustmentNeedsTheOption) {
    LocalTime pc = engineTestStart();
    // The same PC time and element set the clock in the next test, where ClockOption is 1; here
    // the option is left as the fixture has it.
    pc.minute = 31;
    clock.setLocalTime(pc);
    take("29 05 04 03 05 0C 1E");
    EXPECT_TRUE(services.clockSettings.empty());
}

TEST_F(CallTableTest, ClockAdjustmentLeavesTheStatusLineToTheAlarm) {
    engine.ClockOption = 1;
    // The alarm holds back the status text alone: the clock is still set once.
    engine.PremiumAlarm = 1;
    LocalTime pc = engineTestStart();
    pc.minute = 31;
    clock.setLocalTime(pc);
    take("29 05 04 03 05 0C 1E");
    EXPECT_EQ(services.clockSettings.size(), 1u);
    EXPECT_TRUE(services.statusLines.empty());
}

}  // namespace
}  // namespace linovex::testing
