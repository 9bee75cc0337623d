// Frame intake and message decoding: what each frame does to the call table, the trace,
// the sounds, the status line and the call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dchannel/engine.h"
#include "engine_fixture.h"
#include "phonebook/phone_book.h"

namespace linovex::testing {
namespace {

// Direction codes handed to SetTraceDirection. message() also derives the address octet and the
// call reference flag from them, so a test names the sender once and the frame agrees with it.
constexpr std::uint8_t kNetwork = 4;
constexpr std::uint8_t kUser = 8;

// Elements of a typical outgoing SETUP from 5551: bearer speech, calling 5551, HLC telephony.
const std::string kOutgoingFrom5551 = "04 03 80 90 A3 6C 06 01 80 35 35 35 31 7D 02 91 81 ";

// Drives the engine with raw frames only, then reads the outcome from the call table, the
// in-memory files and the recorded events. Time moves only when a test advances the clock, so
// durations and ticks are exact.
class FrameDecoder : public EngineTest {
protected:
    // Sets the direction before decoding, because the frame line of the trace shows it. The octets
    // live in a local vector, so a change the engine makes in place is lost to the caller. The
    // result is the engine's own: 1 for a decoded frame, 0 for one it passes over.
    int feed(std::uint32_t controller, std::uint8_t direction, const std::string& hex) {
        auto octets = hexOctets(hex);
        engine.SetTraceDirection(direction);
        return engine.DecodeDChannelFrame(controller, octets.data(), static_cast<int>(octets.size()));
    }
    // An I frame of terminal tei with a one-octet call reference (flag set when from the network).
    int message(std::uint8_t tei, std::uint8_t direction, std::uint8_t callRef, std::uint8_t type,
                const std::string& elements = "", std::uint32_t controller = 1) {
        char head[64];
        // Call 3 goes out as 83 from the network and 03 from the terminal, and both must find the
        // same record. The flag follows the direction alone, whichever side set up the call; that
        // works because the engine drops the flag, as CallReferences checks.
        const unsigned ref = direction == kNetwork ? (callRef | 0x80u) : callRef;
        std::snprintf(head, sizeof head, "%s %02X 00 00 08 01 %02X %02X ", direction == kNetwork ? "02" : "00", tei,
                      ref, type);
        return feed(controller, direction, head + elements);
    }
    // The index runs over the whole table, not one controller: controller 1 has records 0 to 9,
    // and controller 2 starts at 10.
    const CallRecord& rec(int index) { return engine.calls.record(index); }
};

TEST_F(FrameDecoder, BroadcastSetupInAUIFrame) {
    EXPECT_EQ(feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 89"), 1);
    EXPECT_EQ(trace(),
              "05.03.04 14:05:00.00  >UI    02 FF 03 08 01 01 05 18 01 89\r\n"
              "    SETUP             TEI=FF CallRef=01\r\n"
              "       B-Channel      01\r\n");
    const CallRecord& r = rec(0);
    EXPECT_EQ(r.state, CallState::SetUp);
    EXPECT_EQ(r.tei, 0xFF);
    EXPECT_EQ(r.callRef, 1);
    EXPECT_EQ(r.incoming, 1);
    // A ringing incoming call gets 15 seconds, an outgoing SETUP 30 (see
    // OutgoingCallConnectedAndClearedRemotely). The tick below is the fixture's start tick, as the
    // clock has not moved.
    EXPECT_EQ(r.timeout, 15000u);
    EXPECT_EQ(r.stateTick, 100000u);
    // The channel comes from the low bits of the channel element's last octet: 89 gives 1, and 8A
    // gives 2 in ParkAndResume.
    EXPECT_EQ(r.bChannel, 1u);
    EXPECT_EQ(services.sounds, std::vector<std::string>{"klingeln.wav"});
    EXPECT_EQ(engine.LastFrameTime, clock.secondsSince1970());
}

// The option silences the sound and nothing else: the call must still be entered in the table.
TEST_F(FrameDecoder, NoSoundWithoutTheOption) {
    engine.SoundOption = 0;
    feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 89");
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_EQ(rec(0).state, CallState::SetUp);
}

TEST_F(FrameDecoder, PollBitIsClearedInPlaceAndInTheTrace) {
    // Calls the engine directly instead of through feed(), since the test has to see its own
    // buffer change: control octet 13 is 03 with the poll bit 10 added.
    auto octets = hexOctets("02 FF 13 08 01 01 7B");
    EXPECT_EQ(engine.DecodeDChannelFrame(1, octets.data(), static_cast<int>(octets.size())), 1);
    EXPECT_EQ(octets[2], 0x03);
    // The first 20 characters are the date and time. The blanks before UI hold no direction mark,
    // because no direction was set for this frame.
    EXPECT_EQ(trace().substr(20), "   UI    02 FF 03 08 01 01 7B\r\n    INFORMATION       TEI=FF CallRef=01\r\n");
}

TEST_F(FrameDecoder, FramesThatAreNotDecoded) {
    struct Case {
        const char* name;
        const char* frame;
        std::uint32_t controller;
    };
    // Each row fails for a different reason: address, missing message, frame type, length or
    // controller number. The two controller rows reuse a SETUP that would otherwise be decoded, so
    // only the number can be the cause of the refusal.
    const Case cases[] = {
        {"TEI management UI frame", "FE FF 03 0F 12 34 01 FF", 1},
        {"UI frame without discriminator", "02 FF 03", 1},
        {"RNR", "02 81 05 02", 1},
        {"SABME with poll", "02 81 7F", 1},
        {"UA", "02 81 73", 1},
        {"two octets", "02 81", 1},
        {"controller 0", "02 FF 03 08 01 01 05", 0},
        {"controller 9", "02 FF 03 08 01 01 05", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.controller, kNetwork, c.frame), 0);
    }
    // No file at all, so not even a frame line was traced: the refusal comes before the trace,
    // unlike for the malformed messages further down.
    EXPECT_TRUE(services.files.empty());
    EXPECT_EQ(rec(0).state, CallState::Free);
    // A negative length and a null pointer must be turned away before any octet is read. The null
    // case carries a plausible length of 10, so a check of the length alone would not catch it.
    std::uint8_t none = 0;
    EXPECT_EQ(engine.DecodeDChannelFrame(1, &none, -1), 0);
    EXPECT_EQ(engine.DecodeDChannelFrame(1, nullptr, 10), 0);
}

TEST_F(FrameDecoder, RRFramesSetTheRRTimeOnly) {
    // The fixture starts LastRRTime at the current second. Without moving the clock before each
    // frame, a frame that left the time alone would pass as well.
    clock.advance(5000);
    EXPECT_EQ(feed(1, kNetwork, "02 81 01 04"), 0);
    EXPECT_EQ(engine.LastRRTime, clock.secondsSince1970());
    clock.advance(5000);
    EXPECT_EQ(feed(1, kNetwork, "02 81 11 04"), 0);
    EXPECT_EQ(engine.LastRRTime, clock.secondsSince1970());
    EXPECT_TRUE(services.files.empty());
}

TEST_F(FrameDecoder, CallReferences) {
    struct Case {
        const char* name;
        const char* frame;
        const char* nameLine;
    };
    // Only the last octet of the reference counts, less its top bit: 81 and 01 both read as 01,
    // and the two octets 01 85 read as 05. A reference of length zero reads as 00 and the message
    // is still decoded.
    const Case cases[] = {
        {"flag set", "02 81 00 00 08 01 81 7B", "    INFORMATION       TEI=81 CallRef=01\r\n"},
        {"flag clear", "00 81 00 00 08 01 01 7B", "    INFORMATION       TEI=81 CallRef=01\r\n"},
        {"two octets", "00 81 00 00 08 02 01 85 7B", "    INFORMATION       TEI=81 CallRef=05\r\n"},
        {"dummy call reference", "00 81 00 00 08 00 7B", "    INFORMATION       TEI=81 CallRef=00\r\n"},
        {"type without a name", "00 81 00 00 08 01 01 4A", "    Q931(4A)          TEI=81 CallRef=01\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the trace would still begin with the first case's lines, and the search for
        // the first line end would find those.
        services.files.clear();
        EXPECT_EQ(feed(1, kUser, c.frame), 1);
        const std::string t = trace();
        ASSERT_NE(t.find("\r\n"), std::string::npos);
        EXPECT_EQ(t.substr(t.find("\r\n") + 2), c.nameLine);
    }
}

TEST_F(FrameDecoder, MalformedMessagesEndAfterTheFrameLine) {
    // In order: a reference of three octets, no reference length, a reference with no type after
    // it, again no type, and no discriminator. The first would be a SETUP (05) if its length were
    // accepted, hence the check for a free record at the end.
    for (const char* frame : {"00 81 00 00 08 03 01 02 03 05", "00 81 00 00 08", "00 81 00 00 08 02 01",
                              "00 81 00 00 08 01 01", "00 81 00 00"}) {
        SCOPED_TRACE(frame);
        services.files.clear();
        // Still 1: the frame itself was accepted and traced, and only the message inside it could
        // not be read.
        EXPECT_EQ(feed(1, kUser, frame), 1);
        const std::string t = trace();
        // The first line end being the last two characters proves that there is exactly one line.
        EXPECT_EQ(t.find("\r\n"), t.size() - 2) << "only the frame line";
    }
    EXPECT_EQ(rec(0).state, CallState::Free);
}

TEST_F(FrameDecoder, SetupIsDroppedWhenTheControllerIsFull) {
    // Fills all ten records of controller 1, so the SETUP finds no place. It must not push out a
    // running call, and its elements are not decoded either, so no status text appears.
    for (int i = 0; i < 10; ++i) engine.calls.record(i).state = CallState::Connected;
    message(0x81, kUser, 5, 0x05, kOutgoingFrom5551);
    const std::string nameLine = "    SETUP             TEI=81 CallRef=05\r\n";
    ASSERT_GE(trace().size(), nameLine.size());
    EXPECT_EQ(trace().substr(trace().size() - nameLine.size()), nameLine) << "no element lines after the name line";
    EXPECT_TRUE(services.statusLines.empty());
}

// A SUSPEND_ACK makes sense only for a call already in the table, so it takes no record, not even
// a free one. SETUP_ACK differs: it opens a record for an unknown call.
TEST_F(FrameDecoder, SuspendAckOfAnUnknownCallIsDropped) {
    message(0x81, kNetwork, 5, 0x2D, "18 01 89");
    EXPECT_EQ(trace().substr(trace().find("\r\n") + 2), "    SUSPEND_ACK       TEI=81 CallRef=05\r\n");
    EXPECT_TRUE(services.sounds.empty());
}

TEST_F(FrameDecoder, OtherMessagesNeedingARecordTakeTheFirstWhenAllAreBusy) {
    for (int i = 0; i < 10; ++i) engine.calls.record(i).state = CallState::Connected;
    message(0x81, kNetwork, 9, 0x07, "18 01 8A");
    EXPECT_EQ(rec(0).callRef, 9);
    EXPECT_EQ(rec(0).state, CallState::Connected);
    // Reusing record 0 also clears the controller's other nine records, so the calls they held are
    // gone from the table. Anyone changing how a record is chosen has to keep both effects in
    // mind.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(rec(i).state, CallState::Free);
}

TEST_F(FrameDecoder, OutgoingCallConnectedAndClearedRemotely) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    EXPECT_EQ(rec(0).timeout, 30000u);
    EXPECT_EQ(rec(0).incoming, 0);
    // Together with the 8700 ms below this makes 9 seconds from SETUP to CONNECT. The log then
    // shows 14:05:09, the time of the connection and not of the SETUP.
    clock.advance(300);
    message(0x81, kNetwork, 3, 0x02, "18 01 89");
    EXPECT_EQ(rec(0).state, CallState::SetUp) << "CALL_PROCEEDING of the same call keeps state 1";
    clock.advance(8700);  // 14:05:09.000
    message(0x81, kNetwork, 3, 0x07);
    EXPECT_EQ(rec(0).state, CallState::Connected);
    EXPECT_EQ(rec(0).bActive, 1);
    EXPECT_EQ(rec(0).timeout, 0u);
    // 83.4 seconds are logged as 01:23, so the fraction is not simply rounded up; only a
    // connection of under half a second is shown to be raised, to 00:01, in
    // DurationRoundsAShortCallUp.
    clock.advance(83400);
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    // The fourth field is not the cause value. Outgoing calls show 16 here, while incoming calls
    // cleared with the same cause octet 90 show 1 when answered and 0 when not.
    EXPECT_EQ(log(), "05.03.2004,14:05:09,01:23,16,>,5551,0301234567\r\n");
    EXPECT_EQ(rec(0).bActive, 0);
    EXPECT_EQ(rec(0).timeout, 30000u);
    EXPECT_EQ(rec(0).logged, 1);
    // RELEASE and RELEASE_COMPLETE also clear the call, but it is already marked as logged. They
    // add neither a second line nor a second hangup sound, and the record ends up free.
    message(0x81, kUser, 3, 0x4D);
    message(0x81, kNetwork, 3, 0x5A);
    EXPECT_EQ(rec(0).state, CallState::Free);
    EXPECT_EQ(services.sounds, (std::vector<std::string>{"ruf.wav", "connect.wav", "hangup.wav"}));
    EXPECT_EQ(services.statusLines, (std::vector<std::string>{"5551>0301234567", "5551>0301234567",
                                                              "5551>0301234567: 3490 aufgelegt"}));
    EXPECT_EQ(log(), "05.03.2004,14:05:09,01:23,16,>,5551,0301234567\r\n") << "logged once";
    EXPECT_EQ(engine.LogWritten, 1);
}

// Tick 0 is a valid time of connection and must not be taken for "never connected", which would
// log 00:00 instead of 00:05. Setting the tick leaves the calendar time at 14:05:00.
TEST_F(FrameDecoder, ConnectionAtTickZeroStillHasItsDuration) {
    clock.setTick(0);  // the first millisecond of a replay, or the wrap of the tick count
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x07);
    clock.advance(5000);
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:05,16,>,5551,0301234567\r\n");
}

// With more than one controller the own number is prefixed with the controller's number, 2-5551.
// With a single controller, as in the other tests, the prefix is left out.
TEST_F(FrameDecoder, LogLineOfControllerTwoOnATwoControllerSystem) {
    engine.ControllerCount = 2;
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"), 2);
    clock.advance(9000);
    message(0x81, kNetwork, 3, 0x07, "", 2);
    clock.advance(83400);
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90", 2);
    EXPECT_EQ(log(), "05.03.2004,14:05:09,01:23,16,>,2-5551,0301234567\r\n");
    // DISCONNECT writes the log line but does not free the record; that is left to RELEASE.
    EXPECT_EQ(rec(10).state, CallState::Connected);
}

TEST_F(FrameDecoder, DurationRoundsAShortCallUp) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x07);
    clock.advance(300);
    message(0x81, kUser, 3, 0x45, "08 02 80 90");
    // The second call is cleared without a CONNECT and stays at 00:00. The minimum of one second
    // applies to connected calls only.
    message(0x81, kUser, 4, 0x05, kOutgoingFrom5551 + calledNumber("0301234568"));
    message(0x81, kUser, 4, 0x45, "08 02 80 90");
    EXPECT_EQ(log(),
              "05.03.2004,14:05:00,00:01,16,>,5551,0301234567\r\n"
              "05.03.2004,14:05:00,00:00,16,>,5551,0301234568\r\n");
}

