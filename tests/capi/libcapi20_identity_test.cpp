// The monitor converts its messages with its own code. These cases run libcapi20's message
// helpers on the same inputs and show that both give the same bytes and the same fields.
#include <gtest/gtest.h>

#include <capi20.h>

#include <cstring>

#include "capi/capi_message.h"
#include "capi/indication_answers.h"
#include "capi/trace_control.h"
#include "capi_test_support.h"

namespace linovex::capi {
namespace {

using testing::Bytes;
using testing::hexBytes;
using testing::hexText;

constexpr unsigned kApplId = 1;

Bytes ours(const OutgoingMessage& m, bool keepClassFunction = true) {
    SendBuffer buffer{};
    const auto bytes = convertToMessage(m.record, keepClassFunction, buffer);
    return Bytes(bytes.begin(), bytes.end());
}

// theirs: libcapi20's header fill and record-to-message for the same values.
Bytes theirs(const CapiMessage& r) {
    static _cmsg cmsg;  // large; kept off the stack
    capi_cmsg_header(&cmsg, r.applId, r.command, r.subcommand, r.messageNumber, r.address);
    cmsg.Reject = r.reject;
    cmsg.B1protocol = r.b1Protocol;
    cmsg.B2protocol = r.b2Protocol;
    cmsg.B3protocol = r.b3Protocol;
    cmsg.DataHandle = r.dataHandle;
    cmsg.ManuID = r.manuId;
    cmsg.Class = r.manuClass;
    cmsg.Function = r.manuFunction;
    Bytes data(r.manuData.begin(), r.manuData.end());
    cmsg.ManuData = data.empty() ? nullptr : data.data();
    unsigned char buffer[256] = {};
    capi_cmsg2message(&cmsg, buffer);
    const std::size_t length = static_cast<std::size_t>(buffer[0] | (buffer[1] << 8));
    return Bytes(buffer, buffer + length);
}

OutgoingMessage answerTo(const char* indicationHex) {
    const Bytes indication = hexBytes(indicationHex);
    CapiMessage parsed;
    EXPECT_TRUE(parseMessage(indication, parsed));
    auto answer = answerFor(parsed, kApplId);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(OutgoingMessage{});
}

TEST(LibCapi20Identity, TraceRequestsWithClassAndFunction) {
    for (const auto variant : {TraceVariant::Avm, TraceVariant::Berkom}) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(variant == TraceVariant::Avm ? "AVM " : "Berkom ") + (on ? "on" : "off"));
            const OutgoingMessage m = traceRequest(variant, on, 3, kApplId);
            EXPECT_EQ(hexText(ours(m)), hexText(theirs(m.record)));
        }
    }
}

// The Berkom form is libcapi20's message with the eight bytes of Class and Function taken
// out and the length lowered by 8.
TEST(LibCapi20Identity, BerkomFormIsTheirMessageWithoutClassAndFunction) {
    const OutgoingMessage m = traceRequest(TraceVariant::Berkom, true, 3, kApplId);
    Bytes expected = theirs(m.record);
    expected.erase(expected.begin() + 16, expected.begin() + 24);
    expected[0] = static_cast<std::uint8_t>(expected[0] - 8);
    EXPECT_EQ(hexText(ours(m, false)), hexText(expected));
}

TEST(LibCapi20Identity, AnswersWithAnAddressOnlyOrPlainFields) {
    const char* indications[] = {
        "0F 00 05 00 03 82 01 00  01 01 00 00  00 00 00",                           // CONNECT_ACTIVE_IND
        "0E 00 05 00 04 82 02 00  02 01 00 00  90 34",                              // DISCONNECT_IND
        "0F 00 05 00 08 82 03 00  01 00 00 00  28 00 00",                           // INFO_IND
        "0D 00 05 00 82 82 04 00  01 01 01 00  00",                                 // CONNECT_B3_IND
        "0D 00 05 00 83 82 05 00  01 01 01 00  00",                                 // CONNECT_B3_ACTIVE_IND
        "0F 00 05 00 84 82 06 00  01 01 01 00  00 00 00",                           // DISCONNECT_B3_IND
        "16 00 05 00 86 82 34 12  01 01 01 00  00 00 00 00  10 00  07 00  00 00",   // DATA_B3_IND
    };
    for (const char* indication : indications) {
        SCOPED_TRACE(indication);
        const OutgoingMessage answer = answerTo(indication);
        EXPECT_EQ(hexText(ours(answer)), hexText(theirs(answer.record)));
    }
}

