// The messages between the monitor and its CAPI process: the bytes of each kind, and every
// message that breaks a rule refused (the reader then stays broken), whichever way the
// bytes arrive.
#include <gtest/gtest.h>

#include "capi/child/child_protocol.h"
#include "capi_test_support.h"

namespace linovex::capi::child {
namespace {

using testing::hexBytes;
using testing::hexText;

// Takes the reader by reference so that its state carries over to a second call. It asks for one
// message only, and an empty result can mean either an incomplete message or a refused one.
std::optional<Message> readOne(const std::vector<std::uint8_t>& bytes, FrameReader& reader) {
    reader.append(bytes);
    return reader.next();
}

TEST(ChildProtocol, EachKindHasItsBytesAndReadsBack) {
    struct Case {
        const char* name;
        Message message;
        const char* bytes;
    };
    // Each frame starts with the payload length in two octets, low one first, then the type and a
    // zero octet. Numbers in the payload take four octets, also low one first: in the watch case
    // 20000 is 0x4E20, sent as 20 4E 00 00. The reply's length 0x12 is 18, a head of 16 octets
    // plus the two of its buffer.
    const Case cases[] = {
        {"hello", Hello{LoadStatus::Missing}, "01 00 01 00 01"},
        {"call", Call{Function::Register, {2, 1, 128}},
         "10 00 02 00 05 00 00 00 02 00 00 00 01 00 00 00 80 00 00 00"},
        {"put", Put{7, hexBytes("08 00 07 00 41 80 01 00")}, "0C 00 03 00 07 00 00 00 08 00 07 00 41 80 01 00"},
        {"watch", Watch{7, 20000, 500}, "0C 00 04 00 07 00 00 00 20 4E 00 00 F4 01 00 00"},
        {"reply", Reply{0x1108, 3, 104, true, hexBytes("41 42")},
         "12 00 05 00 08 11 00 00 03 00 00 00 68 00 00 00 01 00 00 00 41 42"},
        {"arrival", Arrival{hexBytes("08 00 07 00 7F 82 02 00")}, "08 00 06 00 08 00 07 00 7F 82 02 00"},
        {"lost", Lost{LostReason::SendFailed}, "01 00 07 00 07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexText(encode(c.message)), c.bytes);
        FrameReader reader;
        const auto back = readOne(hexBytes(c.bytes), reader);
        ASSERT_TRUE(back.has_value());
        // Encoding the message again compares every field that reaches the wire, whatever the
        // kind.
        EXPECT_EQ(hexText(encode(*back)), c.bytes);
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(ChildProtocol, MessagesArriveWholeHoweverTheyAreCut) {
    const auto bytes = encode(Arrival{hexBytes("0A 00 07 00 7F 82 02 00 01 02")});
    auto twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    FrameReader reader;
    int whole = 0;
    // Single octets put a cut at every position, in the header and between the two messages too.
    // Each frame is 4 + 10 octets, so a message may come out only after the 14th and the 28th.
    for (const std::uint8_t b : twice) {
        reader.append(std::span<const std::uint8_t>(&b, 1));
        while (reader.next()) ++whole;
    }
    EXPECT_EQ(whole, 2);
    EXPECT_FALSE(reader.broken());
}

TEST(ChildProtocol, WhatBreaksARuleIsRefusedAndTheStreamStaysBroken) {
    struct Case {
        const char* name;
        const char* bytes;
    };
    // The oversized case is a header alone: its length 0x0801 (2049) must be refused before any
    // payload arrives. In the short put and the short arrival the CAPI length field matches the
    // octets present (6 and 7), so only the missing header octets are at fault.
    const Case cases[] = {
        {"unknown type", "01 00 09 00 00"},
        {"type zero", "01 00 00 00 00"},
        {"header's fourth octet not zero", "01 00 01 01 00"},
        {"payload beyond the bound", "01 08 06 00"},
        {"hello of two octets", "02 00 01 00 00 00"},
        {"hello with an unknown status", "01 00 01 00 03"},
        {"call of the wrong size", "0F 00 02 00 05 00 00 00 02 00 00 00 01 00 00 00 80 00 00"},
        {"call of an unknown function", "10 00 02 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"call with filler set", "10 00 02 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"put whose length field disagrees", "0C 00 03 00 07 00 00 00 09 00 07 00 41 80 01 00"},
        {"put shorter than a CAPI header", "0A 00 03 00 07 00 00 00 06 00 07 00 41 80"},
        {"reply shorter than its head", "0F 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"reply with a flag of 2", "10 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00"},
        {"arrival shorter than a CAPI header", "07 00 06 00 07 00 07 00 7F 82 02"},
        {"lost with an unknown reason", "01 00 07 00 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        EXPECT_FALSE(readOne(hexBytes(c.bytes), reader).has_value());
        // A reader still waiting for octets returns nothing as well; only this tells a refusal
        // from an incomplete message.
        EXPECT_TRUE(reader.broken());
        // Nothing after a broken message counts, not even a good one.
        EXPECT_FALSE(readOne(encode(Hello{}), reader).has_value());
    }
}

TEST(ChildProtocol, AReplyCarriesAtMostItsBuffer) {
    Reply big;
    big.buffer.assign(kReplyBufferSize + 1, 0x41);
    FrameReader reader;
    // encode writes the buffer that is one octet too long without complaint, so the limit is
    // enforced on the reading side.
    EXPECT_FALSE(readOne(encode(big), reader).has_value());
    big.buffer.resize(kReplyBufferSize);
    // The first reader stays broken after its refusal, so the largest allowed buffer needs a new
    // one.
    FrameReader fresh;
    EXPECT_TRUE(readOne(encode(big), fresh).has_value());
}

}  // namespace
}  // namespace linovex::capi::child
