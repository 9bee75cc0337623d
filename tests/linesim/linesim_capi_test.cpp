// linovex-linesim through Debian's libcapi20: identity, registration, both trace forms,
// confirmations and the other indications.
#include <capi20.h>
#include <capiutils.h>

#include <cstring>
#include <thread>

#include "linesim_fixture.h"

namespace linovex::testing {
namespace {

// Runs a simulator process and talks to it through libcapi20, comparing what comes back octet by
// octet. In each test start() launches the simulator, runIsolated runs the client calls under a
// time limit, and, where the simulator's own record matters, finish() returns it for counting
// lines. Inside the client the order matters: register, put a request, read its confirmation, then
// read the indications that follow, then release. ApplIDs and most message numbers are blanked
// before a comparison, because the simulator assigns them.
TEST_F(LinesimTest, AnswersTheIdentityQuestionsAndAcceptsReconnects) {
    start({"--manufacturer", "Berkom Line Sim", "--capi-version", "2,0,3,17", "--serial", "SIM0042", "--controllers", "12"});
    // The port differs from run to run, so the expected text is built from sim_->port(). This is
    // the configuration that leads libcapi20 to the simulator, so every later call depends on it.
    EXPECT_EQ(dir_.read(".capi20rc"), "REMOTE rcapi 127.0.0.1 " + std::to_string(sim_->port()) + "\nTRACELEVEL 0\n");
    runIsolated(kClientLimit, [] {
        ASSERT_EQ(capi20_isinstalled(), 0u);
        unsigned char text[128] = {};
        ASSERT_NE(capi20_get_manufacturer(0, text), nullptr);
        EXPECT_STREQ(reinterpret_cast<char*>(text), "Berkom Line Sim");
        std::uint32_t version[4] = {};
        ASSERT_NE(capi20_get_version(0, reinterpret_cast<unsigned char*>(version)), nullptr);
        EXPECT_EQ(version[0], 2u);
        EXPECT_EQ(version[1], 0u);
        EXPECT_EQ(version[2], 3u);
        EXPECT_EQ(version[3], 17u);
        unsigned char serial[16] = {};
        ASSERT_NE(capi20_get_serial_number(0, serial), nullptr);
        EXPECT_STREQ(reinterpret_cast<char*>(serial), "SIM0042");

        unsigned char profile[64] = {};
        EXPECT_EQ(capi20_get_profile(0, profile), 0u);
        // The count is a 16-bit word, low octet first: 0c 00 gives 12. Asking for controller 0
        // returns the number of controllers rather than the data of one.
        EXPECT_EQ(profile[0] | (profile[1] << 8), 12) << "the controller count, uncapped";
        // The buffer still holds zeros and the previous answer. Filling it with 0xEE makes an
        // octet that the next call fails to write show up in the comparison.
        std::memset(profile, 0xEE, sizeof profile);
        EXPECT_EQ(capi20_get_profile(1, profile), 0u);
        EXPECT_EQ(hex(Bytes(profile, profile + 20)), "0c 00 02 00 01 00 00 00 03 00 00 00 03 00 00 00 01 00 00 00");
        // With 12 controllers, 13 is the smallest number out of range, so this checks the boundary
        // itself.
        EXPECT_EQ(capi20_get_profile(13, profile), 0x2002u) << "a controller beyond the count";

        // A release closes the control connection; the next question opens a new one.
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        EXPECT_GE(capi20_fileno(app), 0);
        EXPECT_EQ(capi20_release(app), 0u);
        // Cleared so that the text from the first question cannot satisfy the comparison below.
        std::memset(text, 0, sizeof text);
        ASSERT_NE(capi20_get_manufacturer(0, text), nullptr);
        EXPECT_STREQ(reinterpret_cast<char*>(text), "Berkom Line Sim");
    });
    const std::string record = finish();
    // Three connections: the control connection of the identity questions, the application's own,
    // and the control connection opened again after the release.
    EXPECT_EQ(countOf(record, ": connected\n"), 3u) << record;
    EXPECT_EQ(countOf(record, "registered an application"), 1u);
}

TEST_F(LinesimTest, RecordsEveryReceivedMessageAsHex) {
    start({});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        EXPECT_EQ(capi20_release(app), 0u);
    });
    // In the dump the three registration values sit near the end, low octet first: 02 00, 01 00,
    // and 80 00 for 128. The search text leaves out the start of the frame but ends in a newline,
    // so nothing may follow the last octet.
    const std::string record = finish();
    // The REGISTER frame libcapi20 sends for 2 connections, 1 block, 128 bytes.
    EXPECT_NE(record.find(" 00 00 00 00 f2 ff 00 00 00 00 00 00 00 08 02 00 01 00 80 00 02\n"), std::string::npos)
        << record;
}