TEST_F(FrameDecoder, LocalClearingShowsLokalGetrennt) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x07);
    // The cause is the same 90 that gives "3490 aufgelegt" when the network sends it. Here the
    // terminal sends the DISCONNECT, and the direction decides the text.
    message(0x81, kUser, 3, 0x45, "08 02 80 90");
    EXPECT_EQ(rec(0).localClear, 1);
    EXPECT_EQ(services.statusLines.back(), "5551>0301234567: lokal getrennt");
}

TEST_F(FrameDecoder, BroadcastCallAnsweredByOneTerminal) {
    // The calling number element (6C) carries 301234567 with type octet 21, and the engine puts
    // the national 0 in front of it. Element 70 holds the called number 5551, element 74 the
    // redirecting number 5552, which shows up in the log as 5551<5552.
    const std::string setup = "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 "
                              "70 05 C1 35 35 35 31 74 07 01 03 8F 35 35 35 32";
    feed(1, kNetwork, setup);
    EXPECT_EQ(services.statusLines.back(), "5551<0301234567");
    // Two terminals ring for the one broadcast call, whose record has TEI FF. The CONNECT from 81
    // binds the record to that terminal, so later messages to 83 no longer match it.
    message(0x81, kUser, 1, 0x01);
    message(0x83, kUser, 1, 0x01);
    message(0x81, kUser, 1, 0x07);
    EXPECT_EQ(rec(0).tei, 0x81);
    services.statusLines.clear();
    // DISCONNECT and RELEASE to the terminal that did not answer no longer find the call.
    message(0x83, kNetwork, 1, 0x4D, "08 02 82 9A");
    EXPECT_EQ(rec(0).state, CallState::Connected);
    EXPECT_TRUE(services.statusLines.empty());
    clock.advance(5000);
    message(0x81, kNetwork, 1, 0x45, "08 02 82 90");
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:05,1,<,5551<5552,0301234567\r\n");
}

