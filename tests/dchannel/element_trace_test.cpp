// The element lines of the trace, written from the element table by hand: every element,
// and its truncated twins (length beyond the message, length 0, last octet missing).
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "dchannel/byte_reader.h"
#include "dchannel/engine.h"
#include "engine_fixture.h"

namespace linovex::testing {
namespace {

// Element lines sit at indent 3: six blanks and the (blank) direction character.
std::string text(const std::string& label, const std::string& value) { return "       " + label + "  " + value + "\r\n"; }
// Puts one blank after the label where text() puts two, so a 14-character label here and a
// 13-character one there start their values in the same column. With empty octets that blank stays
// at the end of the line, as in "Bearer         speech ".
std::string hex(const std::string& label, const std::string& octets) { return "       " + label + " " + octets + "\r\n"; }
std::string detail(const std::string& value) { return "         " + value + "\r\n"; }

// The expected string is the complete trace output, so a surplus line fails as much as a missing
// one. An empty string means that the element writes nothing.
struct Case {
    const char* name;
    const char* elements;
    std::string expected;
};

class ElementTrace : public EngineTest {
protected:
    std::string traceOf(const char* elementsHex) {
        // Lines are appended to the recorded files, so without clearing them the result would
        // begin with the output of the case before.
        services.files.clear();
        const auto octets = hexOctets(elementsHex);
        engine.TraceElements(1, octets.data(), octets.size());
        return trace();
    }
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(traceOf(c.elements), c.expected);
        }
    }
};

