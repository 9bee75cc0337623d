// linovex-linesim in the fritzbox protocol ("CAPI over TCP"): what only this protocol has (the
// management replies, ApplIDs from a table of the whole machine). What both protocols share is
// tested for each in linesim_protocol_test.cpp and linesim_capi_test.cpp.
#include <capi20.h>

#include <cstring>

#include "linesim_fixture.h"
#include "rcapi_framing.h"
#include "capi_message.h"

namespace linovex::testing {
namespace {

TEST(FritzboxFraming, ManagementRepliesHaveAOneOctetLength) {
    // The REGISTER reply: one length octet, the ApplID at offset 2, Info 0 at offset 16.
    EXPECT_EQ(hex(*linesim::encodeFritzboxManagementReply(linesim::fritzboxRegisterReply(1, 0))),
              "80 12 12 00 01 00 20 81 01 00 00 00 00 00 00 00 00 00 00 00");
    const Bytes profile = linesim::fritzboxProfileReply(linesim::AdapterIdentity{}, 0);
    ASSERT_EQ(profile.size(), 82u);
    EXPECT_EQ(hex(Bytes(profile.begin() + 16, profile.begin() + 22)), "00 00 01 00 00 00");
    EXPECT_FALSE(linesim::encodeFritzboxManagementReply(Bytes(256, 0)).has_value());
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