// The cases that run through both remote modules of libcapi20, rcapi and fritzbox.
class BothModules : public LinesimTest, public ::testing::WithParamInterface<std::string> {};
// The module name doubles as the test name suffix. GoogleTest allows only letters, digits and
// underscores there, which a further value would have to respect too.
INSTANTIATE_TEST_SUITE_P(Modules, BothModules, ::testing::Values("rcapi", "fritzbox"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

// The configuration written for the module, the profile, REGISTER, the AVM trace's
// confirmations with its frames in order, and RELEASE.
TEST_P(BothModules, AvmTraceConfirmsThenDeliversTheFramesInOrder) {
    // The same parameter selects the simulator's protocol and, through .capi20rc, the libcapi20
    // module, so both ends speak the same framing.
    start({"--protocol", GetParam(), "--controllers", "2", "--scenario", data("trace.frames")});
    EXPECT_EQ(dir_.read(".capi20rc"),
              "REMOTE " + GetParam() + " 127.0.0.1 " + std::to_string(sim_->port()) + "\nTRACELEVEL 0\n");
    runIsolated(kClientLimit, [] {
        ASSERT_EQ(capi20_isinstalled(), 0u);
        unsigned char profile[64] = {};
        EXPECT_EQ(capi20_get_profile(0, profile), 0u);
        EXPECT_EQ(profile[0] | (profile[1] << 8), 2);
        EXPECT_EQ(capi20_get_profile(1, profile), 0u);
        EXPECT_EQ(hex(Bytes(profile, profile + 8)), "02 00 02 00 01 00 00 00");
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        // The message number 0x0007 has to come back in the confirmation, where it stands as 07 00
        // at offset 6. Trace-off uses 0x0008, so the two confirmations can be told apart.
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0007)), 0u);
        EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))),
                  "19 00 00 00 ff 81 07 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 00");
        // Manufacturer data: length, an unused octet, the direction byte (N 4, U 8, - 0), the frame.
        const char* expected[] = {
            "27 00 00 00 ff 82 00 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 0e 00 04 "
            "02 ff 03 08 01 01 05 04 03 80 90 a3",
            "23 00 00 00 ff 82 00 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 0a 00 08 "
            "00 81 00 00 08 01 81 01",
            "1f 00 00 00 ff 82 00 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 06 00 00 00 81 01 02",
        };
        // Starting at 0 makes the first pass also demand a nonzero number. The comparison in the
        // loop blanks the number, so this is the only check that consecutive indications carry
        // different ones.
        std::uint16_t previous = 0;
        for (const char* frame : expected) {
            // The sizes add up from the parts: 24 octets up to the length octet, that octet, then
            // the data. The first frame has data length 0e, so 24 + 1 + 14 = 39, which is the 27
            // at the front.
            const Bytes m = nextMessage(app, 2000);
            EXPECT_EQ(hex(zeroNumber(m)), frame);
            EXPECT_NE(messageNumber(m), previous);
            previous = messageNumber(m);
        }
        ASSERT_EQ(put(app, avmTraceRequest(1, false, 0x0008)), 0u);
        // This must be the very next message: a fourth frame queued ahead of the confirmation
        // would fail the comparison.
        EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))),
                  "19 00 00 00 ff 81 08 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 00");
        // nextMessage returns an empty message when the time runs out. Waiting 1.8 s from here
        // reaches past the 1.5 s mark however quickly the steps above went.
        EXPECT_TRUE(nextMessage(app, 1800).empty()) << "the frame at 1.5 s came after the trace was off";
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "unanswered"), 0u) << "AVM indications expect no answer\n" << record;
    EXPECT_EQ(countOf(record, "registered an application"), 1u) << record;
    EXPECT_EQ(countOf(record, "trace on: controller 1, AVM form"), 1u) << record;
    // fritzbox sends RELEASE; rcapi only closes the application's connection.
    EXPECT_EQ(countOf(record, "RELEASE of the application"), GetParam() == "fritzbox" ? 1u : 0u) << record;
}

