// linovex-linesim in the fritzbox protocol ("CAPI over TCP"): its framing, and the real
// libcapi20's fritzbox module talking to it.
#include <capi20.h>

#include <cstring>

#include "linesim_fixture.h"
#include "rcapi_framing.h"
#include "capi_message.h"

namespace linovex::testing {
namespace {

using linesim::Protocol;

TEST(FritzboxFraming, FramesAndManagementReplies) {
    EXPECT_EQ(*linesim::encodeFrame(Protocol::Fritzbox, Bytes{0x11, 0x22}), (Bytes{0x80, 0x02, 0x00, 0x11, 0x22}));
    EXPECT_TRUE(linesim::encodeFrame(Protocol::Fritzbox, Bytes(2045, 0)).has_value());
    EXPECT_FALSE(linesim::encodeFrame(Protocol::Fritzbox, Bytes(2046, 0)).has_value());
    // The REGISTER reply: one length octet, the ApplID at offset 2, Info 0 at offset 16.
    EXPECT_EQ(hex(*linesim::encodeFritzboxManagementReply(linesim::fritzboxRegisterReply(1, 0))),
              "80 12 12 00 01 00 20 81 01 00 00 00 00 00 00 00 00 00 00 00");
    const Bytes profile = linesim::fritzboxProfileReply(linesim::AdapterIdentity{}, 0);
    ASSERT_EQ(profile.size(), 82u);
    EXPECT_EQ(hex(Bytes(profile.begin() + 16, profile.begin() + 22)), "00 00 01 00 00 00");
    EXPECT_FALSE(linesim::encodeFritzboxManagementReply(Bytes(256, 0)).has_value());
}

TEST(FritzboxFraming, CutsClientFramesFromAStreamSplitAnywhere) {
    const Bytes stream{0x80, 0x02, 0x00, 0xAA, 0xBB, 0x80, 0x01, 0x00, 0xCC};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        linesim::FrameAssembler assembler(Protocol::Fritzbox);
        std::vector<Bytes> got;
        Bytes m;
        assembler.append(std::span(stream.data(), cut));
        while (assembler.next(m)) got.push_back(m);
        assembler.append(std::span(stream.data() + cut, stream.size() - cut));
        while (assembler.next(m)) got.push_back(m);
        EXPECT_EQ(got, (std::vector<Bytes>{{0xAA, 0xBB}, {0xCC}})) << cut;
    }
}

TEST_F(LinesimTest, FritzboxProfileRegisterTraceAndRelease) {
    start({"--protocol", "fritzbox", "--controllers", "3", "--scenario", data("trace.frames")});
    EXPECT_EQ(dir_.read(".capi20rc"), "REMOTE fritzbox 127.0.0.1 " + std::to_string(sim_->port()) + "\nTRACELEVEL 0\n");
    runIsolated(kClientLimit, [] {
        ASSERT_EQ(capi20_isinstalled(), 0u);
        unsigned char profile[64] = {};
        EXPECT_EQ(capi20_get_profile(0, profile), 0u);
        EXPECT_EQ(profile[0] | (profile[1] << 8), 3);
        EXPECT_EQ(capi20_get_profile(1, profile), 0u);
        EXPECT_EQ(hex(Bytes(profile, profile + 8)), "03 00 02 00 01 00 00 00");
        unsigned app = 0;
        ASSERT_EQ(registerApplication(app), 0u);
        ASSERT_EQ(put(app, avmTraceRequest(1, true, 0x0007)), 0u);
        EXPECT_EQ(hex(withoutApplId(nextMessage(app, 2000))),
                  "19 00 00 00 ff 81 07 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 00");
        EXPECT_EQ(hex(zeroNumber(nextMessage(app, 2000))),
                  "27 00 00 00 ff 82 00 00 01 00 00 00 41 56 4d 21 00 00 00 00 01 00 00 00 0e 00 04 "
                  "02 ff 03 08 01 01 05 04 03 80 90 a3");
        EXPECT_EQ(capi20_release(app), 0u);
    });
    const std::string record = finish();
    EXPECT_EQ(countOf(record, "registered an application"), 1u) << record;
    EXPECT_EQ(countOf(record, "trace on: controller 1, AVM form"), 1u) << record;
    EXPECT_EQ(countOf(record, "RELEASE of the application"), 1u) << record;
}

// libcapi20 enters the server's ApplIDs into a table shared by the whole machine: two
// simulators side by side must not hand out the same one.
TEST(FritzboxApplIds, DifferBetweenSimulators) {
    TempDir dirA, dirB;
    SimProcess a(dirA, {"--protocol", "fritzbox"});
    SimProcess b(dirB, {"--protocol", "fritzbox"});
    ASSERT_TRUE(a.ready() && b.ready());
    std::vector<unsigned> ids;
    for (const TempDir* dir : {&dirA, &dirB}) {
        runIsolated(kClientLimit, [&] {
            ScopedEnv home("HOME", dir->path());
            unsigned app = 0;
            ASSERT_EQ(registerApplication(app), 0u);
            EXPECT_GE(app, 1u);
            EXPECT_LE(app, 1023u);
            EXPECT_EQ(capi20_release(app), 0u);
        });
    }
    a.stop();
    b.stop();
    const auto applId = [](const std::string& record) {
        const auto at = record.find("ApplID ");
        return at == std::string::npos ? std::string() : record.substr(at, record.find('\n', at) - at);
    };
    EXPECT_FALSE(applId(a.record()).empty()) << a.record();
    EXPECT_NE(applId(a.record()), applId(b.record()));
}

}  // namespace
}  // namespace linovex::testing