// The call is still ringing under TEI FF, so clearing one terminal does not end it. Timeout and
// state stay as the SETUP left them and nothing is logged; compare the RELEASE in
// ReleaseOfAnUnansweredBroadcastCallLogsAndFrees, which does end the call.
TEST_F(FrameDecoder, DisconnectToAnotherTerminalOnlySetsTheStatusText) {
    feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 89 6C 06 21 83 33 30 31 32 70 05 C1 35 35 35 31");
    services.statusLines.clear();
    message(0x83, kNetwork, 1, 0x45, "08 02 82 90");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(rec(0).timeout, 15000u);
    EXPECT_EQ(rec(0).state, CallState::SetUp);
    EXPECT_EQ(services.statusLines, std::vector<std::string>{"5551<03012: 3490 aufgelegt"});
}

TEST_F(FrameDecoder, CauseWithRecommendationOctetShowsTheCauseValue) {
    // Octet 3 without bit 8 is followed by the recommendation octet 3a; the cause value comes
    // after it, in the status line as in the trace (not the recommendation octet 0x80).
    feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 89 70 05 C1 35 35 35 31");
    services.statusLines.clear();
    message(0x83, kNetwork, 1, 0x45, "08 03 02 80 9F");
    EXPECT_EQ(services.statusLines, std::vector<std::string>{"5551<?: 349F Normaler Verbindungsabbau"});
    EXPECT_NE(trace().find("CAUSE          349F Normaler Verbindungsabbau\r\n"), std::string::npos);
}

