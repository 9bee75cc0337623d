// linovex-decode with captures: the golden scenarios replayed from captures made by Debian's
// text2pcap and editcap and by the project's writer give the golden TRACE.TXT, LINOVEX.TXT and
// event lines; damaged, foreign and empty inputs are clear errors without partial output.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "capture_support.h"
#include "decode_runner.h"

namespace linovex::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kScenarios = fs::path(LINOVEX_TEST_DATA) / "decode";

// argsOf: the scenario's extra arguments; --start "date time" holds a blank inside quotes.
std::vector<std::string> argsOf(const std::string& scenario) {
    const std::string line = readFile((kScenarios / scenario / "args").string());
    std::vector<std::string> args;
    const std::regex word(R"re("([^"]*)"|(\S+))re");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it) {
        args.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    return args;
}

std::int64_t startOf(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--start") {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            std::sscanf(args[i + 1].c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
            return civilToEpochSeconds(y, mo, d, h, mi, s);
        }
    }
    return civilToEpochSeconds(2004, 1, 1, 0, 0, 0);
}

struct Outputs {
    int status = -1;
    std::string trace, log, events, errors;
};

class DecodeCapture : public ::testing::Test {
protected:
    // decode: linovex-decode of input into outFolder; a scenario's fixture files (LCR.INI, ...)
    // are put into the program folder first.
    Outputs decode(const std::string& input, const std::string& outFolder, std::vector<std::string> extra,
                   const std::string& scenario = "") {
        if (!scenario.empty()) {
            fs::create_directories(dir.file(outFolder));
            for (const auto& entry : fs::directory_iterator(kScenarios / scenario)) {
                const std::string file = entry.path().filename();
                if (file == "frames" || file == "args" || file == "README" || file == "TRACE.TXT" ||
                    file == "LINOVEX.TXT" || file == "stdout") {
                    continue;
                }
                fs::copy(entry.path(), dir.file(outFolder + "/" + file), fs::copy_options::recursive);
            }
        }
        std::vector<std::string> args = {input, "--folder", dir.file(outFolder)};
        args.insert(args.end(), extra.begin(), extra.end());
        Outputs o;
        o.status = runDecode(args, dir.path(), dir.file(outFolder + ".out"), dir.file(outFolder + ".err"));
        o.trace = dir.read(outFolder + "/TRACE.TXT");
        o.log = dir.read(outFolder + "/LINOVEX.TXT");
        o.events = dir.read(outFolder + ".out");
        o.errors = dir.read(outFolder + ".err");
        return o;
    }
    // text2pcap: a capture of the frames made by Debian's text2pcap in fileType ("pcap" or
    // "pcapng"). text2pcap writes a LINUX_LAPD pseudo-header of its own with every direction
    // "received", so our header goes in as data of link type USER0 (147), which is then
    // relabelled 177 in the file header or the interface block.
    std::string text2pcap(const std::vector<FrameRecord>& frames, std::int64_t start, const std::string& name,
                          const std::string& fileType, int linkType, bool storeController = true) {
        dir.write(name + ".txt", text2pcapInput(frames, start, linkType == 177, storeController));
        const int written = linkType == 177 ? 147 : linkType;
        const ProgramResult r = runProgram({"text2pcap", "-q", "-F", fileType, "-l", std::to_string(written), "-t",
                                            "%Y-%m-%d %H:%M:%S.%f", dir.file(name + ".txt"), dir.file(name)},
                                           dir);
        EXPECT_EQ(r.status, 0) << r.err;
        if (linkType != written) relabel(dir.file(name), static_cast<std::uint16_t>(linkType));
        return dir.file(name);
    }
    std::string editcap(const std::string& from, const std::string& name, const std::string& fileType) {
        const ProgramResult r = runProgram({"editcap", "-F", fileType, from, dir.file(name)}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.file(name);
    }
    void expectGolden(const std::string& scenario, const Outputs& o) {
        const fs::path golden = kScenarios / scenario;
        EXPECT_EQ(o.status, 0) << o.errors;
        EXPECT_EQ(o.trace, readFile((golden / "TRACE.TXT").string()));
        EXPECT_EQ(o.log, readFile((golden / "LINOVEX.TXT").string()));
        EXPECT_EQ(o.events, readFile((golden / "stdout").string()));
    }

    TempDir dir;
    ScopedEnv profile{"LINOVEX_PROFILE", "/nonexistent/linovex-profile.ini"};
    ScopedEnv zone{"TZ", "UTC"};  // text2pcap reads its time stamps as local times
};

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kScenarios)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DecodeCapture, GoldenScenariosReplayFromEveryKindOfCapture) {
    const std::vector<std::string> names = scenarioNames();
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::string> args = argsOf(name);
        const std::string frames = (kScenarios / name / "frames").string();
        const std::vector<FrameRecord> records = framesOf(frames);
        const std::int64_t start = startOf(args);

        // Round trip through the project's writer.
        std::vector<std::string> withCapture = args;
        withCapture.insert(withCapture.end(), {"--capture", dir.file(name + ".own.pcap")});
        expectGolden(name, decode(frames, name + "-first", withCapture, name));
        expectGolden(name, decode(dir.file(name + ".own.pcap"), name + "-own", args, name));

        // Debian's tools: pcap, pcapng, and conversions of them. Wireshark's own writers
        // rebuild the pseudo-header from the direction and the network-side flag only, so a
        // conversion keeps the controller of none but the first.
        const std::string pcap = text2pcap(records, start, name + ".pcap", "pcap", 177);
        const std::string pcapng = text2pcap(records, start, name + ".pcapng", "pcapng", 177);
        std::vector<std::string> inputs = {pcap, pcapng};
        if (name != "two_controllers") {
            inputs.push_back(editcap(pcap, name + ".ng.pcapng", "pcapng"));
            inputs.push_back(editcap(pcapng, name + ".nsec.pcap", "nsecpcap"));
        }
        for (const std::string& input : inputs) {
            SCOPED_TRACE(input);
            expectGolden(name, decode(input, fs::path(input).filename().string() + "-out", args, name));
        }
    }
}

