// The two wire forms of a call event.
#include <gtest/gtest.h>

#include <string>

#include "events/event_format.h"

namespace linovex {
namespace {

// Checks the text a call event turns into, as a semicolon-separated line and as a JSON object, by
// comparing whole strings. The tests start from one filled-in event, change the fields that matter
// to the case and format it, so a filled field that does not belong to that kind of event must
// stay out of the text. Order, line ends, escaping and the conversion of Windows-1252 bytes to
// UTF-8 are fixed this way.
CallEvent sample(CallEventKind kind) {
    CallEvent e;
    e.kind = kind;
    e.id = 3;
    // One-digit month, day, hour, minute and second prove the zero padding, 07.01.26 09:04:05
    // against 2026-01-07T09:04:05; the 678 shows up in neither form.
    e.time = LocalTime{2026, 1, 7, 9, 4, 5, 678, 3};
    e.utcOffsetMinutes = 60;
    e.controller = 2;
    e.incoming = true;
    e.remote = "0301234567";
    e.own = "4711";
    e.bChannel = 2;
    e.seconds = 125;
    e.cause = "3490 aufgelegt";  // a DISCONNECT's; the other events never have one
    return e;
}

TEST(RouterLine, EachEventInItsFieldsWithCrLf) {
    struct Case {
        CallEventKind kind;
        bool incoming;
        const char* expected;
    };
    // The numbers change places: RING gives remote then own, CALL gives the B channel, then own,
    // then remote.
    for (const Case& c : {Case{CallEventKind::Ring, true, "07.01.26 09:04:05;RING;3;0301234567;4711;ISDN2;\r\n"},
                          Case{CallEventKind::Call, false, "07.01.26 09:04:05;CALL;3;2;4711;0301234567;ISDN2;\r\n"},
                          Case{CallEventKind::Connect, true, "07.01.26 09:04:05;CONNECT;3;2;0301234567;\r\n"},
                          Case{CallEventKind::Disconnect, true, "07.01.26 09:04:05;DISCONNECT;3;125;\r\n"}}) {
        CallEvent e = sample(c.kind);
        e.incoming = c.incoming;
        EXPECT_EQ(formatRouterLine(e), c.expected);
        EXPECT_EQ(formatEvent(EventFormat::Line, e), c.expected);
    }
}

TEST(RouterLine, NumbersFromTheLineCannotSplitFieldsOrLines) {
    CallEvent e = sample(CallEventKind::Ring);
    // The semicolon, CR, LF and 0x7F each become one space, so the field ends up as "03 0  1 "
    // with its length kept.
    e.remote = "03;0\r\n1\x7f";
    e.own = "M\xfc";  // Windows-1252 u umlaut
    EXPECT_EQ(formatRouterLine(e), "07.01.26 09:04:05;RING;3;03 0  1 ;M\xc3\xbc;ISDN2;\r\n");
}

TEST(JsonLine, NamedFieldsTimeWithOffsetAndOptionalFields) {
    CallEvent e = sample(CallEventKind::Ring);
    e.name = "M\xfcller";
    e.service = "Sprache";
    EXPECT_EQ(formatJsonLine(e),
              "{\"event\":\"RING\",\"id\":3,\"time\":\"2026-01-07T09:04:05+01:00\",\"controller\":2,\"line\":\"ISDN2\","
              "\"direction\":\"in\",\"remote\":\"0301234567\",\"own\":\"4711\",\"name\":\"M\xc3\xbcller\","
              "\"service\":\"Sprache\",\"bChannel\":2}\n");
    CallEvent end = sample(CallEventKind::Disconnect);
    // -210 minutes must give -03:30: the sign stands once, before hours and minutes, and the local
    // time itself is not shifted.
    end.utcOffsetMinutes = -(3 * 60 + 30);
    // B channel 0 leaves the bChannel member out.
    end.bChannel = 0;
    end.cause = "34A9 Tempor\xe4rer Fehler";  // Windows-1252 a umlaut
    EXPECT_EQ(formatEvent(EventFormat::Json, end),
              "{\"event\":\"DISCONNECT\",\"id\":3,\"time\":\"2026-01-07T09:04:05-03:30\",\"controller\":2,"
              "\"line\":\"ISDN2\",\"seconds\":125,\"cause\":\"34A9 Tempor\xc3\xa4rer Fehler\"}\n");
    end.cause.clear();
    EXPECT_EQ(formatJsonLine(end),
              "{\"event\":\"DISCONNECT\",\"id\":3,\"time\":\"2026-01-07T09:04:05-03:30\",\"controller\":2,"
              "\"line\":\"ISDN2\",\"seconds\":125}\n");
}

TEST(JsonLine, TheNumberAsPeopleReadIt) {
    CallEvent e = sample(CallEventKind::Ring);
    e.remoteE164 = "+49301234567";
    // Converting these two bytes again as Windows-1252 would turn one letter into two.
    e.place = "K\xc3\xb6ln";  // UTF-8 already
    e.numberType = "fixed_line";
    EXPECT_EQ(formatJsonLine(e),
              "{\"event\":\"RING\",\"id\":3,\"time\":\"2026-01-07T09:04:05+01:00\",\"controller\":2,\"line\":\"ISDN2\","
              "\"direction\":\"in\",\"remote\":\"0301234567\",\"own\":\"4711\",\"remoteE164\":\"+49301234567\","
              "\"place\":\"K\xc3\xb6ln\",\"numberType\":\"fixed_line\",\"bChannel\":2}\n");
    // The line protocol stays as it was.
    EXPECT_EQ(formatRouterLine(e), "07.01.26 09:04:05;RING;3;0301234567;4711;ISDN2;\r\n");
}

TEST(JsonLine, StringsAreEscaped) {
    CallEvent e = sample(CallEventKind::Call);
    e.incoming = false;
    e.remote = "\"\\\n\r\t\x01\x7f";
    // An empty own number is still written as "", unlike an empty name or cause, which is left
    // out.
    e.own = "";
    e.bChannel = 0;
    EXPECT_EQ(formatJsonLine(e),
              "{\"event\":\"CALL\",\"id\":3,\"time\":\"2026-01-07T09:04:05+01:00\",\"controller\":2,\"line\":\"ISDN2\","
              "\"direction\":\"out\",\"remote\":\"\\\"\\\\\\n\\r\\t\\u0001\\u007f\",\"own\":\"\",\"premium\":false}\n");
}

}  // namespace
}  // namespace linovex