TEST_F(FrameDecoder, ReleaseOfAnUnansweredBroadcastCallLogsAndFrees) {
    feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 8A 70 05 C1 35 35 35 31");
    message(0x81, kNetwork, 1, 0x4D, "08 02 82 90");
    EXPECT_EQ(rec(0).state, CallState::Free);
    // Without a calling number the log's last field stays empty, while the status text puts a
    // question mark in its place.
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,0,<,5551,\r\n");
    EXPECT_EQ(services.statusLines.back(), "5551<?: 3490 aufgelegt");
}

// Both calls were offered on B channel 1. Releasing call 1 must also free call 2, which is still
// ringing there, though no message named it.
TEST_F(FrameDecoder, ReleaseFreesOtherRingingRecordsOfTheChannel) {
    feed(1, kNetwork, "02 FF 03 08 01 01 05 18 01 89");
    feed(1, kNetwork, "02 FF 03 08 01 02 05 18 01 89");
    message(0x81, kUser, 1, 0x4D);
    EXPECT_EQ(rec(0).state, CallState::Free);
    EXPECT_EQ(rec(1).state, CallState::Free);
}

TEST_F(FrameDecoder, ParkAndResume) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x07, "18 01 89");
    message(0x81, kNetwork, 3, 0x2D);
    EXPECT_EQ(rec(0).bActive, 0);
    // A parked call keeps its record for three minutes, so that a resume can still find it.
    EXPECT_EQ(rec(0).timeout, 180000u);
    // The resumed call may have a new call reference: the waiting call takes it.
    message(0x81, kNetwork, 7, 0x2E, "18 01 8A");
    EXPECT_EQ(rec(0).bActive, 1);
    EXPECT_EQ(rec(0).callRef, 7);
    // The resumed call moves from channel 1 to channel 2, as the RESUME_ACK says (8A), but stays
    // in the same record.
    EXPECT_EQ(rec(0).bChannel, 2u);
    EXPECT_EQ(services.sounds.back(), "connect.wav");
}