// Without a pseudo-header the direction comes from the C/R bit; in these scenarios every frame
// is one whose C/R bit tells it (I, UI and unnumbered frames of known kind).
TEST_F(DecodeCapture, PlainLapdTakesTheDirectionFromTheCommandResponseBit) {
    for (const std::string name : {"aoc_datetime", "broadcast_unanswered", "park_resume", "redirection"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> args = argsOf(name);
        const std::string lapd =
            text2pcap(framesOf((kScenarios / name / "frames").string()), startOf(args), name + ".lapd", "pcapng", 203);
        expectGolden(name, decode(lapd, name + "-lapd", args, name));
    }
}

TEST_F(DecodeCapture, ControllerOptionForCapturesThatDoNotSayAndTheStartFromTheCapture) {
    const std::string name = "incoming_answered";
    std::vector<std::string> args = argsOf(name);
    const std::string pcap = text2pcap(framesOf((kScenarios / name / "frames").string()), startOf(args),
                                       "anonymous.pcap", "pcap", 177, false);
    const Outputs one = decode(pcap, "one", args);
    expectGolden(name, one);
    // The frames on controller 2 of two: the same trace with 2 in the controller column, which
    // a single controller leaves blank.
    args.insert(args.end(), {"--controller", "2", "--controllers", "2"});
    const Outputs two = decode(pcap, "two", args);
    EXPECT_EQ(two.status, 0) << two.errors;
    EXPECT_EQ(two.trace, std::regex_replace(one.trace, std::regex(R"(^(\d\d\.\d\d\.\d\d \S+ ) )",
                                                                  std::regex::multiline),
                                            "$012"));
    EXPECT_NE(two.log.find(",2-"), std::string::npos) << two.log;
    // Without --start, the replay begins at the first frame's whole second.
    const Outputs noStart = decode(pcap, "nostart", {});
    EXPECT_EQ(noStart.status, 0);
    EXPECT_EQ(noStart.trace, one.trace);
}

TEST_F(DecodeCapture, DamagedForeignAndEmptyInputsAreClearErrors) {
    const std::string name = "incoming_answered";
    const std::vector<std::string> args = argsOf(name);
    const std::vector<FrameRecord> records = framesOf((kScenarios / name / "frames").string());
    const std::string pcap = text2pcap(records, startOf(args), "whole.pcap", "pcap", 177);
    const std::string pcapng = text2pcap(records, startOf(args), "whole.pcapng", "pcapng", 177);
    // The same frames without the last one: what a cut capture must give, no more and no less.
    const std::vector<FrameRecord> allButLast(records.begin(), records.end() - 1);
    const Outputs intact = decode(text2pcap(allButLast, startOf(args), "prefix.pcap", "pcap", 177), "prefix", args);

    for (const std::string& whole : {pcap, pcapng}) {
        SCOPED_TRACE(whole);
        const std::string bytes = readFile(whole);
        // pcapng ends with the frame's block; cut into the last frame's octets.
        const std::string cut = dir.write("cut", bytes.substr(0, bytes.size() - (whole == pcap ? 3 : 12)));
        const Outputs o = decode(cut, "cut-out", args);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.errors.find("capture damaged after record " + std::to_string(records.size() - 1)),
                  std::string::npos)
            << o.errors;
        EXPECT_EQ(o.trace, intact.trace);
        EXPECT_EQ(o.log, intact.log);
        fs::remove_all(dir.file("cut-out"));
    }

    struct Case {
        std::string name;
        std::string input;
        int status;
        std::string message;
    };
    dir.write("ether.txt", "000000 ff ff ff ff ff ff 00 00 00 00 00 01 08 00 45 00\n");
    runProgram({"text2pcap", "-q", "-F", "pcapng", "-l", "1", dir.file("ether.txt"), dir.file("ether.pcapng")}, dir);
    const std::vector<Case> cases = {
        {"other link type", dir.file("ether.pcapng"), 2, "link type 1 (EN10MB), not LAPD"},
        {"empty file", dir.write("empty", ""), 1, "is empty: neither a frames file nor a capture"},
        {"missing file", dir.file("missing"), 1, "cannot open"},
        {"folder", dir.path(), 1, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outputs o = decode(c.input, "bad", args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.errors.find(c.message), std::string::npos) << o.errors;
        EXPECT_EQ(o.events, "");
        EXPECT_FALSE(fs::exists(dir.file("bad/TRACE.TXT")));
        EXPECT_FALSE(fs::exists(dir.file("bad/LINOVEX.TXT")));
    }
}

TEST_F(DecodeCapture, CaptureNextToAForeignFileGoesToANumberedOne) {
    const std::string frames = (kScenarios / "incoming_answered" / "frames").string();
    const std::string mine = dir.write("mine.pcap", "my own notes, not a capture\n");
    const Outputs o = decode(frames, "out", {"--capture", mine});
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(dir.read("mine.pcap"), "my own notes, not a capture\n");
    EXPECT_EQ(o.errors, "linovex-decode: " + mine + " is not a capture that Linovex writes; the frames go to " +
                            dir.file("mine-1.pcap") + "\n");
    const ProgramResult info = runProgram({"capinfos", "-c", "-E", dir.file("mine-1.pcap")}, dir);
    EXPECT_NE(info.out.find("LAPD with Linux pseudo-header"), std::string::npos) << info.out << info.err;
    EXPECT_NE(info.out.find("Number of packets:   " + std::to_string(framesOf(frames).size())), std::string::npos)
        << info.out;
    // Into the output folder the replay creates.
    const Outputs fresh = decode(frames, "fresh", {"--capture", dir.file("fresh/c.pcap")});
    EXPECT_EQ(fresh.status, 0) << fresh.errors;
    EXPECT_GT(dir.read("fresh/c.pcap").size(), 24u);
}

// A replay never continues a capture with frames earlier than its last one: the same frames
// replayed again go to a numbered capture, said with its name; a replay that starts after the
// capture's end continues it.
TEST_F(DecodeCapture, FramesGoingBackInTimeGoToANumberedCapture) {
    const std::string frames = (kScenarios / "incoming_answered" / "frames").string();
    const std::string capture = dir.file("c.pcap");
    const auto replay = [&](const std::string& out, const char* start) {
        return decode(frames, out, {"--start", start, "--capture", capture});
    };
    const Outputs first = replay("first", "2026-03-05 14:05:00");
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    const std::string once = dir.read("c.pcap");
    ASSERT_GT(once.size(), 24u);

    const Outputs again = replay("again", "2026-03-05 14:05:00");
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.errors, "linovex-decode: " + capture +
                                " holds frames later than the first one written now; the frames go to " +
                                dir.file("c-1.pcap") + "\n");
    EXPECT_EQ(dir.read("c.pcap"), once);
    EXPECT_EQ(dir.read("c-1.pcap"), once) << "the same frames at the same times";

    const Outputs nextDay = replay("next-day", "2026-03-06 14:05:00");
    EXPECT_EQ(nextDay.status, 0) << nextDay.errors;
    EXPECT_EQ(nextDay.errors, "");
    const std::string twice = dir.read("c.pcap");
    EXPECT_EQ(twice.substr(0, once.size()), once);
    EXPECT_EQ(twice.size(), once.size() + (once.size() - 24)) << "the same records behind the first ones";
    EXPECT_EQ(dir.read("c-1.pcap"), once);
}

}  // namespace
}  // namespace linovex::testing