// Octet 3 holds the number type in bits 5 to 7 and the plan in the low four bits. If its bit 8 is
// clear, octet 3a follows with presentation and screening. In 11 A3 the type is 1, international,
// with 00 put before the digits; A3 gives screening 3, network provided, and presentation 1,
// restricted.
TEST_F(ElementTrace, NumbersWithTheirDetails) {
    // In 70 03 41 31 32 bit 8 of 41 is clear, so the detail lines read the digit 31 as octet 3a:
    // screening 1 and presentation 1. The number text still keeps both digits, 12. A redirecting
    // reason is compared without bit 8 but with its spare bits: 8F becomes 0F and has a text, 9F
    // becomes 1F and has none.
    check({
        {"setup of the element table's example", "04 03 80 90 A3 18 01 89 6C 06 01 80 31 32 33 34 70 05 C1 35 35 35 31",
         "       Bearer         speech \r\n"
         "       B-Channel      01\r\n"
         "       Calling Party  1234\r\n"
         "         unknown type\r\n"
         "         ISDN/Telephony numbering plan\r\n"
         "         user provided, not screened\r\n"
         "         presentation allowed\r\n"
         "       Called Party   5551\r\n"
         "         Subscriber number\r\n"
         "         ISDN/Telephony numbering plan\r\n"},
        {"each number text starts empty", "6C 08 21 80 33 30 31 32 33 34 6C 04 01 80 39 39",
         text("Calling Party", "0301234") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("user provided, not screened") + detail("presentation allowed") + text("Calling Party", "99") +
             detail("unknown type") + detail("ISDN/Telephony numbering plan") +
             detail("user provided, not screened") + detail("presentation allowed")},
        {"international calling number, network provided, restricted", "6C 06 11 A3 34 39 38 39",
         text("Calling Party", "004989") + detail("international number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation restricted")},
        {"connected number", "4C 05 41 83 35 35 35",
         text("Called Party ", "555") + detail("Subscriber number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed")},
        {"redirecting number with reason", "74 06 21 03 8F 31 32 33",
         text("Redirected by ", "0123") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed") + detail("call forwarding unconditional")},
        {"redirecting number without reason octet", "74 05 21 83 31 32 33",
         text("Redirected by ", "0123") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed")},
        {"redirecting reason with spare bits set gives no reason line", "74 06 21 03 9F 31 32 33",
         text("Redirected by ", "0123") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed")},
        {"redirection number without screening octet", "76 04 A9 37 38 39",
         text("Redirecting  ", "0789") + detail("national number") + detail("private numbering plan")},
        {"calling number without screening octet", "6C 05 C1 34 37 31 32",
         text("Calling Party", "4712") + detail("Subscriber number") + detail("ISDN/Telephony numbering plan")},
        {"called party number with bit 8 clear reads its first digit as octet 3a", "70 03 41 31 32",
         text("Called Party ", "12") + detail("Subscriber number") + detail("ISDN/Telephony numbering plan") +
             detail("user provided, verified and passed") +
             detail("presentation restricted")},
        {"types and plans without a text give no line", "70 03 D7 31 32", text("Called Party ", "12")},
    });
}

// A value with a name becomes part of the label and leaves the octets empty; one without a name
// shows its content in hex, so nothing received is lost from the trace. Bearer 88 prints as data,
// while 9F 90 appears as these two octets.
TEST_F(ElementTrace, ServicesProgressAndNotification) {
    // Progress looks up its two octets separately. 8A 85 has no text for description 85, so the
    // label is blank and the octets are shown, but location 8A still gets its line. With 86 82 it
    // is the other way round. A notification is named by its single octet; E8 followed by a second
    // octet falls back to hex.
    check({
        {"bearer data", "04 02 88 90", hex("Bearer         data", "")},
        {"bearer restricted data", "04 02 89 90", hex("Bearer         restricted data", "")},
        {"bearer 3,1 kHz audio", "04 03 90 90 A3", hex("Bearer         3,1kHz audio", "")},
        {"bearer 7 kHz audio", "04 02 91 90", hex("Bearer         7kHz audio", "")},
        {"bearer video", "04 02 98 90", hex("Bearer         video", "")},
        {"bearer without a name shows its content", "04 02 9F 90", hex("Bearer        ", "9F 90")},
        {"HLC telephony", "7D 02 91 81", hex("HLC            Telephony", "")},
        {"HLC fax group 3", "7D 02 91 84", hex("HLC            Fax Group3", "")},
        {"HLC fax group 4 class I", "7D 02 91 A1", hex("HLC            Fax Group4/I", "")},
        {"HLC fax group 4 classes II and III", "7D 02 91 A4", hex("HLC            Fax Group4/II", "")},
        {"HLC without a name", "7D 02 91 99", hex("HLC           ", "91 99")},
        {"progress in-band", "1E 02 82 88",
         hex("PROGRESS       in-band info", "") + detail("by public network serving the local user")},
        {"progress not end-to-end", "1E 02 80 81", hex("PROGRESS       not end-to-end ISDN", "") + detail("by user")},
        {"progress without a name: empty label", "1E 02 8A 85",
         hex("", "8A 85") + detail("by network beyond interworking point ")},
        {"progress location without a text", "1E 02 86 82", hex("PROGRESS       destination non-ISDN", "")},
        {"notification: redirection activated", "27 01 E8", text("NOTIFICATION  ", "Redirection activated")},
        {"notification: call is redirecting", "27 01 FB", text("NOTIFICATION  ", "Call is redirecting")},
        {"notification other value", "27 01 F9", hex("NOTIFICATION  ", "F9")},
        {"notification of two octets", "27 02 E8 00", hex("NOTIFICATION  ", "E8 00")},
    });
}

// The cause value is the octet after the location, unless bit 8 of the first octet is clear; then
// one more octet comes between. In 02 80 9F the 02 announces 80, so the value is 9F. The trace
// prints 34 before it, giving 349F, and the location 2 goes on the detail line.
TEST_F(ElementTrace, CauseDateDisplayChannelAndHexElements) {
    // The date arrives as year, month, day, hour, minute and is printed day first: 04 03 05 0E 05
    // becomes 05.03.04 14:05. In a display text 0A turns into -LF-, which keeps the entry on one
    // line. An octet with bit 8 set, such as 96, is an element without length, so the walk resumes
    // at the very next octet.
    check({
        {"cause without recommendation", "08 02 80 90", text("CAUSE        ", "3490 aufgelegt") + detail("by user")},
        {"cause with recommendation octet", "08 03 02 80 9F",
         text("CAUSE        ", "349F Normaler Verbindungsabbau") +
             detail("by public network serving the local user")},
        {"cause location 7", "08 02 87 81",
         text("CAUSE        ", "3481 Nummer ist falsch/unbekannt") + detail("by international network")},
        {"date and time", "29 05 04 03 05 0E 05", text("DATE/TIME    ", "05.03.04 14:05")},
        {"display with a control code", "28 05 48 69 0A 78 79", text("DISPLAY      ", "Hi-LF-xy")},
        {"display ends at a zero octet", "28 04 41 00 42 43", text("DISPLAY      ", "A")},
        {"channel B2", "18 01 8A", text("B-Channel    ", "02")},
        {"channel any", "18 01 83", text("B-Channel    ", "03")},
        {"call identity", "10 01 05", hex("CALLIDENTITY  ", "05")},
        {"call state", "14 01 0A", hex("CALLSTATE     ", "0A")},
        {"network-specific facilities", "20 02 00 01", hex("NETFACILITY   ", "00 01")},
        {"keypad", "2C 02 2A 31", hex("KEYPAD        ", "2A 31")},
        {"signal", "34 01 40", hex("SIGNAL        ", "40")},
        {"low layer compatibility", "7C 03 88 90 A2", hex("LLC           ", "88 90 A2")},
        {"single-octet element writes nothing", "96 5F 01 00", hex("IE-Code 0x5F  ", "00")},
        {"unknown element", "5F 01 00 A1", hex("IE-Code 0x5F  ", "00")},
    });
}

// Facility summaries at indent 9: 24 blanks, the direction blank, the label and a blank.
std::string summary(const std::string& label) { return std::string(25, ' ') + label + " \r\n"; }

// The content is traced in hex first and the summary follows if enough octets are there: six for a
// result or reject, nine for an invoke. In 91 A1 0B 02 01 01 02 01 24 the A1 marks an invoke, 02
// 01 01 is its identifier and 02 01 24 the operation, shown as AOCE. The operation needs the
// integer tag 02; with 06 in its place the summary stays blank.
TEST_F(ElementTrace, FacilitySummary) {
    // Redirected numbers of three and four digits appear as they are, while the five digits 89123
    // become 089123. Lengths that are too large are treated in two ways: argument 30 40 claims 64
    // octets and is cut to the five present, so 555 is found, but the string 80 09 inside an
    // argument ends the search and gives a question mark.
    check({
        {"AOCE invoke", "1C 0E 91 A1 0B 02 01 01 02 01 24 30 03 0A 01 00",
         hex("FACILITY INFO ", "91 A1 0B 02 01 01 02 01 24 30 03 0A 01 00") + summary(" AOCE")},
        {"return result", "1C 06 91 A2 03 02 01 01", hex("FACILITY INFO ", "91 A2 03 02 01 01") + summary("OK     ")},
        {"return error ECT", "1C 09 91 A3 06 02 01 01 02 01 06",
         hex("FACILITY INFO ", "91 A3 06 02 01 01 02 01 06") + summary("ERROR  ECT ")},
        {"reject", "1C 06 91 A4 03 02 01 01", hex("FACILITY INFO ", "91 A4 03 02 01 01") + summary("REJECT ")},
        {"other component", "1C 06 91 A5 03 02 01 01", hex("FACILITY INFO ", "91 A5 03 02 01 01") + summary("?05    ")},
        {"3PTY invoke", "1C 09 91 A1 06 02 01 07 02 01 04",
         hex("FACILITY INFO ", "91 A1 06 02 01 07 02 01 04") + summary(" 3PTY")},
        {"other invoke operation", "1C 09 91 A1 06 02 01 07 02 01 21",
         hex("FACILITY INFO ", "91 A1 06 02 01 07 02 01 21") + summary(" 21  ")},
        {"operation value that is no integer", "1C 09 91 A1 06 02 01 07 06 01 04",
         hex("FACILITY INFO ", "91 A1 06 02 01 07 06 01 04") + summary(" ")},
        {"other protocol profile: no component text", "1C 09 9F A1 06 02 01 07 02 01 06",
         hex("FACILITY INFO ", "9F A1 06 02 01 07 02 01 06") + summary(" ECT ")},
        {"invoke shorter than 9 octets: no summary", "1C 08 91 A1 05 02 01 07 02 01",
         hex("FACILITY INFO ", "91 A1 05 02 01 07 02 01")},
        {"below 6 octets: no summary", "1C 05 91 A2 03 02 01", hex("FACILITY INFO ", "91 A2 03 02 01")},
        // Diversion information: argument 30 0B [0A 01 01] [A1 06 [80 04 "1234"]] -> short number, no 0.
        {"caller redirected to a short number", "1C 16 91 A1 13 02 01 07 02 01 0C 30 0B 0A 01 01 A1 06 80 04 31 32 33 34",
         // 19 octets fill the first line (h = 22); the rest continues under them after 21 blanks.
         hex("FACILITY INFO ", "91 A1 13 02 01 07 02 01 0C 30 0B 0A 01 01 A1 06 80 04 31\r\n" + std::string(21, ' ') +
                                   " 32 33 34") +
             summary(" Caller redirected: 1234")},
        {"caller redirected to a long number gets a 0", "1C 14 91 A1 10 02 01 07 02 01 0F 30 09 A1 07 80 05 38 39 31 32 33",
         hex("FACILITY INFO ", "91 A1 10 02 01 07 02 01 0F 30 09 A1 07 80 05 38 39 31 32\r\n" + std::string(21, ' ') +
                                   " 33") +
             summary(" Caller redirected: 089123")},
        {"caller redirected without a string", "1C 10 91 A1 0D 02 01 07 02 01 0C 30 05 0A 01 01 80 01",
         hex("FACILITY INFO ", "91 A1 0D 02 01 07 02 01 0C 30 05 0A 01 01 80 01") + summary(" Caller redirected: ?")},
        {"argument length past the content is cut", "1C 10 91 A1 0C 02 01 07 02 01 0C 30 40 80 03 35 35 35",
         hex("FACILITY INFO ", "91 A1 0C 02 01 07 02 01 0C 30 40 80 03 35 35 35") + summary(" Caller redirected: 555")},
        {"inner length past the end stops the search", "1C 10 91 A1 0C 02 01 07 02 01 0C 30 05 80 09 35 35 35",
         hex("FACILITY INFO ", "91 A1 0C 02 01 07 02 01 0C 30 05 80 09 35 35 35") + summary(" Caller redirected: ?")},
        {"operation past the content: empty operation", "1C 09 91 A1 06 02 05 07 02 01 04",
         hex("FACILITY INFO ", "91 A1 06 02 05 07 02 01 04") + summary(" ")},
    });
}

// Minimum lengths apply to what is left after the cut, not to the announced length. Date 29 05 04
// 03 05 0E announces five octets but has four, so it writes nothing, just like the one that
// announces four. The calling number announces 11 and has four, which is enough for 030.
TEST_F(ElementTrace, TruncatedTwinsReadOnlyWhatIsThere) {
    // The 96 after an element of length 0 matters: the walk does not reach an element that has
    // just two octets left, as 5F 00 at the end shows. With it, display and hex elements of length
    // 0 write their bare label, while elements that need particular octets write nothing.
    check({
        // Length beyond the message: cut to what remains.
        {"calling number cut", "6C 0B 21 83 33 30",
         text("Calling Party", "030") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed")},
        {"display cut", "28 09 41 42 43", text("DISPLAY      ", "ABC")},
        {"unknown element cut", "5F 09 01 02", hex("IE-Code 0x5F  ", "01 02")},
        {"facility cut below 6 octets", "1C 0E 91 A1 0B 02", hex("FACILITY INFO ", "91 A1 0B 02")},
        // Length 0 (not the last element, or the walk ends before it).
        {"calling number of length 0", "6C 00 96", ""},
        {"cause of length 0", "08 00 96", ""},
        {"date of length 0", "29 00 96", ""},
        {"channel of length 0", "18 00 96", ""},
        {"bearer of length 0", "04 00 96", ""},
        {"HLC of length 0", "7D 00 96", ""},
        {"progress of length 0", "1E 00 96", ""},
        {"display of length 0", "28 00 96", text("DISPLAY      ", "")},
        {"hex element of length 0: label alone", "10 00 96", hex("CALLIDENTITY  ", "")},
        {"notification of length 0", "27 00 96", hex("NOTIFICATION  ", "")},
        {"an element of two octets at the end is not reached", "18 01 89 5F 00", text("B-Channel    ", "01")},
        // Last octet missing.
        {"bearer of one octet", "04 01 80", ""},
        {"cause of one octet", "08 01 80", ""},
        {"cause whose value octet follows octet 3a and is missing", "08 02 02 80", ""},
        {"date of four octets", "29 04 04 03 05 0E", ""},
        {"date cut by the message", "29 05 04 03 05 0E", ""},
        {"calling number of two octets", "6C 02 21 83", ""},
        {"called number of one octet", "70 01 C1", ""},
        {"redirecting of two octets", "74 02 21 03", ""},
        {"redirection of two octets", "76 02 21 83", ""},
        {"connected number of two octets", "4C 02 21 83", ""},
        {"progress of one octet", "1E 01 82", ""},
        {"HLC of one octet", "7D 01 91", ""},
        {"redirecting with reason but no digits", "74 03 21 03 8F",
         text("Redirected by ", "0") + detail("national number") + detail("ISDN/Telephony numbering plan") +
             detail("network provided") + detail("presentation allowed") + detail("call forwarding unconditional")},
    });
}

TEST_F(ElementTrace, NothingWhileTraceIsOff) {
    engine.TraceOption = 0;
    // A bearer and a facility result, which write an element line and a summary when the trace is
    // on, so both paths have to respect the option.
    const auto octets = hexOctets("04 03 80 90 A3 1C 06 91 A2 03 02 01 01");
    engine.TraceElements(1, octets.data(), octets.size());
    EXPECT_TRUE(services.files.empty());
}

TEST_F(ElementTrace, FindFirstStringDescendsAndSkips) {
    struct StringCase {
        const char* name;
        const char* data;
        const char* expected;
    };
    // A1 has the constructed bit 0x20, so A1 05 80 03 37 37 37 is entered and yields 777. A1 03 0A
    // 01 01 holds just an enumeration; the search leaves it and takes 45 from the string behind
    // it. Codes 0A and 02 are stepped over by their length.
    const StringCase cases[] = {
        {"primitive string", "80 03 31 32 33", "123"},
        {"enumeration and one-octet value passed over", "0A 01 01 02 01 05 80 02 39 38", "98"},
        {"descends into a constructed element", "A1 05 80 03 37 37 37", "777"},
        {"goes on after a constructed element without a string", "A1 03 0A 01 01 80 02 34 35", "45"},
        {"stops at a length past the end", "80 05 31 32", ""},
        {"a single octet is nothing", "80", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto octets = hexOctets(c.data);
        // Left uninitialised on purpose of the check: where no string is found the function must
        // still store an empty text, or the comparison below would read leftover bytes.
        char text[100];
        const bool found = FindFirstString(text, sizeof text, ByteReader(octets));
        // An empty expected text doubles as the sign that nothing is to be found, so the cases
        // need no separate flag.
        EXPECT_EQ(found, c.expected[0] != '\0');
        EXPECT_STREQ(text, c.expected);
    }
}

TEST_F(ElementTrace, NumberAndDisplayTextsKeep98Characters) {
    struct LongText {
        const char* name;
        std::vector<std::uint8_t> head;
        char filler;
    };
    // The lengths allow for the octets before the text, so 120 fillers fit in each: 121 with C1
    // before them, 122 with 01 80. The fillers must not occur elsewhere in the output, because the
    // whole trace is counted, and the number types used add no prefix.
    const LongText cases[] = {
        {"display", {0x28, 120}, 'x'},
        {"called party number", {0x70, 121, 0xC1}, '7'},
        {"calling party number", {0x6C, 122, 0x01, 0x80}, '8'},
    };
    for (const LongText& c : cases) {
        SCOPED_TRACE(c.name);
        services.files.clear();
        std::vector<std::uint8_t> octets = c.head;
        octets.insert(octets.end(), 120, static_cast<std::uint8_t>(c.filler));
        engine.TraceElements(1, octets.data(), octets.size());
        const std::string written = trace();
        // 98 of the 120 characters remain, one fewer than FindFirstString leaves in its buffer of
        // 100 and far more than the 29 a call record keeps.
        EXPECT_EQ(std::count(written.begin(), written.end(), c.filler), 98);
    }
}

// A string longer than the buffer is cut, not refused: the result is still true, and 99 of the 120
// characters stay because the last place of the 100 holds the terminating zero.
TEST_F(ElementTrace, FindFirstStringCutsLongStrings) {
    std::vector<std::uint8_t> octets = {0x80, 120};
    octets.insert(octets.end(), 120, '7');
    char text[100];
    ASSERT_TRUE(FindFirstString(text, sizeof text, ByteReader(octets)));
    EXPECT_EQ(std::string(text), std::string(99, '7'));
}

}  // namespace
}  // namespace linovex::testing