// This is how a call looks when its SETUP was missed. The record is Outgoing, not SetUp, and gets
// the 30 seconds of an outgoing call.
TEST_F(FrameDecoder, SetupAckOfAnUnknownCallStartsAnOutgoingCall) {
    message(0x81, kNetwork, 6, 0x0D, "18 01 89");
    EXPECT_EQ(rec(0).state, CallState::Outgoing);
    EXPECT_EQ(rec(0).incoming, 0);
    EXPECT_EQ(rec(0).timeout, 30000u);
    EXPECT_EQ(services.sounds, std::vector<std::string>{"ruf.wav"});
}

TEST_F(FrameDecoder, PremiumRateDetection) {
    struct Case {
        const char* name;
        const char* called;
        bool alarm;
    };
    // Dropping the prefix 010190 from the first number leaves 0190123456, and dropping the access
    // digit 0 from the second leaves the same. Dropping one digit from 0049190123456 leaves
    // 049190123456, which does not match. The single 0 checks that a number too short for any
    // prefix is handled.
    const Case cases[] = {
        {"behind a call-by-call prefix", "010190190123456", true},
        {"behind a PBX access digit", "00190123456", true},
        {"0900 directly", "0900123456", true},
        {"international with 0049 is not", "0049190123456", false},
        {"ordinary number", "0301234567", false},
        {"single digit", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses call reference 3, so the table must be emptied or the SETUP would meet
        // the record of the case before. The alarm and its number would also carry over.
        engine.calls.reset();
        engine.PremiumAlarm = 0;
        engine.PremiumNumber.clear();
        services.statusLines.clear();
        message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber(c.called));
        EXPECT_EQ(engine.PremiumAlarm, c.alarm ? 1 : 0);
        if (c.alarm) {
            EXPECT_EQ(engine.PremiumNumber, c.called);
            EXPECT_EQ(engine.PremiumMsn, "5551");
            EXPECT_TRUE(services.statusLines.empty()) << "the status line is left to the alarm";
            EXPECT_EQ(engine.premiumAlarmText(), std::string("0190-Anruf entdeckt! 5551>") + c.called);
        } else {
            EXPECT_EQ(services.statusLines.size(), 1u);
        }
    }
}

