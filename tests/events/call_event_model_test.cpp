// The call-event model on a real decoding engine fed with hand-made frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "call_frames.h"
#include "events/call_event_model.h"
#include "events/event_format.h"
#include "numbers/number_directory.h"
#include "phonebook/phone_book.h"
#include "temp_dir.h"

namespace linovex::testing {
namespace {

constexpr std::uint8_t kNetwork = kFromNetwork;
constexpr std::uint8_t kUser = kFromUser;

// An outgoing SETUP from 5551: speech, HLC telephony, without a called number.
const std::string kOutgoingFrom5551 = "04 03 80 90 A3 6C 06 01 80 35 35 35 31 7D 02 91 81 ";

class CallEvents : public CallFrameTest {
protected:
    // The sink is added in the constructor body, once lines and events exist. It pushes to both in
    // one step, so lines[i] and events[i] describe the same event until a test clears one of them.
    CallEvents() : model(engine) {
        engine.events().subscribe(model);
        model.addSink([this](const CallEvent& e) {
            lines.push_back(formatRouterLine(e));
            events.push_back(e);
        });
    }
    // The engine belongs to the base class and outlives model, so model has to be taken out here;
    // otherwise the engine would keep a reference to a destroyed subscriber.
    ~CallEvents() override { engine.events().unsubscribe(model); }

    // An I frame of terminal tei 0x81 with a one-octet call reference.
    void message(std::uint8_t direction, std::uint8_t callRef, std::uint8_t type, const std::string& elements = "") {
        char head[64];
        const unsigned ref = direction == kNetwork ? (callRef | 0x80u) : callRef;
        std::snprintf(head, sizeof head, "%s 81 00 00 08 01 %02X %02X ", direction == kNetwork ? "02" : "00", ref, type);
        feed(direction, head + elements);
    }

    CallEventModel model;
    std::vector<std::string> lines;
    std::vector<CallEvent> events;
};

// The connection runs for 83.4 s from CONNECT to DISCONNECT, told as 83. The event itself comes
// only with the release 20 s later, so its stamp is 14:06:45 although the talking ended at
// 14:06:25.
TEST_F(CallEvents, IncomingCallAnsweredAndClearedByTheCaller) {
    feed(kNetwork, kIncomingSetup);
    clock.advance(500);
    feed(kUser, "00 81 00 00 08 01 85 01");  // ALERTING
    clock.advance(1500);
    feed(kUser, "00 81 02 00 08 01 85 07");  // CONNECT at 14:05:02
    feed(kNetwork, "02 81 00 02 08 01 05 0F");
    clock.advance(83400);
    feed(kNetwork, "02 81 02 04 08 01 05 45 08 02 80 90");  // DISCONNECT: the connection ends here
    clock.advance(20000);  // a slow RELEASE does not lengthen the call
    feed(kUser, "00 81 04 04 08 01 85 4D");
    feed(kNetwork, "02 81 04 06 08 01 05 5A");
    EXPECT_EQ(lines, (std::vector<std::string>{"05.03.04 14:05:00;RING;0;0301234567;4711;ISDN1;\r\n",
                                               "05.03.04 14:05:02;CONNECT;0;1;0301234567;\r\n",
                                               "05.03.04 14:06:45;DISCONNECT;0;83;\r\n"}));
    // Asserted, not expected, since the lines below index into the vector.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].service, "Sprache");
    EXPECT_EQ(events[0].bChannel, 1u);
    EXPECT_TRUE(events[0].incoming);
}

// The numbers' facts on every event; a contact names the caller only where the phone book
// does not, and the router line stays as it was.
TEST_F(CallEvents, NumbersFactsAndContactNamesWhereThePhoneBookHasNone) {
    TempDir dir;
    const std::string contacts = dir.write("c.csv", "Name,Number\nAnna,+49 30 1234567\nBert,0401234567\n");
    NumberSettings settings;
    settings.country = "DE";
    settings.contacts = {contacts};
    NumberDirectory numbers(settings, "de");
    EXPECT_TRUE(numbers.check(0).empty());
    model.setNumbers(&numbers);

    feed(kNetwork, kIncomingSetup);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].remoteE164, "+49301234567");
    EXPECT_EQ(events[0].place, "Berlin");
    EXPECT_EQ(events[0].numberType, "fixed_line");
    EXPECT_EQ(events[0].name, "Anna");
    EXPECT_EQ(lines[0], "05.03.04 14:05:00;RING;0;0301234567;4711;ISDN1;\r\n");
    feed(kNetwork, "02 81 00 00 08 01 05 5A");  // RELEASE COMPLETE
    ASSERT_EQ(events.size(), 2u);

