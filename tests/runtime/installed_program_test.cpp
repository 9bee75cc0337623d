// An installed program (PREFIX/bin) and the monitor's capture: where the data, the log, the
// trace and the capture go, and the frames the capture is handed.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/runtime/monitor_capture.h"
#include "app/runtime/monitor_setup.h"
#include "dchannel/engine.h"
#include "temp_dir.h"
#include "util/process_values.h"

namespace linovex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(InstalledProgram, DataFromShareLogAndTraceInTheUsersDataFolder) {
    TempDir dir;
    ScopedEnv profile("LINOVEX_PROFILE", dir.file("none.ini"));
    ScopedEnv data("XDG_DATA_HOME", dir.file("xdg"));
    for (const char* folder : {"usr/bin", "usr/sbin", "usr/share/linovex", "opt/bin", "build/src/app"}) {
        std::filesystem::create_directories(dir.file(folder));
    }
    EXPECT_EQ(installedDataFolderOf(dir.file("usr/bin/")), dir.file("usr/share/linovex/"));
    EXPECT_EQ(installedDataFolderOf(dir.file("usr/sbin/")), "");
    EXPECT_EQ(installedDataFolderOf(dir.file("opt/bin/")), "");  // no share/linovex beside it
    EXPECT_EQ(installedDataFolderOf(dir.file("build/src/app/")), "");

    // The share folder is writable here (and for root anywhere); the log still goes to the user.
    const MonitorPaths installed = setUpProcessValues(dir.file("usr/bin/linovex"), std::nullopt);
    EXPECT_EQ(installed.programFolder, dir.file("usr/share/linovex/"));
    EXPECT_EQ(installed.tracePath, dir.file("xdg/linovex/TRACE.TXT"));
    EXPECT_EQ(installed.logPath, dir.file("xdg/linovex/LINOVEX.TXT"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("xdg/linovex")));

    // --folder overrides both.
    const MonitorPaths overridden = setUpProcessValues(dir.file("usr/bin/linovex"), dir.file("opt/bin"));
    EXPECT_EQ(overridden.programFolder, dir.file("opt/bin/"));
    EXPECT_EQ(overridden.tracePath, dir.file("opt/bin/TRACE.TXT"));
}

TEST(MonitorCapturePath, CommandLineElseProfileBesideTheTrace) {
    TempDir dir;
    const std::string trace = "/var/tmp/lx/TRACE.TXT";
    ScopedEnv on("LINOVEX_PROFILE", dir.write("on.ini", "[linovex]\ncapturefile = 1\n"));
    EXPECT_EQ(capturePathFor(std::nullopt, trace), "/var/tmp/lx/TRACE.PCAP");
    EXPECT_EQ(capturePathFor(std::string("/x/line.pcap"), trace), "/x/line.pcap");
    ScopedEnv off("LINOVEX_PROFILE", dir.write("off.ini", "[Linovex]\nCaptureFile=0\n"));
    EXPECT_EQ(capturePathFor(std::nullopt, trace), "");
    ScopedEnv none("LINOVEX_PROFILE", dir.file("missing.ini"));
    EXPECT_EQ(capturePathFor(std::nullopt, trace), "");
}

class FrameRecorder final : public EngineListener {
public:
    struct Seen {
        std::uint32_t controller;
        std::uint8_t direction;
        std::vector<std::uint8_t> frame;
    };
    unsigned interests() const override { return kFrameEvents; }
    void frameSeen(const FrameEvent& f) override {
        seen.push_back({f.controller, f.directionByte, std::vector<std::uint8_t>(f.octets.begin(), f.octets.end())});
    }
    std::vector<Seen> seen;
};

// A capture hears each frame with the direction byte of its own indication: the AVM form
// carries it, the Berkom form has none, so a frame of that form is "unknown".
TEST(FrameEvents, EachFrameWithItsOwnDirectionByte) {
    ManualClock clock;
    DChannelEngine engine(clock);
    FrameRecorder recorder;
    engine.events().subscribe(recorder);
    const std::vector<std::uint8_t> rr = {0x02, 0x81, 0x01, 0x02};
    engine.receiveFrame(1, 4, rr);
    engine.receiveFrame(2, 8, rr);
    engine.receiveFrame(3, 0, rr);
    engine.receiveFrame(1, 4, rr);
    engine.receiveFrame(4, std::nullopt, rr);  // Berkom form after a frame from the network
    engine.receiveFrame(9, 4, rr);             // a controller the engine does not decode is still captured
    ASSERT_EQ(recorder.seen.size(), 6u);
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {{1, 4}, {2, 8}, {3, 0},
                                                                          {1, 4}, {4, 0}, {9, 4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.seen[i].controller, expected[i].first);
        EXPECT_EQ(recorder.seen[i].direction, expected[i].second);
        EXPECT_EQ(recorder.seen[i].frame, rr);
    }
}

}  // namespace
}  // namespace linovex