// A terminal that dials digit by digit: SETUP without the number, SETUP_ACK, then one
// INFORMATION per digit with a called party number element.
class OverlapDialling : public FrameDecoder {
protected:
    void dial(const std::string& digits) {
        message(0x81, kUser, 3, 0x05, kOutgoingFrom5551);
        message(0x81, kNetwork, 3, 0x0D, "18 01 89");
        for (const char d : digits) {
            // Half a second per digit: ten digits take 5 seconds, which is why the log of the next
            // test starts at 14:05:05.
            clock.advance(500);
            message(0x81, kUser, 3, 0x7B, calledNumber(std::string(1, d)));
        }
    }
};

TEST_F(OverlapDialling, OrdinaryNumberReachesStatusAndLog) {
    dial("0301234567");
    EXPECT_STREQ(rec(0).calledNumber, "0301234567");
    EXPECT_EQ(services.statusLines.back(), "5551>0301234567");
    EXPECT_EQ(services.statusLines.front(), "5551>?") << "the SETUP itself carried no number";
    message(0x81, kNetwork, 3, 0x07);
    clock.advance(61000);
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    EXPECT_EQ(log(), "05.03.2004,14:05:05,01:01,16,>,5551,0301234567\r\n");
}

TEST_F(OverlapDialling, PremiumNumberRaisesTheAlarmOnce) {
    dial("019012345");
    EXPECT_EQ(engine.PremiumAlarm, 1);
    // The digits that follow the alarm must still update PremiumNumber without raising a second
    // event, so the number and the event are checked separately.
    EXPECT_EQ(services.alarms, std::vector<AlarmChange>{AlarmChange::Raised}) << "once per call, not per digit";
    EXPECT_EQ(engine.PremiumMsn, "5551");
    EXPECT_EQ(engine.PremiumNumber, "019012345") << "the alarm shows the number as dialled so far";
    EXPECT_EQ(engine.premiumAlarmText(), "0190-Anruf entdeckt! 5551>019012345");
}

