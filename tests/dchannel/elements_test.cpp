// The element decoder: the values that the call table, the call texts and the trace share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dchannel/elements.h"
#include "engine_fixture.h"

namespace linovex::testing {
namespace {

// decodeOne: the first element of hex (identifier, length, content).
DecodedElement decodeOne(const std::vector<std::uint8_t>& octets) {
    DecodedElement found;
    bool seen = false;
    // Octets behind the stated length, such as the 96 after 70 01 C1, may bring further callbacks;
    // the flag keeps them from replacing the first element.
    forEachDecodedElement(octets, [&](const DecodedElement& e) {
        if (!seen) found = e;
        seen = true;
    });
    // This does not stop the test: with no element at all, the caller goes on with a default
    // DecodedElement.
    EXPECT_TRUE(seen);
    return found;
}

// Bit 8 of octet 3 decides where the digits start. 21 has it clear, so 83 is octet 3a and the
// digits follow that; C1 has it set, so 34 is already the digit 4. The type in octet 3 gives a
// calling number its prefix: 21 (national) turns 301234567 into 0301234567, and 11 (international)
// turns 498 into 00498. A called number gets none, so A1 leaves 1234 as it is.
TEST(Elements, NumberValues) {
    struct Case {
        const char* name;
        const char* hex;
        NumberRole role;
        std::uint8_t octet3;
        std::uint8_t reason;
        const char* text;
    };
    const Case cases[] = {
        {"calling, national with screening", "6C 0B 21 83 33 30 31 32 33 34 35 36 37", NumberRole::Calling, 0x21,
         kNoReason, "0301234567"},
        {"calling, octet 3 ends the group", "6C 05 C1 34 37 31 32", NumberRole::Calling, 0xC1, kNoReason, "4712"},
        {"called, digits from octet 1 without prefix", "70 05 A1 31 32 33 34", NumberRole::Called, 0xA1, kNoReason,
         "1234"},
        {"connected goes to the called field", "4C 05 11 80 34 39 38", NumberRole::Called, 0x11, kNoReason, "00498"},
        {"redirecting with reason", "74 06 21 03 8F 31 32 33", NumberRole::Redirect, 0x21, 0x8F, "0123"},
        {"redirecting without reason", "74 05 21 83 31 32 33", NumberRole::Redirect, 0x21, kNoReason, "0123"},
        {"redirection", "76 05 01 80 37 38 39", NumberRole::Redirect, 0x01, kNoReason, "789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto octets = hexOctets(c.hex);
        const DecodedElement e = decodeOne(octets);
        // Stops the whole test on a wrong kind, because number() is meant for number elements.
        ASSERT_EQ(e.kind(), ElementKind::Number);
        EXPECT_TRUE(e.readable);
        EXPECT_EQ(e.number().role, c.role);
        EXPECT_EQ(e.number().octet3, c.octet3);
        EXPECT_EQ(e.number().reason, c.reason);
        char text[30];
        e.number().text(e.content, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// readable and traceable are separate thresholds: one bearer octet is enough to read but not to
// trace. A number needs at least one digit, so 6C 02 21 83, which holds only octets 3 and 3a,
// fails both, while 70 02 C1 31 passes with its single digit.
TEST(Elements, ShortAndCutElements) {
    struct Case {
        const char* name;
        const char* hex;
        bool readable;
        bool traceable;
    };
    const Case cases[] = {
        {"bearer of one octet: read, not traced", "04 01 80", true, false},
        {"bearer of two octets", "04 02 80 90", true, true},
        {"calling number of two octets", "6C 02 21 83", false, false},
        {"called number of one octet", "70 01 C1 96", false, false},
        {"called number of two octets", "70 02 C1 31 96", true, true},
        {"date/time of four octets", "29 04 04 03 05 0E 05", false, false},
        {"stated length past the end is cut", "7D 09 91", false, false},
        {"hex-only element needs nothing", "14 00 96", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto octets = hexOctets(c.hex);
        const DecodedElement e = decodeOne(octets);
        EXPECT_EQ(e.readable, c.readable);
        EXPECT_EQ(e.traceable, c.traceable);
    }
}

// The value keeps its bit 8: cause 16 is reported as 0x90. The location comes from the low bits of
// octet 3, so 80 gives 0 and 02 gives 2.
TEST(Elements, CauseValueAfterOctet3Or3a) {
    const auto plain = hexOctets("08 02 80 90");
    const DecodedElement a = decodeOne(plain);
    EXPECT_TRUE(a.cause().present);
    EXPECT_EQ(a.cause().value, 0x90);
    EXPECT_EQ(a.cause().location, 0);
    const auto withRecommendation = hexOctets("08 03 02 80 9F");
    const DecodedElement b = decodeOne(withRecommendation);
    EXPECT_EQ(b.cause().value, 0x9F);
    EXPECT_EQ(b.cause().location, 2);
    // The length covers only 02 80. The 96 lies behind the element and must not be taken for the
    // cause value.
    const auto noValue = hexOctets("08 02 02 80 96");
    EXPECT_FALSE(decodeOne(noValue).cause().present) << "octet 3a present, cause value octet missing";
}

// The five octets are year, month, day, hour and minute: 5 March 2004, 14:05. A sixth octet still
// leaves the element fit for the trace but clears exact.
TEST(Elements, DateTimeExactlyFiveOctets) {
    const auto five = hexOctets("29 05 04 03 05 0E 05");
    const DecodedElement a = decodeOne(five);
    EXPECT_TRUE(a.dateTime().exact);
    EXPECT_EQ(a.dateTime().day, 5);
    EXPECT_EQ(a.dateTime().minute, 5);
    const auto six = hexOctets("29 06 04 03 05 0E 05 00");
    const DecodedElement b = decodeOne(six);
    EXPECT_TRUE(b.traceable);
    EXPECT_FALSE(b.dateTime().exact) << "the clock is set only from the five-octet form";
}

// An unknown identifier is still reported, with its id and a null descriptor, so users of the
// descriptor have to check it first.
TEST(Elements, UnknownIdentifierHasNoDescriptor) {
    const auto octets = hexOctets("5F 01 00");
    const DecodedElement e = decodeOne(octets);
    EXPECT_EQ(e.descriptor, nullptr);
    EXPECT_EQ(e.id, 0x5F);
    EXPECT_EQ(findElementDescriptor(0x5F), nullptr);
    // Must hold before the label is read through the pointer in the next check.
    ASSERT_NE(findElementDescriptor(0x70), nullptr);
    EXPECT_STREQ(findElementDescriptor(0x70)->label, "Called Party ");
}

}  // namespace
}  // namespace linovex::testing
