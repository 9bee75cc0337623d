/*
 * Checks how start-up turns the program's path, the profile and the file system into the paths,
 * flags and phone book the monitor runs with. Each test writes a profile into a temporary folder
 * and points LINOVEX_PROFILE at it before calling the code under test, since that code reads the
 * profile during the call. Results come back in three ways: as a returned MonitorPaths, as fields
 * of the engine passed in, and as process-wide variables that keep their value from one call to
 * the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/runtime/monitor_setup.h"
#include "dchannel/engine.h"
#include "phonebook/phone_book.h"
#include "temp_dir.h"
#include "util/process_values.h"

namespace {

using linovex::testing::ScopedEnv;
using linovex::testing::TempDir;

TEST(ProgramFolder, UpToTheLastSeparator) {
    // The cut is made on the text alone and keeps the separator, so a file name can be appended
    // directly. A bare name gives an empty folder, not "./".
    EXPECT_EQ(linovex::programFolderOf("/opt/tools/monitor/linovex"), "/opt/tools/monitor/");
    EXPECT_EQ(linovex::programFolderOf("linovex"), "");
    EXPECT_EQ(linovex::programFolderOf("/linovex"), "/");
}

TEST(ProcessValues, PathsBesideTheProgramOrInTheDataFolder) {
    TempDir dir;
    ScopedEnv profile("LINOVEX_PROFILE", dir.write("profile.ini", "[Orbalink]\nZelHelp=/usr/share/doc/linovex/\n"));
    std::filesystem::create_directory(dir.file("bin"));
    const linovex::MonitorPaths paths = linovex::setUpProcessValues(dir.file("bin/linovex"), std::nullopt);
    EXPECT_EQ(linovex::WindowTitle, "Linovex V1.35");
    EXPECT_EQ(paths.programFolder, dir.file("bin/"));
    EXPECT_EQ(paths.logPath, dir.file("bin/LINOVEX.TXT"));
    EXPECT_EQ(paths.tracePath, dir.file("bin/TRACE.TXT"));
    EXPECT_EQ(paths.phoneBookFolder, dir.file("bin/"));
    // The profile's ZelHelp is taken as it stands, though the test puts no handbook there.
    EXPECT_EQ(paths.helpFolder, "/usr/share/doc/linovex/");
    EXPECT_EQ(paths.logFolder(), dir.file("bin/"));

    // A folder given without its final separator gets one.
    EXPECT_EQ(linovex::setUpProcessValues("/ignored/linovex", dir.file("bin")).programFolder, dir.file("bin/"));

    if (::geteuid() != 0) {  // root writes everywhere
        ::chmod(dir.file("bin").c_str(), 0555);
        // Set before the call because the log falls back to this folder once bin refuses writes;
        // it also keeps the test out of the real user's data folder.
        ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
        const linovex::MonitorPaths unwritable = linovex::setUpProcessValues(dir.file("bin/linovex"), std::nullopt);
        EXPECT_EQ(unwritable.logPath, dir.file("data/linovex/LINOVEX.TXT"));
        // Only the log moves: the program folder stays where the executable is.
        EXPECT_EQ(unwritable.programFolder, dir.file("bin/"));
        ::chmod(dir.file("bin").c_str(), 0755);
    }
}

TEST(Options, ReadFromTheProfile) {
    struct Case {
        const char* name;
        const char* profile;
        int sound, popIn, popOut, clock, log, trace;
    };
    // ZelPop combines two flags: 1 is incoming, 2 outgoing, 3 both. A missing key leaves its
    // default, so the last case still has sound and clock on.
    const Case cases[] = {
        {"fresh profile: sound and clock on", "", 1, 0, 0, 1, 0, 0},
        {"every flag set", "[Orbalink]\nZelSound=1\nZelPop=3\nZelTime=1\nZelLog=1\nZelTrace=1\n", 1, 1, 1, 1, 1, 1},
        {"first character counts", "[Orbalink]\nZelSound=0\nZelPop=2\nZelTime=no\nZelLog=1yes\n", 0, 0, 1, 0, 1, 0},
        {"incoming popup only", "[Orbalink]\nZelPop=1\n", 1, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedEnv profile("LINOVEX_PROFILE", dir.write("profile.ini", c.profile));
        linovex::ManualClock clock;
        linovex::DChannelEngine engine{clock};
        linovex::readOptionsFromProfile(engine);
        EXPECT_EQ(engine.SoundOption, c.sound);
        // The popup flags are globals, so every read must write them even for absent keys:
        // outgoing is 1 after the third case and must be 0 after the fourth.
        EXPECT_EQ(linovex::PopupInOption, c.popIn);
        EXPECT_EQ(linovex::PopupOutOption, c.popOut);
        EXPECT_EQ(engine.ClockOption, c.clock);
        EXPECT_EQ(engine.LogOption, c.log);
        EXPECT_EQ(engine.TraceOption, c.trace);
    }
}

// The phone book is used only with a complete installation: TELBOOK.DAT and 36 voice files.
TEST(PhoneBookSwitch, NeedsMoreThan35VoiceFiles) {
    for (const int files : {35, 36}) {
        SCOPED_TRACE(files);
        TempDir dir;
        const std::string install = dir.file("install/");
        std::filesystem::create_directories(install + "INTERN");
        std::ofstream(install + "telbook.dat", std::ios::binary).write("", 0);
        for (int i = 0; i < files; ++i) std::ofstream(install + "INTERN/ol" + std::to_string(i) + ".pcm");
        // A .pcm file that must not count: with 35 voice files it is the 36th .pcm in the folder,
        // and the switch must still refuse.
        std::ofstream(install + "INTERN/other.pcm");
        ScopedEnv profile("LINOVEX_PROFILE", dir.write("profile.ini", "[Kestrova]\nOLAll32=" + install + "\n"));
        linovex::ManualClock clock;
        linovex::DChannelEngine engine{clock};
        // A marker value that shows a refused switch leaves the folder untouched.
        engine.PhoneBookFolder = "/program/";
        EXPECT_EQ(linovex::switchOnPhoneBook(engine), files == 36);
        EXPECT_EQ(engine.PhoneBookActive, files == 36 ? 1 : 0);
        EXPECT_EQ(engine.PhoneBookFolder, files == 36 ? install : "/program/");
        NRLISTFree(engine.PhoneBook);
    }
}

}  // namespace
