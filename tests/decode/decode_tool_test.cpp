// linovex-decode as a program: its clock (the checks every 1.4 s, once more after the last
// frame, --drain), malformed lines and its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_runner.h"
#include "temp_dir.h"

namespace linovex::testing {
namespace {

// A SETUP to all terminals (call reference 1) for 5551, without a calling number.
const std::string kBroadcastSetup = "02 FF 03 08 01 01 05 70 05 C1 35 35 35 31";

struct Replay {
    int status = -1;
    std::string out;
    std::string err;
    std::string log;
};

class DecodeTool : public ::testing::Test {
protected:
    Replay run(const std::string& frames, std::vector<std::string> extra = {}) {
        dir.write("frames", frames);
        std::vector<std::string> args = {dir.file("frames"), "--folder", dir.path() + "out", "--start",
                                         "2004-03-05 14:05:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        Replay r;
        r.status = runDecode(args, dir.path(), dir.file("stdout"), dir.file("stderr"));
        r.out = dir.read("stdout");
        r.err = dir.read("stderr");
        r.log = dir.read("out/LINOVEX.TXT");
        return r;
    }
    TempDir dir;
    ScopedEnv profile{"LINOVEX_PROFILE", "/nonexistent/linovex-profile.ini"};
};

TEST_F(DecodeTool, TimeoutFoundByTheCheckAfterTheLastFrame) {
    // Checks run at 1.4, 2.8, ... 14.0 (elapsed 14 s, not yet 15), then once after the last frame at 15.3.
    const Replay r = run("0.000 1 N " + kBroadcastSetup + "\n15.300 1 N 02 81 01 02\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n15.300 SOUND hangup.wav\n");
    EXPECT_EQ(r.log, "05.03.2004,14:05:00,00:00,0,<,5551,\r\n");
}

TEST_F(DecodeTool, DrainKeepsTheChecksGoing) {
    const Replay without = run("0.000 1 N " + kBroadcastSetup + "\n");
    EXPECT_EQ(without.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n");
    const Replay with = run("0.000 1 N " + kBroadcastSetup + "\n", {"--drain", "16"});
    EXPECT_EQ(with.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n15.400 SOUND hangup.wav\n");
}

TEST_F(DecodeTool, OneMoreCheckAtTheEndOfTheDrain) {
    // The grid's last check within 15.3 s is at 14.0 (14 s elapsed: not yet 15); the check at
    // the end of the drain finds the time-out.
    const Replay r = run("0.000 1 N " + kBroadcastSetup + "\n", {"--drain", "15.3"});
    EXPECT_EQ(r.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n15.300 SOUND hangup.wav\n");
}

TEST_F(DecodeTool, FramesOfOtherControllersDoNotMoveTheClock) {
    const Replay r = run("0.000 1 N " + kBroadcastSetup + "\n20.000 9 N 02 81 01 02\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n") << "the replay ended at 0.000";
    EXPECT_EQ(r.log, "");
}

TEST_F(DecodeTool, CheckDueWithAFrameRunsFirst) {
    const Replay r = run("0.000 1 N " + kBroadcastSetup + "\n15.400 1 U 00 81 00 00 08 01 81 07\n");
    EXPECT_EQ(r.out,
              "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n15.400 SOUND hangup.wav\n"
              "15.400 SOUND connect.wav\n15.400 STATUS ?<?\n");
}

TEST_F(DecodeTool, MalformedLinesAreReportedWithTheirNumberAndSkipped) {
    const Replay r = run("# comment\n0.000 1 N 02 FF 03 08 01 01 0G\n\n@ directive\n0.500 1 N " + kBroadcastSetup + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(":2:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(":4:"), std::string::npos) << "directives are skipped quietly: " << r.err;
    EXPECT_EQ(r.out, "0.500 SOUND klingeln.wav\n0.500 STATUS 5551<?\n");
}

TEST_F(DecodeTool, BadArguments) {
    EXPECT_EQ(run("", {"--controllers", "9"}).status, 2);
    EXPECT_EQ(run("", {"--start", "2004-13-01 00:00:00"}).status, 2);
    EXPECT_EQ(run("", {"--drain", "x"}).status, 2);
    EXPECT_EQ(run("", {"--bogus"}).status, 2);
    Replay missing;
    missing.status = runDecode({dir.file("absent"), "--folder", dir.path()}, dir.path(), dir.file("stdout"),
                               dir.file("stderr"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(runDecode({dir.file("absent")}, dir.path(), dir.file("stdout"), dir.file("stderr")), 2)
        << "--folder is needed";
}

}  // namespace
}  // namespace linovex::testing