    // The phone book's name wins over the contact's.
    usePhoneBook(dir);
    if (HasFatalFailure()) return;
    feed(kNetwork, kIncomingSetup);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].name, "Muster K");
    EXPECT_EQ(events[2].place, "Berlin");
    NRLISTFree(engine.PhoneBook);
    engine.PhoneBook = nullptr;
    engine.PhoneBookActive = 0;
    model.setNumbers(nullptr);
}

// The DISCONNECT tells the duration the call log gives, whatever the timing: counted from
// CONNECT_ACK, whole seconds, a call shorter than a second counting one.
TEST_F(CallEvents, EveryDisconnectTellsTheCallLogsDuration) {
    struct Case {
        const char* name;
        std::uint32_t connectToAck;  // milliseconds from CONNECT to CONNECT_ACK
        std::uint32_t ackToDisconnect;
        std::uint32_t seconds;       // as the log line says it
        const char* logDuration;
    };
    const Case cases[] = {
        {"acknowledged at once", 0, 83400, 83, "01:23"},
        {"acknowledged 900 ms later", 900, 10600, 10, "00:10"},
        {"shorter than a second", 300, 400, 1, "00:01"},
    };
    std::uint8_t ref = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        services.files.clear();
        const auto r = static_cast<std::uint8_t>(ref++);
        message(kUser, r, 0x05, kOutgoingFrom5551 + "70 0B 81 30 33 30 31 32 33 34 35 36 37");
        message(kNetwork, r, 0x02, "18 01 89");  // CALL PROCEEDING on B1
        message(kNetwork, r, 0x07);  // CONNECT
        clock.advance(c.connectToAck);
        message(kUser, r, 0x0F);  // CONNECT_ACK
        clock.advance(c.ackToDisconnect);
        message(kNetwork, r, 0x45, "08 02 80 90");  // DISCONNECT
        message(kUser, r, 0x4D);
        message(kNetwork, r, 0x5A);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, CallEventKind::Disconnect);
        EXPECT_EQ(events.back().seconds, c.seconds);
        EXPECT_NE(log().find(std::string(",") + c.logDuration + ",16,>,5551,0301234567\r\n"), std::string::npos)
            << log();
    }
}

// An outgoing call to a premium-rate number: its CALL says so and an ALARM follows, which the
// routers' line protocol does not carry.
TEST_F(CallEvents, APremiumRateCallRaisesAnAlarmEvent) {
    message(kUser, 3, 0x05, kOutgoingFrom5551 + "70 0A 81 30 31 39 30 31 32 33 34 35");
    message(kNetwork, 3, 0x02, "18 01 89");  // CALL PROCEEDING on B1
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, CallEventKind::Call);
    EXPECT_TRUE(events[0].premium);
    EXPECT_EQ(events[1].kind, CallEventKind::Alarm);
    EXPECT_EQ(events[1].id, events[0].id);
    EXPECT_EQ(events[1].own, "5551");
    EXPECT_EQ(events[1].remote, "019012345");
    EXPECT_EQ(lines[1], "");
    const std::string json = formatJsonLine(events[1]);
    EXPECT_EQ(json.rfind("{\"event\":\"ALARM\",\"id\":0,", 0), 0u) << json;
    EXPECT_NE(json.find("\"remote\":\"019012345\",\"own\":\"5551\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"premium\":true"), std::string::npos) << json;
    // An ordinary call is no premium one, and says so.
    message(kUser, 4, 0x05, kOutgoingFrom5551 + "70 0B 81 30 33 30 31 32 33 34 35 36 37");
    message(kNetwork, 4, 0x02, "18 01 8A");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[2].premium);
    EXPECT_NE(formatJsonLine(events[2]).find("\"premium\":false"), std::string::npos);
}