TEST_F(LinesimTest, BerkomTraceRecordsWhetherTheResponseCame) {
    start({"--controllers", "2", "--scenario", data("trace.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        // Controller 2 is used so that the address in each message, 02 00 00 00, differs from the
        // default-looking 1 and a mixed-up controller would be noticed.
        ASSERT_EQ(put(app, berkomTraceRequest(2, true, 0x0009)), 0u);
        EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))), "11 00 00 00 ff 81 09 00 02 00 00 00 20 53 43 42 00");
        // No Class and Function: the length sits at offset 16, the frame starts at 19.
        const Bytes first = nextMessage(app, 2000);
        EXPECT_EQ(hex(zeroNumber(first)), "1a 00 00 00 ff 82 00 00 02 00 00 00 20 53 43 42 09 00 04 02 ff 03 08 01 02 05");
        const Bytes second = nextMessage(app, 2000);
        EXPECT_EQ(hex(zeroNumber(second)),
                  "1b 00 00 00 ff 82 00 00 02 00 00 00 20 53 43 42 0a 00 08 00 83 00 00 08 01 82 01");
        // Answer the first the way the monitor does (17 octets, empty data); leave the second.
        Bytes resp = message(0xFF, 0x83, messageNumber(first), u32le(2));
        // The header and address take 12 octets, these five bring the total to 17. The last one is
        // the length octet of empty data.
        for (const int b : {0x20, 0x53, 0x43, 0x42, 0x00}) resp.push_back(static_cast<std::uint8_t>(b));
        ASSERT_EQ(resp.size(), 17u);
        // The response carries the number of the first indication, which is how the record can
        // pair the two. It goes out before trace-off, while the trace is still running.
        ASSERT_EQ(put(app, resp), 0u);
        ASSERT_EQ(put(app, berkomTraceRequest(2, false, 0x000A)), 0u);
        EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))), "11 00 00 00 ff 81 0a 00 02 00 00 00 20 53 43 42 00");
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    // "answered" is also the tail of "unanswered", so the search text runs on to the name of the
    // response.
    EXPECT_EQ(countOf(record, "answered MANUFACTURER_IND #0x0001 by MANUFACTURER_RESP"), 1u) << record;
    EXPECT_EQ(countOf(record, "unanswered MANUFACTURER_IND #0x0002"), 1u) << record;
    EXPECT_EQ(countOf(record, "trace on: controller 2, Berkom form"), 1u) << record;
}