TEST_F(OverlapDialling, DigitsOnlyFromTheCallingSideOfAnOutgoingCallBeingSetUp) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301"));
    message(0x81, kNetwork, 3, 0x7B, calledNumber("9"));  // the network's INFORMATION: not a dialled digit
    EXPECT_STREQ(rec(0).calledNumber, "0301");
    message(0x81, kNetwork, 3, 0x07);
    message(0x81, kUser, 3, 0x7B, calledNumber("9"));  // after the connection: keypad, not dialling
    EXPECT_STREQ(rec(0).calledNumber, "0301");
    // An incoming call's INFORMATION adds nothing either.
    feed(1, kNetwork, "02 FF 03 08 01 05 05 18 01 8A 70 05 C1 35 35 35 32");
    // The incoming call sits in record 1, because record 0 still holds the connected call 3. Its
    // called number came whole with the SETUP and must stay 5552.
    message(0x81, kNetwork, 5, 0x7B, calledNumber("7"));
    EXPECT_STREQ(rec(1).calledNumber, "5552");
}

TEST_F(OverlapDialling, NumberStopsAt29Characters) {
    // 34 digits are dialled: the first 29 are kept, the last five dropped, and the text stays
    // terminated.
    dial("0301234567890123456789012345678901");
    EXPECT_STREQ(rec(0).calledNumber, "03012345678901234567890123456");
}

TEST_F(FrameDecoder, IncomingCallFromA0900NumberRaisesNoAlarm) {
    // The 0900 number is the caller's here. Only the number dialled in an outgoing call can raise
    // the alarm.
    feed(1, kNetwork, "02 FF 03 08 01 01 05 6C 08 21 83 39 30 30 31 32 33 70 05 C1 35 35 35 31");
    EXPECT_EQ(engine.PremiumAlarm, 0);
    EXPECT_EQ(services.statusLines.back(), "5551<0900123");
}

TEST_F(FrameDecoder, LogOffStillPlaysTheHangupSound) {
    engine.LogOption = 0;
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    message(0x81, kNetwork, 3, 0x4D);
    EXPECT_EQ(log(), "");
    // With the log off no line marks the call as done, so DISCONNECT and RELEASE each play the
    // sound. With a line written, the sound comes once.
    EXPECT_EQ(services.sounds, (std::vector<std::string>{"hangup.wav", "hangup.wav"}));
}

TEST_F(FrameDecoder, UnwritableLogIsTriedAgainAtTheNextClearingMessage) {
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    // A log that cannot be opened leaves the call unlogged in its record, and RELEASE tries again
    // before freeing it. A full disk is handled differently: there the engine keeps the finished
    // line itself.
    services.filesWritable = false;
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    EXPECT_EQ(rec(0).logged, 0);
    services.filesWritable = true;
    message(0x81, kNetwork, 3, 0x4D);
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,16,>,5551,0301234567\r\n");
    EXPECT_EQ(services.sounds, (std::vector<std::string>{"hangup.wav", "hangup.wav"}));
}

