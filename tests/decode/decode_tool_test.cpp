// linovex-decode as a program: its clock (the checks every 1.4 s, once more after the last
// frame, --drain), malformed lines and its arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode_runner.h"
#include "irregular_files.h"
#include "temp_dir.h"
#include "usage_shape.h"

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

// Longest a replay of these small inputs may take before it counts as hanging.
constexpr unsigned kHangSeconds = 60;

class DecodeTool : public ::testing::Test {
protected:
    Replay run(const std::string& frames, std::vector<std::string> extra = {}) {
        dir.write("frames", frames);
        return runOn(dir.file("frames"), std::move(extra));
    }
    // runOn: the replay of the frames file at path into the folder out.
    Replay runOn(const std::string& path, std::vector<std::string> extra = {},
                 const std::string& outputPath = "") {
        std::vector<std::string> args = {path, "--folder", dir.path() + "out", "--start", "2004-03-05 14:05:00"};
        args.insert(args.end(), extra.begin(), extra.end());
        Replay r;
        r.status = runDecode(args, dir.path(), outputPath.empty() ? dir.file("stdout") : outputPath,
                             dir.file("stderr"), kHangSeconds);
        r.out = dir.read("stdout");
        r.err = dir.read("stderr");
        if (std::filesystem::is_regular_file(dir.file("out/LINOVEX.TXT"))) r.log = dir.read("out/LINOVEX.TXT");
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
    EXPECT_NE(r.err.find("frames: 1 of 5 lines skipped\n"), std::string::npos) << r.err;
}

// A broken line's bytes are quoted escaped: a terminal showing standard error is never steered
// by them (ESC sequences, a bell, C1 controls written as UTF-8).
TEST_F(DecodeTool, SkippedLinesQuoteControlBytesEscaped) {
    const Replay r = run(std::string("0.000 1 \x1B[2J\a 02 FF\n0.100 1 N 02 \x1B]0;x\a\n0.200 \xC2\x9B" "5m 1 N 02\n") +
                         "0.500 1 N " + kBroadcastSetup + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("bad direction \"\\x1B[2J\\x07\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"\\x1B]\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad controller \"\\xC2\\x9B5m\""), std::string::npos) << r.err;
    for (const char c : r.err) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte <= 0x7E)) << "raw byte " << static_cast<int>(byte);
    }
    EXPECT_NE(r.err.find("frames: 3 of 4 lines skipped\n"), std::string::npos) << r.err;
}

