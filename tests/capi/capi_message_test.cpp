#include <gtest/gtest.h>

#include "capi/capi_message.h"
#include "capi/indication_answers.h"
#include "capi/trace_control.h"
#include "capi_test_support.h"

namespace linovex::capi {
namespace {

using testing::Bytes;
using testing::hexBytes;
using testing::hexText;

Bytes convert(const OutgoingMessage& m) {
    SendBuffer buffer{};
    const auto bytes = convertToMessage(m.record, m.keepClassFunction, buffer);
    return Bytes(bytes.begin(), bytes.end());
}

// The trace requests, application id 1, controller 3.
TEST(CapiMessagesSent, TraceRequests) {
    struct Case {
        const char* name;
        TraceVariant variant;
        bool on;
        const char* expected;
    };
    const Case cases[] = {
        {"AVM on", TraceVariant::Avm, true,
         "1D 00 01 00 FF 80 00 00  03 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  04 80 0C 00 00"},
        {"AVM off", TraceVariant::Avm, false,
         "1A 00 01 00 FF 80 00 00  03 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  01 00"},
        {"Berkom on", TraceVariant::Berkom, true, "13 00 01 00 FF 80 00 00  03 00 00 00  20 53 43 42  02 21 01"},
        {"Berkom off", TraceVariant::Berkom, false, "13 00 01 00 FF 80 00 00  03 00 00 00  20 53 43 42  02 21 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexText(convert(traceRequest(c.variant, c.on, 3, 1))), hexText(hexBytes(c.expected)));
    }
}

// Every answer echoes the indication's message number and address; the indications are
// given as the driver would deliver them (application id 5, answers put with id 1).
TEST(CapiMessagesSent, AnswersToIndications) {
    struct Case {
        const char* name;
        const char* indication;
        const char* expected;
    };
    const Case cases[] = {
        {"CONNECT_RESP rejects with 2",
         // CONNECT_IND: PLCI, CIP 1, called number 81 31, calling number, subaddresses, BC, LLC, HLC, additional info
         "1C 00 05 00 02 82 34 12  01 01 00 00  01 00  02 81 31  00 00 00 00 00 00 04 00 00 00 00",
         "20 00 01 00 02 83 34 12  01 01 00 00  02 00  09 00 00 00 00 00 00 00 00 00  00 00 00  04 00 00 00 00"},
        {"CONNECT_ACTIVE_RESP", "0F 00 05 00 03 82 01 00  01 01 00 00  00 00 00",
         "0C 00 01 00 03 83 01 00  01 01 00 00"},
        {"DISCONNECT_RESP", "0E 00 05 00 04 82 02 00  02 01 00 00  90 34", "0C 00 01 00 04 83 02 00  02 01 00 00"},
        {"INFO_RESP", "0F 00 05 00 08 82 03 00  01 00 00 00  28 00 00", "0C 00 01 00 08 83 03 00  01 00 00 00"},
        {"CONNECT_B3_RESP with Reject 0 and an empty NCPI", "0D 00 05 00 82 82 04 00  01 01 01 00  00",
         "0F 00 01 00 82 83 04 00  01 01 01 00  00 00  00"},
        {"CONNECT_B3_ACTIVE_RESP", "0D 00 05 00 83 82 05 00  01 01 01 00  00",
         "0C 00 01 00 83 83 05 00  01 01 01 00"},
        {"DISCONNECT_B3_RESP", "0F 00 05 00 84 82 06 00  01 01 01 00  00 00 00",
         "0C 00 01 00 84 83 06 00  01 01 01 00"},
        {"DATA_B3_RESP echoes handle and number",
         "16 00 05 00 86 82 34 12  01 01 01 00  00 00 00 00  10 00  07 00  00 00",
         "0E 00 01 00 86 83 34 12  01 01 01 00  07 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes indication = hexBytes(c.indication);
        CapiMessage parsed;
        ASSERT_TRUE(parseMessage(indication, parsed));
        const auto answer = answerFor(parsed, 1);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->keepClassFunction);
        EXPECT_EQ(hexText(convert(*answer)), hexText(hexBytes(c.expected)));
    }
}

TEST(CapiMessagesSent, BerkomManufacturerResponseHasNoClassAndFunction) {
    const Bytes indication = hexBytes("17 00 05 00 FF 82 21 43  02 00 00 00  20 53 43 42  06 00 00 02 08 01 7F");
    CapiMessage parsed;
    ASSERT_TRUE(parseMessage(indication, parsed));
    testing::RecordingEvents events;
    const auto answer = handleTraceIndication(parsed, indication, 1, events);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(hexText(convert(*answer)), "11 00 01 00 FF 83 21 43 02 00 00 00 20 53 43 42 00");
}

// Requests and answers only: the monitor never builds anything else.
TEST(CapiMessagesSent, NothingElseIsConverted) {
    SendBuffer buffer{};
    CapiMessage listen;
    cmsgHeader(listen, 1, static_cast<Command>(0x05), Subcommand::Request, 0, 1);  // LISTEN_REQ
    EXPECT_TRUE(convertToMessage(listen, true, buffer).empty());
    CapiMessage confirmation;
    cmsgHeader(confirmation, 1, Command::Manufacturer, Subcommand::Confirmation, 0, 1);
    EXPECT_TRUE(convertToMessage(confirmation, true, buffer).empty());
}

// A manufacturer structure too long for the send buffer is refused, never written past it.
TEST(CapiMessagesSent, OversizedDataIsRefused) {
    SendBuffer buffer{};
    const Bytes data(kSendBufferSize, 0x11);
    OutgoingMessage m = traceRequest(TraceVariant::Avm, true, 1, 1);
    m.record.manuData = data;
    EXPECT_TRUE(convertToMessage(m.record, true, buffer).empty());
}

TEST(CapiMessagesRead, HeaderAndFieldsOfIndications) {
    CapiMessage m;
    ASSERT_TRUE(parseMessage(hexBytes("16 00 05 00 86 82 34 12  01 01 01 00  00 00 00 00  10 00  07 00  00 00"), m));
    EXPECT_EQ(m.applId, 5);
    EXPECT_EQ(commandOf(m), Command::DataB3);
    EXPECT_EQ(subcommandOf(m), Subcommand::Indication);
    EXPECT_EQ(m.messageNumber, 0x1234);
    EXPECT_EQ(m.address, 0x00010101u);
    EXPECT_EQ(m.dataHandle, 7);

    // AVM trace indication: controller 1, id, Class 0, Function 1, data 0A xx 04 + 8 bytes.
    // The parsed data points into the message, so the bytes stay alive.
    const Bytes trace = hexBytes("23 00 05 00 FF 82 00 40  01 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00 "
                                 "0A 00 04 02 01 01 08 01 81 05 A1");
    ASSERT_TRUE(parseMessage(trace, m));
    EXPECT_EQ(m.manuId, kManuIdAvm);
    EXPECT_EQ(m.manuFunction, 1u);
    EXPECT_EQ(hexText(m.manuData), "0A 00 04 02 01 01 08 01 81 05 A1");
}

// A confirmation is read to its header only, however short the rest.
TEST(CapiMessagesRead, ConfirmationNeedsOnlyItsHeader) {
    CapiMessage m;
    ASSERT_TRUE(parseMessage(hexBytes("08 00 01 00 FF 81 00 00"), m));
    EXPECT_EQ(subcommandOf(m), Subcommand::Confirmation);
}

// Lengths are never trusted: the length field, the bytes present and each structure's
// length byte all bound what is read.
TEST(CapiMessagesRead, TruncatedMessages) {
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one byte", "08", false},
        {"header cut", "08 00 01 00 FF 82 00", false},
        {"length field below the header", "07 00 01 00 FF 82 00 00 01 00 00 00", false},
        {"indication without address", "08 00 01 00 04 82 00 00", false},
        {"address cut by the length field", "0B 00 01 00 04 82 00 00 01 00 00 00", false},
        {"address cut by the bytes present", "0C 00 01 00 04 82 00 00 01 00 00", false},
        {"DATA_B3_IND without handle", "12 00 01 00 86 82 00 00 01 01 01 00 00 00 00 00 10 00", false},
        {"manufacturer without id", "0C 00 01 00 FF 82 00 00 01 00 00 00", false},
        {"manufacturer id only (Berkom form, no data)", "10 00 01 00 FF 82 00 00 01 00 00 00 20 53 43 42", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapiMessage m;
        EXPECT_EQ(parseMessage(hexBytes(c.bytes), m), c.ok);
    }
}

TEST(CapiMessagesRead, ManufacturerDataIsCutAtTheMessageEnd) {
    CapiMessage m;
    // The structure claims 0x40 bytes; the length field ends the message after three.
    const Bytes bytes = hexBytes("1B 00 01 00 FF 82 00 00  01 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  40 00 04 "
                                 "99 99 99");
    ASSERT_TRUE(parseMessage(bytes, m));
    EXPECT_EQ(hexText(m.manuData), "40 00 04");
    // The long form (FF and a 16-bit length) cut the same way.
    const Bytes longForm = hexBytes("1D 00 01 00 FF 82 00 00  01 00 00 00  41 56 4D 21  00 00 00 00  01 00 00 00  FF 00 "
                                    "01 07 08");
    ASSERT_TRUE(parseMessage(longForm, m));
    EXPECT_EQ(hexText(m.manuData), "FF 00 01 07 08");
}

}  // namespace
}  // namespace linovex::capi
