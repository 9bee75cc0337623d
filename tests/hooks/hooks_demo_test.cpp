// linovex --headless with programs on call events, through Debian's libcapi20 and the
// simulated adapter playing the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "monitor_process.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using linovex::testing::MonitorProcess;

class HooksEndToEnd : public linovex::testing::SimulatorTest {};

TEST_F(HooksEndToEnd, RingAndMissedProgramsGetTheDemosCallsOfTheirOwnNumberOnly) {
    // Each event's values to a file of its own (written whole, then renamed).
    const std::string body = "f=\"" + dir_.path() + "$LINOVEX_EVENT-$LINOVEX_REMOTE.txt\"\n"
                             "env | grep '^LINOVEX_' | sort > \"$f.part\" && mv \"$f.part\" \"$f\"\n"
                             "echo \"seen $LINOVEX_EVENT\"\n";
    const std::string script = dir_.write("hook.sh", body);
    dir_.write("profile.ini", "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n"
                              "[Hooks]\nRing=/bin/sh \"" + script + "\"\nMissed=/bin/sh \"" + script +
                                  "\"\nMsn=4711\nTimeout=10\n");
    startSimulator({"--controllers", "2", "--speed", "10", "--loop", "--scenario",
                    std::string(LINOVEX_SOURCE_DIR) + "/scenarios/demo.frames"});
    MonitorProcess monitor(dir_, {"--quiet"});
    // The round's last call to 4711 is missed; by then the ring of 5551 came and went.
    ASSERT_TRUE(monitor.waitFor([&] { return !dir_.read("MISSED-04021987654.txt").empty(); }, 60s))
        << monitor.out() << monitor.err();
    const std::string ring = dir_.read("RING-0301234567.txt");
    EXPECT_NE(ring.find("LINOVEX_EVENT=RING\n"), std::string::npos) << ring;
    EXPECT_NE(ring.find("LINOVEX_OWN=4711\n"), std::string::npos) << ring;
    EXPECT_NE(ring.find("LINOVEX_REMOTE=0301234567\n"), std::string::npos) << ring;
    EXPECT_NE(ring.find("LINOVEX_CONTROLLER=1\n"), std::string::npos) << ring;
    EXPECT_NE(ring.find("LINOVEX_DIRECTION=in\n"), std::string::npos) << ring;
    EXPECT_NE(ring.find("LINOVEX_DURATION=\n"), std::string::npos) << ring;
    EXPECT_TRUE(std::regex_search(ring, std::regex(R"(LINOVEX_TIME=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d\n)")))
        << ring;
    const std::string missed = dir_.read("MISSED-04021987654.txt");
    EXPECT_NE(missed.find("LINOVEX_DURATION=0\n"), std::string::npos) << missed;
    // 5551's ring and the answered call of 5550 start nothing.
    EXPECT_EQ(dir_.read("RING-06912345678.txt"), "");
    EXPECT_EQ(dir_.read("RING-0301112223.txt"), "");
    EXPECT_EQ(dir_.read("MISSED-0301234567.txt"), "");
    EXPECT_NE(monitor.err().find("hook Ring (sh): seen RING"), std::string::npos) << monitor.err();
    EXPECT_EQ(monitor.stop(10s), 0);
}

}  // namespace