// Ten digits at 100 ms each put CALL_PROCEEDING one second after the SETUP, and CALL carries that
// later time. The channel 2 in the line comes from SETUP_ACK, as the SETUP names none.
TEST_F(CallEvents, OutgoingCallWithOverlapDiallingIsToldOnceTheNumberIsComplete) {
    message(kUser, 3, 0x05, kOutgoingFrom5551);
    message(kNetwork, 3, 0x0D, "18 01 8A");  // SETUP_ACK, B2
    for (const char d : std::string("0301234567")) {
        clock.advance(100);
        message(kUser, 3, 0x7B, calledNumber(std::string(1, d)));
    }
    EXPECT_TRUE(lines.empty()) << "no CALL while digits still come";
    message(kNetwork, 3, 0x02);  // CALL_PROCEEDING at 14:05:01
    clock.advance(4000);
    message(kNetwork, 3, 0x07);  // CONNECT at 14:05:05
    // One millisecond short of 62 s: the expected 61 shows that durations are cut down to whole
    // seconds, not rounded.
    clock.advance(61999);
    message(kUser, 3, 0x45, "08 02 80 90");
    message(kNetwork, 3, 0x4D);
    message(kUser, 3, 0x5A);
    EXPECT_EQ(lines, (std::vector<std::string>{"05.03.04 14:05:01;CALL;0;2;5551;0301234567;ISDN1;\r\n",
                                               "05.03.04 14:05:05;CONNECT;0;2;0301234567;\r\n",
                                               "05.03.04 14:06:06;DISCONNECT;0;61;\r\n"}));
}

// Without CALL_PROCEEDING the clearing itself brings out the CALL, so both lines have the stamp
// 14:05:02 and a listener still sees a start before the end. No frame names a B channel and
// nothing connects, hence channel 0 and 0 seconds.
TEST_F(CallEvents, OutgoingCallThatEndsBeforeItProceedsIsStillTold) {
    message(kUser, 3, 0x05, kOutgoingFrom5551 + calledNumber("0301"));
    clock.advance(2000);
    message(kUser, 3, 0x45, "08 02 80 90");
    message(kNetwork, 3, 0x4D);
    message(kUser, 3, 0x5A);
    EXPECT_EQ(lines, (std::vector<std::string>{"05.03.04 14:05:02;CALL;0;0;5551;0301;ISDN1;\r\n",
                                               "05.03.04 14:05:02;DISCONNECT;0;0;\r\n"}));
}