TEST_F(LinesimTest, ConfirmsOtherRequestsWithTheirMessageNumber) {
    start({});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        struct Case {
            const char* name;
            Bytes request;
            const char* confirmation;
        };
        // Each request has its own message number, so a confirmation left over from an earlier
        // case cannot pass for the current one. The address is echoed as well: INFO asks with 01
        // 01 00 00 and gets the same four octets back, followed by Info 00 00.
        const Case cases[] = {
            {"LISTEN", message(0x05, 0x80, 0x0042, fromHex("01 00 00 00 ff 03 00 00 ff ff ff 1f 00 00 00 00 00 00")),
             "0e 00 00 00 05 81 42 00 01 00 00 00 00 00"},
            {"INFO", message(0x08, 0x80, 0x0043, fromHex("01 01 00 00 00 00")), "0e 00 00 00 08 81 43 00 01 01 00 00 00 00"},
            {"FACILITY", message(0x80, 0x80, 0x0044, fromHex("01 00 00 00 01 00 00")),
             "11 00 00 00 80 81 44 00 01 00 00 00 00 00 01 00 00"},
        };
        for (const Case& c : cases) {
            // Names the case in a failure message. A failed ASSERT leaves the whole client lambda,
            // so the remaining cases and the release are then skipped.
            SCOPED_TRACE(c.name);
            ASSERT_EQ(put(app, c.request), 0u);
            EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))), c.confirmation);
        }
        EXPECT_EQ(capi20_release(app), 0u);
    });
}

TEST_F(LinesimTest, DeliversTheOtherIndicationsAndRecordsTheAnswers) {
    start({"--scenario", data("indications.frames")});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        // The scenario's other indications are also read after a trace-on; its confirmation has to
        // be taken off the queue first, or the loop would mistake it for the first indication.
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0)), 0u);
        ASSERT_EQ(nextMessage(app, 2000).size(), 25u);  // the confirmation
        // The monitor's answers: CONNECT_RESP rejects (32 octets), FACILITY and RESET_B3 stay unanswered.
        struct Case {
            // Used twice: to check the indication and to build the response, which has the same
            // command with subcommand 0x83.
            std::uint8_t command;
            // The full 32-bit address. 0x0101 is connection 1 on controller 1; 0x10101 adds
            // logical connection 1 in the upper half.
            std::uint32_t address;
            const char* answer;  // parameters behind the address; nullptr: no answer
        };
        // The order is the order of delivery and fixes the message numbers the record is searched
        // for: the first entry is #0x0001, 0x86 is the sixth, and the last is #0x000A.
        const Case cases[] = {
            {0x02, 0x0101, "02 00 09 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00"},
            {0x03, 0x0101, ""},
            {0x08, 0x0101, ""},
            {0x82, 0x10101, "00 00 00"},
            {0x83, 0x10101, ""},
            {0x86, 0x10101, "handle"},
            {0x80, 0x0101, nullptr},
            {0x87, 0x10101, nullptr},
            {0x84, 0x10101, ""},
            {0x04, 0x0101, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.command));
            // DATA_B3_IND alone brings a payload besides its parameters. Its 8 octets are expected
            // at the end of m, where they are compared further down.
            const std::size_t data = c.command == 0x86 ? 8 : 0;
            Bytes m = nextMessage(app, 2000, data);
            // Stops here when the message timed out and m is empty, before the parser reads from
            // m.data().
            ASSERT_GE(m.size(), 12u);
            _cmsg parsed{};
            // The parser does not copy structures: pointers such as CallingPartyNumber lead into
            // m, so m must stay alive and unchanged while parsed is in use.
            ASSERT_EQ(capi_message2cmsg(&parsed, m.data()), 0u);
            EXPECT_EQ(parsed.Command, c.command);
            EXPECT_EQ(parsed.Subcommand, 0x82);
            // The address members share storage, so reading adrController yields all 32 bits, also
            // when the message addresses a connection.
            EXPECT_EQ(parsed.adr.adrController, c.address);
            if (c.command == 0x02) {
                EXPECT_EQ(parsed.CIPValue, 1);
                // Checked first because the next line dereferences it. The structure starts with
                // its own length, 0b for 11, which makes 12 octets to compare.
                ASSERT_NE(parsed.CallingPartyNumber, nullptr);
                EXPECT_EQ(hex(Bytes(parsed.CallingPartyNumber, parsed.CallingPartyNumber + 12)),
                          "0b 21 83 33 30 31 32 33 34 35 36 37");
            }
            // nullptr and "" differ: with nullptr nothing is sent, while "" still sends a response
            // made of the address alone.
            if (c.answer == nullptr) continue;
            Bytes parameters = u32le(c.address);
            // "handle" is a marker, not hex, so it has to be caught before the text reaches
            // fromHex.
            if (std::string(c.answer) == "handle") {
                EXPECT_EQ(parsed.DataLength, 8);
                EXPECT_EQ(hex(Bytes(m.end() - 8, m.end())), "00 01 02 03 04 05 06 07");
                // libcapi20 hands out its own handle and puts the adapter's back into the response.
                parameters.push_back(m[18]);
                // The handle lies at offset 18: 12 octets of header and address, 4 for the data
                // pointer, 2 for the data length. It must be taken from this message, because the
                // library translates it to the 0x1234 seen in the record.
                parameters.push_back(m[19]);
            } else {
                // For CONNECT_RESP these are 20 octets, which with the 12 of header and address
                // give the 32 mentioned above.
                const Bytes more = fromHex(c.answer);
                parameters.insert(parameters.end(), more.begin(), more.end());
            }
            ASSERT_EQ(put(app, message(c.command, 0x83, messageNumber(m), parameters)), 0u);
        }
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    for (const char* answered : {"CONNECT_IND #0x0001 by CONNECT_RESP", "CONNECT_ACTIVE_IND #0x0002 by CONNECT_ACTIVE_RESP",
                                 "INFO_IND #0x0003 by INFO_RESP", "CONNECT_B3_IND #0x0004 by CONNECT_B3_RESP",
                                 "CONNECT_B3_ACTIVE_IND #0x0005 by CONNECT_B3_ACTIVE_RESP",
                                 "DATA_B3_IND #0x0006 by DATA_B3_RESP data handle 0x1234\n",
                                 "DISCONNECT_B3_IND #0x0009 by DISCONNECT_B3_RESP", "DISCONNECT_IND #0x000A by DISCONNECT_RESP"}) {
        EXPECT_EQ(countOf(record, std::string("answered ") + answered), 1u) << answered << "\n" << record;
    }
    // The two indications the client skipped are numbers 7 and 8, matching their places in the
    // table.
    EXPECT_EQ(countOf(record, "unanswered FACILITY_IND #0x0007"), 1u) << record;
    EXPECT_EQ(countOf(record, "unanswered RESET_B3_IND #0x0008"), 1u) << record;
    // The leading blank keeps "unanswered" out of the count. Ten indications less the two without
    // an answer leave 8.
    EXPECT_EQ(countOf(record, " answered "), 8u);
}