// Many bad lines: the first ten are named, the closing line counts them all.
TEST_F(DecodeTool, SkippedLinesAreCountedInOneClosingLine) {
    std::string frames;
    for (int i = 0; i < 25; ++i) frames += "0.000 1 N zz\n";
    frames += "0.500 1 N " + kBroadcastSetup + "\n";
    const Replay r = run(frames);
    EXPECT_EQ(r.status, 0);
    std::size_t named = 0;
    for (std::size_t at = r.err.find("line skipped\n"); at != std::string::npos; at = r.err.find("line skipped\n", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 10u) << r.err;
    EXPECT_NE(r.err.find("frames: 25 of 26 lines skipped (the first 10 shown above)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.log, "") << "the call has not ended";
    EXPECT_EQ(r.out, "0.500 SOUND klingeln.wav\n0.500 STATUS 5551<?\n");
}

// Input the replay cannot use ends with status 1 and says why; nothing is written.
TEST_F(DecodeTool, NoUsableFrameIsAnError) {
    struct Case {
        const char* name;
        std::string frames;
        const char* message;
    };
    const Case cases[] = {
        {"every line skipped", "0 1 N zz\nnonsense\n", "frames: 2 of 2 lines skipped\n"},
        {"empty file", "", "is empty: neither a frames file nor a capture"},
        {"comments only", "# nothing\n\n", "no frame of controllers 1 to 8"},
        {"a line without end over the length limit", std::string(300000, '0'), "line longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replay r = run(c.frames);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.log, "");
    }
}

// An over-long line among good ones is reported and passed over.
TEST_F(DecodeTool, OverLongLineIsSkipped) {
    const Replay r = run("0.000 1 N " + std::string(5000, '0') + "\n0.500 1 N " + kBroadcastSetup + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("frames:1: line longer than 4096 characters; line skipped"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "0.500 SOUND klingeln.wav\n0.500 STATUS 5551<?\n");
}

// The frames file must be a regular file: a FIFO would hold the open, /dev/zero would never end.
TEST_F(DecodeTool, FramesFileThatIsNoRegularFile) {
    ASSERT_TRUE(makeFifo(dir.file("fifo")));
    for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path);
        const Replay r = runOn(path);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
}

// An output folder, a trace, a log or an event stream that cannot be written is status 3,
// said on standard error; what can be written still is.
TEST_F(DecodeTool, OutputThatCannotBeWritten) {
    const std::string frames = "0.000 1 N " + kBroadcastSetup + "\n15.300 1 N 02 81 01 02\n";
    dir.write("plain", "");
    const Replay noFolder = run(frames, {"--folder", dir.file("plain") + "/out"});
    EXPECT_EQ(noFolder.status, 3);
    EXPECT_NE(noFolder.err.find("cannot write into the folder"), std::string::npos) << noFolder.err;
    EXPECT_EQ(noFolder.out, "");

    std::filesystem::create_directories(dir.file("out"));
    ASSERT_TRUE(makeFifo(dir.file("out/LINOVEX.TXT")));
    const Replay fifoLog = run(frames);
    EXPECT_EQ(fifoLog.status, 3);
    EXPECT_NE(fifoLog.err.find("cannot write " + dir.file("out/LINOVEX.TXT")), std::string::npos) << fifoLog.err;
    EXPECT_NE(dir.read("out/TRACE.TXT").find("SETUP"), std::string::npos) << "the trace is still written";

    std::filesystem::remove(dir.file("out/LINOVEX.TXT"));
    const Replay fullDisk = runOn(dir.file("frames"), {}, "/dev/full");
    EXPECT_EQ(fullDisk.status, 3);
    EXPECT_NE(fullDisk.err.find("cannot write the event lines"), std::string::npos) << fullDisk.err;
}

// A capture that cannot take the frames (here: a file size limit) is status 3, said with the
// capture's name; the capture keeps whole records only.
TEST_F(DecodeTool, CaptureThatCannotBeWritten) {
    std::string frames;
    for (int i = 0; i < 200; ++i) frames += std::to_string(i) + ".000 1 N 02 81 01 02\n";  // RR: no trace line
    dir.write("frames", frames);
    const std::string capture = dir.file("c.pcap");
    const int status = runDecode({dir.file("frames"), "--folder", dir.path() + "out", "--capture", capture},
                                 dir.path(), dir.file("stdout"), dir.file("stderr"), kHangSeconds, 4096);
    EXPECT_EQ(status, 3);
    EXPECT_NE(dir.read("stderr").find("cannot write " + capture), std::string::npos) << dir.read("stderr");
    EXPECT_EQ(std::filesystem::file_size(capture), 24u) << "the header alone: no record was written whole";
}

// Frames reach the decoder through the monitor's own intake, which takes at most 512 octets of
// a frame: a longer one is traced, decoded and captured as its first 512 octets, exactly.
TEST_F(DecodeTool, FrameLongerThanTheIntakeTakesIsCutAsTheMonitorCutsIt) {
    std::string octets = kBroadcastSetup;                                 // 14 octets
    for (int i = 0; i < 71; ++i) octets += " 7E 05 04 41 42 43 44";       // user-user elements: 511
    octets += " 00";                                                      // the 512th octet
    std::string tail;
    for (int i = 0; i < 88; ++i) tail += " EE";                           // 600 in all
    struct Outputs {
        std::string trace, log, events, capture;
    };
    const auto replay = [&](const std::string& name, const std::string& frame) {
        const Replay r = run("0.000 1 N " + frame + "\n",
                             {"--folder", dir.path() + name, "--capture", dir.file(name + ".pcap")});
        EXPECT_EQ(r.status, 0) << r.err;
        return Outputs{dir.read(name + "/TRACE.TXT"), r.log, r.out, dir.read(name + ".pcap")};
    };
    const Outputs whole = replay("long", octets + tail);
    const Outputs cut = replay("cut", octets);
    EXPECT_EQ(whole.trace, cut.trace);
    EXPECT_EQ(whole.events, cut.events);
    EXPECT_EQ(whole.capture, cut.capture);
    EXPECT_EQ(whole.trace.find("EE"), std::string::npos) << "octets past the 512th were traced";
    EXPECT_NE(whole.trace.find("7E 05 04 41 42 43 44 00"), std::string::npos) << whole.trace;
    EXPECT_EQ(whole.capture.size(), 24u + 16u + 16u + 512u) << "file header, record header, pseudo-header, octets";
    EXPECT_EQ(whole.events, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n");
}

// A phone book that is an endless device is no phone book; the replay goes on without names.
TEST_F(DecodeTool, PhoneBookThatIsADevice) {
    std::filesystem::create_directories(dir.file("book"));
    ASSERT_TRUE(linkToZeroDevice(dir.file("book/telbook.dat")));
    const Replay r = run("0.000 1 N " + kBroadcastSetup + "\n", {"--phonebook", dir.file("book")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.000 SOUND klingeln.wav\n0.000 STATUS 5551<?\n");
}

TEST_F(DecodeTool, HelpAndVersion) {
    EXPECT_EQ(run("", {"--help"}).status, 0);
    EXPECT_EQ(dir.read("stdout").rfind("usage: linovex-decode FRAMES --folder DIR", 0), 0u) << dir.read("stdout");
    EXPECT_NE(dir.read("stdout").find("Exit status"), std::string::npos);
    expectOptionsOnLinesOfTheirOwn(dir.read("stdout"), {"--folder", "--start", "--controllers", "--phonebook",
                                                        "--drain", "--capture", "--controller", "--help",
                                                        "--version"});
    expectUsageLinesNameEveryOption(dir.read("stdout"));
    EXPECT_EQ(runDecode({"--version"}, dir.path(), dir.file("stdout"), dir.file("stderr")), 0);
    EXPECT_EQ(dir.read("stdout"), std::string("linovex-decode ") + LINOVEX_PROJECT_VERSION + "\n");
}

TEST_F(DecodeTool, BadArguments) {
    EXPECT_EQ(run("", {"--controllers", "9"}).status, 2);
    EXPECT_EQ(run("", {"--start", "2004-13-01 00:00:00"}).status, 2);
    EXPECT_EQ(run("", {"--drain", "x"}).status, 2);
    EXPECT_EQ(run("", {"--bogus"}).status, 2);
    EXPECT_EQ(run("", {"--folder"}).status, 2);
    Replay missing;
    missing.status = runDecode({dir.file("absent"), "--folder", dir.path()}, dir.path(), dir.file("stdout"),
                               dir.file("stderr"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(runDecode({dir.file("absent")}, dir.path(), dir.file("stdout"), dir.file("stderr")), 2)
        << "--folder is needed";
}

}  // namespace
}  // namespace linovex::testing