// The cause of a call's clearing, as the status line shows it, on its DISCONNECT event: the
// first clearing message that names one counts, whichever side sends it and whether or not
// it changes the call's record.
TEST_F(CallEvents, DisconnectCarriesTheCauseOfTheClearing) {
    struct Frame {
        std::uint8_t direction;
        const char* hex;
    };
    // An empty cause means that the JSON form must leave out the key altogether.
    struct Case {
        const char* what;
        std::vector<Frame> clearing;
        const char* cause;
        const char* json;
    };
    const Frame alerting{kUser, "00 81 00 00 08 01 85 01"};
    // The expected code is 34 followed by the last octet of the cause element, so 08 02 82 90
    // gives 3490. In the first case the terminal's RELEASE names 9F after that, which must not
    // replace it.
    const std::vector<Case> cases{
        {"the caller hangs up while it rings (DISCONNECT to one of the ringing terminals)",
         {alerting, {kNetwork, "02 81 00 02 08 01 05 45 08 02 82 90"}, {kUser, "00 81 02 02 08 01 85 4D 08 02 80 9F"},
          {kNetwork, "02 81 02 04 08 01 05 5A"}},
         "3490 aufgelegt",
         "{\"event\":\"DISCONNECT\",\"id\":0,\"time\":\"2004-03-05T14:05:00+00:00\",\"controller\":1,"
         "\"line\":\"ISDN1\",\"seconds\":0,\"cause\":\"3490 aufgelegt\",\"bChannel\":1}\n"},
        {"a busy terminal refuses it (RELEASE COMPLETE)",
         {{kUser, "00 81 00 00 08 01 85 5A 08 02 80 91"}},
         "3491 Gegenstelle besetzt",
         "{\"event\":\"DISCONNECT\",\"id\":0,\"time\":\"2004-03-05T14:05:00+00:00\",\"controller\":1,"
         "\"line\":\"ISDN1\",\"seconds\":0,\"cause\":\"3491 Gegenstelle besetzt\",\"bChannel\":1}\n"},
        {"a terminal rejects it (RELEASE)",
         {alerting, {kUser, "00 81 02 00 08 01 85 4D 08 02 80 95"}, {kNetwork, "02 81 00 04 08 01 05 5A"}},
         "3495 Annahme abgelehnt",
         "{\"event\":\"DISCONNECT\",\"id\":0,\"time\":\"2004-03-05T14:05:00+00:00\",\"controller\":1,"
         "\"line\":\"ISDN1\",\"seconds\":0,\"cause\":\"3495 Annahme abgelehnt\",\"bChannel\":1}\n"},
        {"no clearing message names a cause",
         {alerting, {kNetwork, "02 81 00 02 08 01 05 45"}, {kUser, "00 81 02 02 08 01 85 4D"},
          {kNetwork, "02 81 02 04 08 01 05 5A"}},
         "",
         "{\"event\":\"DISCONNECT\",\"id\":0,\"time\":\"2004-03-05T14:05:00+00:00\",\"controller\":1,"
         "\"line\":\"ISDN1\",\"seconds\":0,\"bChannel\":1}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only events is emptied, as lines is not looked at here. Each case ends in RELEASE
        // COMPLETE, which frees id 0 and call reference 05 for the next one.
        events.clear();
        feed(kNetwork, kIncomingSetup);
        for (const Frame& f : c.clearing) feed(f.direction, f.hex);
        // Just RING and DISCONNECT: none of these calls is ever connected.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].kind, CallEventKind::Disconnect);
        EXPECT_EQ(events[1].cause, c.cause);
        EXPECT_EQ(formatJsonLine(events[1]), c.json);
        EXPECT_EQ(formatRouterLine(events[1]), "05.03.04 14:05:00;DISCONNECT;0;0;\r\n") << "the line form has no cause";
    }
}

// Both calls have rung for 16 s, yet one check ends only the first. Id 1 is thus still taken when
// the third call arrives, and that call gets the freed 0 instead of 2. The later calls have no
// calling number, which leaves an empty field so that the others keep their places.
TEST_F(CallEvents, MissedCallsEndWithoutDurationAndTheLowestIdIsUsedAgain) {
    feed(kNetwork, kIncomingSetup);                                                     // id 0
    feed(kNetwork, "02 FF 03 08 01 07 05 04 03 80 90 A3 18 01 8A 70 05 C1 35 35 35 32");  // id 1, to 5552
    clock.advance(16000);
    EXPECT_EQ(engine.CheckCallTimeouts(1), 1) << "the first ringing call times out";
    feed(kNetwork, "02 FF 03 08 01 09 05 04 03 80 90 A3 18 01 89 70 05 C1 35 35 35 33");  // gets id 0 again
    EXPECT_EQ(lines, (std::vector<std::string>{"05.03.04 14:05:00;RING;0;0301234567;4711;ISDN1;\r\n",
                                               "05.03.04 14:05:00;RING;1;;5552;ISDN1;\r\n",
                                               "05.03.04 14:05:16;DISCONNECT;0;0;\r\n",
                                               "05.03.04 14:05:16;RING;0;;5553;ISDN1;\r\n"}));
}

}  // namespace
}  // namespace linovex::testing