// A log that cannot be opened loses the call's line, but never without a word: said once for
// the first lost line, and again after a line was written in between.
TEST_F(FrameDecoder, ALostLineOfALogThatCannotBeOpenedIsSaidOnce) {
    // Both clearing messages try to write the line, so calls 1 and 2 make four failed attempts
    // behind the single report.
    const auto call = [this](std::uint8_t ref) {
        message(0x81, kUser, ref, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
        message(0x81, kNetwork, ref, 0x45, "08 02 80 90");
        message(0x81, kNetwork, ref, 0x4D);
    };
    services.filesWritable = false;
    call(1);
    call(2);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(services.logProblems, std::vector<LogProblem::Kind>{LogProblem::Kind::Unopened}) << "said once";
    services.filesWritable = true;
    call(3);
    services.filesWritable = false;
    call(4);
    EXPECT_EQ(services.logProblems,
              (std::vector<LogProblem::Kind>{LogProblem::Kind::Unopened, LogProblem::Kind::Unopened}));
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,16,>,5551,0301234567\r\n");
}

TEST_F(FrameDecoder, LogLinesKeptWhileTheDiskIsFullAreWrittenInOrderLater) {
    const auto call = [this](std::uint8_t ref, const std::string& number) {
        message(0x81, kUser, ref, 0x05, kOutgoingFrom5551 + calledNumber(number));
        message(0x81, kNetwork, ref, 0x45, "08 02 80 90");
        message(0x81, kNetwork, ref, 0x4D);
    };
    call(1, "0301111111");
    // From here on the files open but take no line. The engine queues the finished lines, so the
    // records can be freed without losing them.
    services.diskFull = true;
    call(2, "0302222222");
    call(3, "0303333333");
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,16,>,5551,0301111111\r\n");
    EXPECT_EQ(engine.pendingLogLines(), 2u);
    EXPECT_EQ(services.logProblems, std::vector<LogProblem::Kind>{LogProblem::Kind::Failing}) << "said once";
    EXPECT_EQ(rec(1).state, CallState::Free) << "the kept call is done with";
    // A retry that fails must keep both lines, and in order, and must not report the problem
    // again: the final list holds one Failing and one Recovered.
    engine.retryPendingLog();
    EXPECT_EQ(engine.pendingLogLines(), 2u) << "still full";
    services.diskFull = false;
    call(4, "0304444444");  // the next line goes after the kept ones
    EXPECT_EQ(log(),
              "05.03.2004,14:05:00,00:00,16,>,5551,0301111111\r\n"
              "05.03.2004,14:05:00,00:00,16,>,5551,0302222222\r\n"
              "05.03.2004,14:05:00,00:00,16,>,5551,0303333333\r\n"
              "05.03.2004,14:05:00,00:00,16,>,5551,0304444444\r\n");
    EXPECT_EQ(engine.pendingLogLines(), 0u);
    EXPECT_EQ(services.logProblems,
              (std::vector<LogProblem::Kind>{LogProblem::Kind::Failing, LogProblem::Kind::Recovered}));
}

TEST_F(FrameDecoder, KeptLogLinesAreBounded) {
    services.diskFull = true;
    for (std::size_t i = 0; i < DChannelEngine::kPendingLogLimit + 5; ++i) {
        // Cycles through 1 to 100, which keeps the reference below 80 hex, the flag bit. At i =
        // 100 it is 1 again, which is fine because the RELEASE has long freed that record.
        const auto ref = static_cast<std::uint8_t>(1 + i % 100);
        message(0x81, kUser, ref, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
        message(0x81, kNetwork, ref, 0x4D);
    }
    EXPECT_EQ(engine.pendingLogLines(), DChannelEngine::kPendingLogLimit);
    // Five lines too many, but a single Dropped report. The test fixes how many lines are kept,
    // not which ones are given up.
    EXPECT_EQ(services.logProblems,
              (std::vector<LogProblem::Kind>{LogProblem::Kind::Failing, LogProblem::Kind::Dropped}));
    services.diskFull = false;
    engine.retryPendingLog();
    EXPECT_EQ(engine.pendingLogLines(), 0u);
    const std::string written = log();
    // Each log line ends in one line feed and nothing was written before the retry, so the count
    // of line feeds is the number of kept lines.
    EXPECT_EQ(static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')),
              DChannelEngine::kPendingLogLimit);
}

TEST_F(FrameDecoder, StatusTextIsKeptWithoutAnyListener) {
    // Removes the recorder as a listener only; it still serves as the engine's files. StatusText
    // is the engine's own copy and must be set whether or not anyone listens.
    engine.events().unsubscribe(services);
    feed(1, kNetwork, "02 FF 03 08 01 01 05 70 05 C1 35 35 35 31");
    EXPECT_TRUE(services.statusLines.empty());
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_EQ(engine.StatusText, "5551<?");
    EXPECT_EQ(engine.calls.record(0).state, CallState::SetUp);
}

TEST_F(FrameDecoder, PhoneBookNameInStatusAndLog) {
    TempDir dir;
    usePhoneBook(dir);
    // An ASSERT inside usePhoneBook leaves only that helper, so the test has to stop itself or it
    // would go on without a phone book.
    if (HasFatalFailure()) return;
    message(0x81, kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301234567"));
    message(0x81, kNetwork, 3, 0x45, "08 02 80 90");
    EXPECT_EQ(services.statusLines.front(), "5551>0301234567 (Muster K)");
    // The name is an extra field at the end, which is missing altogether when the number has no
    // entry.
    EXPECT_EQ(log(), "05.03.2004,14:05:00,00:00,16,>,5551,0301234567,Muster K\r\n");
    // The test frees the book it had loaded, then clears pointer and switch so that the engine is
    // not left holding freed memory.
    NRLISTFree(engine.PhoneBook);
    engine.PhoneBook = nullptr;
    engine.PhoneBookActive = 0;
}

}  // namespace
}  // namespace linovex::testing