TEST_F(LinesimTest, LoopsTheScenarioAtTheGivenSpeed) {
    start({"--scenario", data("loop.frames"), "--speed", "10", "--loop"});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0)), 0u);
        ASSERT_EQ(nextMessage(app, 2000).size(), 25u);
        // Taken after the confirmation, so that registration and connection set-up do not count.
        const auto started = std::chrono::steady_clock::now();
        // At ten times the speed one pass lasts 0.14 s; at the normal speed two passes would take 1.8 s.
        for (const char* frame : {"04 00 81 01 02", "08 02 81 01 02", "04 00 81 01 02", "08 02 81 01 02"}) {
            const Bytes m = nextMessage(app, 2000);
            ASSERT_GE(m.size(), 26u);
            // Offset 26 skips the 24 octets before the data, the length octet and the unused
            // octet, so the text begins with the direction byte.
            EXPECT_EQ(hex(Bytes(m.begin() + 26, m.end())), frame);
        }
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // The 1.8 s of normal speed shrink to about 0.18 s. The lower bound shows that the frames
        // are still paced, the upper one that the speed was applied.
        EXPECT_GE(elapsed, std::chrono::milliseconds(150));
        EXPECT_LT(elapsed, std::chrono::milliseconds(1200));
        EXPECT_EQ(capi20_release(app), 0u);
    });
}