// Debian's libcapi20 knows two later additions to CONNECT_RESP: a Global configuration
// structure at the end of the B protocol and a Sending complete structure at the end of
// the additional information. The monitor sends the 32-byte form without them; apart from
// those two empty structures (and the lengths that count them) the bytes are the same.
TEST(LibCapi20Identity, ConnectResponseDiffersOnlyByTheTwoLaterStructures) {
    const OutgoingMessage answer =
        answerTo("1C 00 05 00 02 82 34 12  01 01 00 00  01 00  02 81 31  00 00 00 00 00 00 04 00 00 00 00");
    const Bytes mine = ours(answer);
    ASSERT_EQ(mine.size(), 32u);
    Bytes expected = mine;
    constexpr std::size_t kBProtocol = 14;       // its length byte
    constexpr std::size_t kAdditionalInfo = 27;  // its length byte
    expected.insert(expected.begin() + kAdditionalInfo + 1 + expected[kAdditionalInfo], 0x00);
    expected[kAdditionalInfo] = static_cast<std::uint8_t>(expected[kAdditionalInfo] + 1);
    expected.insert(expected.begin() + kBProtocol + 1 + expected[kBProtocol], 0x00);
    expected[kBProtocol] = static_cast<std::uint8_t>(expected[kBProtocol] + 1);
    expected[0] = static_cast<std::uint8_t>(expected.size());
    EXPECT_EQ(hexText(theirs(answer.record)), hexText(expected));
}

// Parsing: the fields the monitor reads agree with libcapi20's message-to-record.
TEST(LibCapi20Identity, ParsedFieldsAgree) {
    const char* messages[] = {
        "1C 00 05 00 02 82 34 12  01 01 00 00  01 00  02 81 31  00 00 00 00 00 00 04 00 00 00 00",
        "0E 00 05 00 04 82 02 00  02 01 00 00  90 34",
        "16 00 05 00 86 82 34 12  01 01 01 00  00 00 00 00  10 00  07 00  00 00",
        "23 00 05 00 FF 82 00 40  01 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  0A 00 04 02 01 01 08 01 81 05 A1",
        "1D 00 05 00 FF 81 07 00  02 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  00",
    };
    for (const char* hex : messages) {
        SCOPED_TRACE(hex);
        Bytes bytes = hexBytes(hex);
        bytes.resize(256, 0);  // libcapi20 reads by its tables, not by the length
        CapiMessage mine;
        ASSERT_TRUE(parseMessage(bytes, mine));
        static _cmsg cmsg;
        capi_message2cmsg(&cmsg, bytes.data());
        EXPECT_EQ(mine.applId, cmsg.ApplId);
        EXPECT_EQ(mine.command, cmsg.Command);
        EXPECT_EQ(mine.subcommand, cmsg.Subcommand);
        EXPECT_EQ(mine.messageNumber, cmsg.Messagenumber);
        if (subcommandOf(mine) != Subcommand::Indication) continue;
        EXPECT_EQ(mine.address, cmsg.adr.adrController);
        if (commandOf(mine) == Command::DataB3) {
            EXPECT_EQ(mine.dataHandle, cmsg.DataHandle);
        }
        if (commandOf(mine) == Command::Manufacturer) {
            EXPECT_EQ(mine.manuId, cmsg.ManuID);
            EXPECT_EQ(mine.manuClass, cmsg.Class);
            EXPECT_EQ(mine.manuFunction, cmsg.Function);
            ASSERT_NE(cmsg.ManuData, nullptr);
            EXPECT_EQ(hexText(mine.manuData),
                      hexText(std::span<const std::uint8_t>(cmsg.ManuData, std::size_t{cmsg.ManuData[0]} + 1)));
        }
    }
}

}  // namespace
}  // namespace linovex::capi