TEST_F(LinesimTest, ARestartedRegistrationHearsTheScenarioFromItsBeginning) {
    start({"--controllers", "2", "--scenario", data("trace.frames")});
    runIsolated(kClientLimit, [] {
        // The monitor's restart: trace off, release, register again, trace on.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            unsigned app = 0;
            ASSERT_EQ(registerApplication(app), 0u);
            ASSERT_EQ(put(app, avmTraceRequest(1, true, 0)), 0u);
            ASSERT_EQ(nextMessage(app, 2000).size(), 25u);
            // If the scenario carried on from where the first round left it, the second round
            // would get a later frame here.
            const Bytes first = nextMessage(app, 2000);
            ASSERT_EQ(first.size(), 39u);
            // Offset 27 also skips the direction byte, leaving the 12 octets of the frame: 39 -
            // 27.
            EXPECT_EQ(hex(Bytes(first.begin() + 27, first.end())), "02 ff 03 08 01 01 05 04 03 80 90 a3");
            // The confirmation of trace-off is left unread; the release follows at once and the
            // next round has a queue of its own.
            ASSERT_EQ(put(app, avmTraceRequest(1, false, 0)), 0u);
            EXPECT_EQ(capi20_release(app), 0u);
        }
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "registered an application"), 2u) << record;
    EXPECT_EQ(countOf(record, "closed by the client"), 4u) << "two application and two control connections\n" << record;
}

TEST_F(LinesimTest, DemoPlaysOnBothControllers) {
    start({"--controllers", "2", "--scenario", std::string(LINOVEX_SCENARIOS) + "/demo.frames", "--loop", "--speed", "20"});
    runIsolated(kClientLimit, [] {
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        // Both requests go out before anything is read, so frames of controller 1 may arrive ahead
        // of the confirmation for controller 2. The loop below therefore sorts messages by kind
        // instead of expecting an order.
        for (const std::uint32_t controller : {1u, 2u}) ASSERT_EQ(put(app, avmTraceRequest(controller, true, 0)), 0u);
        int confirmations = 0;
        // At twenty times the speed the first calls of both controllers begin within a second.
        const std::string broadcastSetup = "04 02 ff 03 08 01 11 05";          // controller 1, from the network
        const std::string outgoingSetup = "08 00 85 00 00 08 01 21 05";        // controller 2, TEI 66
        bool sawBroadcast = false;
        bool sawOutgoing = false;
        // Indexed by controller number, so slot 0 stays unused.
        int frames[3] = {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!(sawBroadcast && sawOutgoing) && std::chrono::steady_clock::now() < deadline) {
            // One second without any message gives an empty result and fails the size check, so a
            // stalled scenario ends the test before the deadline.
            const Bytes m = nextMessage(app, 1000);
            ASSERT_GE(m.size(), 12u);
            // Offset 5 is the subcommand: 0x81 marks a confirmation, which has no frame to look
            // at.
            if (m[5] == 0x81) {
                ++confirmations;
                continue;
            }
            ASSERT_GE(m.size(), 28u);
            const std::uint32_t controller = m[8];
            // Also keeps the index into frames within its three slots.
            ASSERT_TRUE(controller == 1 || controller == 2);
            ++frames[controller];
            const std::string tail = hex(Bytes(m.begin() + 26, m.end()));
            // rfind with position 0 tests for a prefix only, so the rest of the SETUP may vary.
            sawBroadcast |= controller == 1 && tail.rfind(broadcastSetup, 0) == 0;
            sawOutgoing |= controller == 2 && tail.rfind(outgoingSetup, 0) == 0;
        }
        EXPECT_EQ(confirmations, 2);
        EXPECT_TRUE(sawBroadcast);
        EXPECT_TRUE(sawOutgoing);
        // The loop stops as soon as both SETUPs were seen, so more than eight frames per
        // controller must have come by then.
        EXPECT_GT(frames[1], 8);
        EXPECT_GT(frames[2], 8);
        EXPECT_EQ(capi20_release(app), 0u);
    });
}

}  // namespace
}  // namespace linovex::testing
