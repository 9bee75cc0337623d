// Window placement in the profile, the sound player and the generated sounds, the channel
// rows built from call records, and opening files with xdg-open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/desktop/capi_desktop_runtime.h"
#include "app/desktop/launch.h"
#include "app/desktop/sound_player.h"
#include "app/desktop/window_position.h"
#include "dchannel/call_table.h"
#include "dchannel/engine.h"
#include "lang/lang_store.h"
#include "util/clock.h"
#include "temp_profile.h"
#include "util/ini_file.h"

namespace linovex::desktop {
namespace {

namespace fs = std::filesystem;

// Returns the path with a slash at its end, so callers append file names directly. Each caller
// removes the folder itself.
std::string tempDir() {
    char pattern[] = "/tmp/linovex-place-XXXXXX";
    return std::string(::mkdtemp(pattern)) + "/";
}

// Gives the whole file in one string, zero bytes included, so it serves the WAV files as well; a
// missing file gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 1024 x 768 screen with a 30-pixel panel at the bottom and a caption of 20.
constexpr ScreenMetrics kScreen{1024, 768, 1024, 718, 20, 0, 0};

// --- RestorePosition's rules ---------------------------------------------------------------

TEST(Placement, RestoredValueRules) {
    struct Case {
        const char* name;
        const char* value;
        unsigned flags;
        int minimumWidth;
        bool captionShift;
        Placement expected;
    };
    // The edge cases are sums: 900 + 300 = 1200 passes the width of 1024, so left becomes 0, and
    // 600 + 200 = 800 passes the usable height of 718, so top becomes 30. The caption shift adds
    // 20 both ways, 100,50 to 120,70. With fewer than four numbers the default size of 100 by 100
    // is centred: 512 - 50 = 462 and 10 + 359 - 50 = 319.
    const Case cases[] = {
        {"stored as is", "100,50,300,200", 0, 0, false, {100, 50, 300, 200, true}},
        {"left -5 goes to the left edge", "-5,50,300,200", 0, 0, false, {0, 50, 300, 200, true}},
        {"top above the screen", "100,-40,300,200", 0, 0, false, {100, 30, 300, 200, true}},
        {"off the right edge", "900,50,300,200", 0, 0, false, {0, 50, 300, 200, true}},
        {"off every screen", "5000,4000,300,200", 0, 0, false, {0, 30, 300, 200, true}},
        {"off the bottom edge", "100,600,300,200", 0, 0, false, {100, 30, 300, 200, true}},
        {"minimum width", "100,50,30,200", 0, 120, false, {100, 50, 120, 200, true}},
        {"caption shift", "100,50,300,200", 0, 0, true, {120, 70, 300, 200, true}},
        {"current width kept", "100,50,300,200", kKeepCurrentWidth, 0, false, {100, 50, 444, 200, true}},
        {"three numbers: centred default", "100,50,300", 0, 0, false, {462, 319, 100, 100, false}},
        {"empty: centred default", "", 0, 0, false, {462, 319, 100, 100, false}},
        {"digits up to the first other character", "100x,50 ,300,200", 0, 0, false, {100, 50, 300, 200, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 444 is the window's current width, which shows in the result just for kKeepCurrentWidth;
        // the two 100s are the default size used when the value is unusable.
        const Placement p = restoredPlacement(c.value, kScreen, 444, 100, 100, c.flags, c.minimumWidth, 0,
                                              c.captionShift);
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        // False marks the centred default, so a caller can tell it from a stored position.
        EXPECT_EQ(p.fromProfile, c.expected.fromProfile);
    }
}

TEST(Placement, CentredDialog) {
    // Worked out, left is 512 - 150 = 362 and top is 10 + 359 - 100 = 269.
    const Placement p = centredPlacement(300, 200, kScreen);
    EXPECT_EQ(p.left, 1024 / 2 - 150);
    EXPECT_EQ(p.top, 10 + (718 / 2 - 100));
    // The plain formula would give 512 - 1500 = -988 here, which is raised to 0.
    EXPECT_EQ(centredPlacement(3000, 2000, kScreen).left, 0);  // never left of or above the screen
    EXPECT_EQ(centredPlacement(3000, 2000, kScreen).top, 0);
}

TEST(Placement, SavedAndRestoredThroughTheProfile) {
    const testing::TempProfile profile;
    {
        QWidget window;
        window.resize(333, 222);
        window.move(120, 80);  // the frame's corner
        window.show();
        SavePosition(&window, "Orbalink", "zel_pos");
    }
    EXPECT_EQ(profile::readString("Orbalink", "zel_pos", ""), "120,80,333,222");
    QWidget again;
    RestorePosition(&again, "Orbalink", "zel_pos", 100, 100, 0, 0, 0, false);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(120, 80));
    EXPECT_EQ(again.size(), QSize(333, 222));
}

// --- Sounds --------------------------------------------------------------------------------

TEST(Sounds, LookedUpInTheFoldersInOrder) {
    const std::string a = tempDir();
    const std::string b = tempDir();
    // The three names cover three situations: ruf.wav lies in the second folder alone, hangup.wav
    // in both, and connect.wav exists as a directory.
    std::ofstream(b + "ruf.wav") << "x";
    std::ofstream(a + "hangup.wav") << "x";
    std::ofstream(b + "hangup.wav") << "x";
    fs::create_directory(a + "connect.wav");  // a folder is no sound
    EXPECT_EQ(findSoundFile({a, b}, "ruf.wav"), b + "ruf.wav");
    EXPECT_EQ(findSoundFile({a, b}, "hangup.wav"), a + "hangup.wav");
    EXPECT_EQ(findSoundFile({a, b}, "connect.wav"), "");
    // Seen from folder a, this name leads to the real ruf.wav in b, so the empty result shows that
    // names with a path in them are refused and not merely missing.
    EXPECT_EQ(findSoundFile({a, b}, "../" + fs::path(b).parent_path().filename().string() + "/ruf.wav"), "");
    // Joined to a folder, an empty name would give the folder itself.
    EXPECT_EQ(findSoundFile({a, b}, ""), "");
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(Sounds, PlayingNeverBlocksAndAMissingFilePlaysNothing) {
    // The sounds come from the build tree, so they must have been generated before this test runs.
    const std::string folder = std::string(LINOVEX_BINARY_DIR) + "/src/app/";
    SoundEffectPlayer player({folder});
    QElapsedTimer timer;
    timer.start();
    for (const char* name : {"klingeln.wav", "ruf.wav", "connect.wav", "hangup.wav"}) {
        player.play(name);
        // Holds the full path as soon as play returns, without waiting for the sound to end.
        EXPECT_EQ(player.lastPlayed(), folder + name);
    }
    player.play("missing.wav");
    // A failed look-up clears the last name instead of leaving hangup.wav there.
    EXPECT_EQ(player.lastPlayed(), "");
    EXPECT_LT(timer.elapsed(), 2000);  // with or without an audio device
}

// The generated files are short 16-bit mono PCM WAV files.
TEST(Sounds, GeneratedFilesAreShortPcm) {
    for (const char* name : {"klingeln.wav", "ruf.wav", "connect.wav", "hangup.wav"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readAll(std::string(LINOVEX_BINARY_DIR) + "/src/app/" + name);
        // The size is asserted first because the checks below index into the header, up to byte
        // 35.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
        // WAV numbers have the low byte first: the bytes 16, 0 at offset 34 make 16. The casts to
        // unsigned char keep a byte above 127 from turning negative before it is shifted.
        const auto u16 = [&bytes](std::size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                         (static_cast<unsigned char>(bytes[at + 1]) << 8));
        };
        EXPECT_EQ(u16(20), 1u);   // PCM
        EXPECT_EQ(u16(22), 1u);   // mono
        EXPECT_EQ(u16(34), 16u);  // bits per sample
        // Takes off 44 header bytes and divides by 22050 samples of two bytes each, so 22050 bytes
        // of sound last half a second. The rate is assumed here, not read from the header.
        const double seconds = static_cast<double>(bytes.size() - 44) / (22050.0 * 2.0);
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 1.5);
    }
}

// --- Opening files with xdg-open -------------------------------------------------------------

// Fake xdg-open and xdg-mime first on PATH: the open records its arguments, one a line.
class XdgFakes {
public:
    // Keeps the old PATH to put it back at the end; it also stays behind the fake folder, so other
    // commands are still found.
    explicit XdgFakes(bool associated) : dir_(tempDir()), oldPath_(std::getenv("PATH")) {
        // One printf per argument makes the count visible: a file name split at its spaces would
        // appear as several lines.
        std::ofstream(dir_ + "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << dir_
                                         << "opened'\n";
        // The script exits with 0 either way, so the printed name alone tells whether a program is
        // associated.
        std::ofstream(dir_ + "xdg-mime") << "#!/bin/sh\n" << (associated ? "echo viewer.desktop\n" : "") << "exit 0\n";
        // Without the execute permission the search along PATH would pass the fakes over.
        fs::permissions(dir_ + "xdg-open", fs::perms::owner_all);
        fs::permissions(dir_ + "xdg-mime", fs::perms::owner_all);
        ::setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
    }
    ~XdgFakes() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // opened: the recorded arguments once xdg-open ran (it is started detached).
    std::string opened() const {
        // Waits up to 200 times 10 milliseconds, two seconds in all. If the script never ran, the
        // result is an empty string.
        for (int i = 0; i < 200 && !fs::exists(dir_ + "opened"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The shell creates the file when it opens the redirection, before the arguments are
        // written, so a short pause lets the script finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return readAll(dir_ + "opened");
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string oldPath_;
};

// executeFile: LIB_ExecuteFile's result once its look-up came back through the event loop
// (-1 when it never did).
int executeFile(const std::string& path, DocumentLauncher& launcher) {
    int result = -1;
    LIB_ExecuteFile(nullptr, path, false, launcher, [&result](int opened) { result = opened; });
    QElapsedTimer waited;
    waited.start();
    while (result == -1 && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return result;
}

// The look-up of the program does not wait for xdg-mime: LIB_ExecuteFile returns before it
// answers, and the answer comes through the event loop.
TEST(XdgOpen, TheLookUpOfTheProgramNeverWaits) {
    XdgFakes fakes(true);
    // An xdg-mime that takes its time.
    std::ofstream(fakes.dir() + "xdg-mime") << "#!/bin/sh\nsleep 1\necho viewer.desktop\n";
    const std::string path = fakes.dir() + "LINOVEX.TXT";
    std::ofstream(path) << "x\n";
    XdgLauncher launcher;
    int result = -1;
    QElapsedTimer took;
    took.start();
    LIB_ExecuteFile(nullptr, path, false, launcher, [&result](int opened) { result = opened; });
    EXPECT_LT(took.elapsed(), 500);
    EXPECT_EQ(result, -1);
    while (result == -1 && took.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(fakes.opened(), path + "\n");
}

TEST(XdgOpen, TheFileIsOneArgumentAndNeverRun) {
    XdgFakes fakes(true);
    // A name a shell would split and run; it must arrive as one argument, and nothing runs.
    const std::string path = fakes.dir() + "log; touch pwned $(id).txt";
    std::ofstream(path) << "#!/bin/sh\ntouch '" << fakes.dir() << "ran'\n";
    fs::permissions(path, fs::perms::owner_all);
    XdgLauncher launcher;
    EXPECT_EQ(executeFile(path, launcher), 1);
    EXPECT_EQ(fakes.opened(), path + "\n");
    EXPECT_FALSE(fs::exists(fakes.dir() + "ran"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(XdgOpen, NoAssociatedProgramOpensNothing) {
    XdgFakes fakes(false);
    const std::string path = fakes.dir() + "LINOVEX.TXT";
    std::ofstream(path) << "x\n";
    XdgLauncher launcher;
    EXPECT_FALSE(launcher.hasAssociatedProgram(path));
    EXPECT_EQ(executeFile(path, launcher), 0);
    EXPECT_EQ(executeFile(fakes.dir() + "missing.txt", launcher), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(fakes.dir() + "opened"));
}


// --- The real run time's seam ----------------------------------------------------------------

// What the run time told the window, one line per call.
class RecordingListener final : public DesktopRuntimeListener {
public:
    // All the methods add to one vector, so a test can check the order across different kinds of
    // call and not just their number.
    void firstTick() override { said.push_back("firstTick"); }
    void controllerChanged(int controller, bool textOnly) override {
        said.push_back("rows " + std::to_string(controller) + (textOnly ? " text" : ""));
    }
    void statusLine(const std::string& text) override { said.push_back("status " + text); }
    void premiumAlarm(const std::string& text) override { said.push_back("alarm " + text); }
    // The second text is left out of the record; the first and the cause are kept.
    void errorBox(const std::string& text, const std::string&, const std::string& cause) override {
        said.push_back("error " + text + " / " + cause);
    }
    void openHelp() override { said.push_back("help"); }
    void dialUpText(const std::string& text) override { said.push_back("dial-up " + text); }
    void conflictWarning(const std::string& text) override { said.push_back("warning " + text); }
    std::vector<std::string> said;
};

// The machine's other programs as the check pass sees them.
class OtherProgramsDouble final : public DialUpSource, public WindowMessenger, public ProgramWatcher {
public:
    std::optional<std::vector<DialUpConnection>> connections() override { return dialUps; }
    // A handle is the window's index plus one, so 0 is never handed out: the second title in the
    // list has handle 2. postMessage takes the one off again.
    std::optional<WindowHandle> findTopLevelWindow(const TitleRule& rule) override {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (rule(windows[i])) return i + 1;
        }
        return std::nullopt;
    }
    bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t first, std::int64_t second) override {
        // Written as title, message, first and second value. at() throws for a handle that does
        // not belong to the list.
        posted.push_back(windows.at(window - 1) + ": " + std::to_string(message) + " " + std::to_string(first) + " " +
                         std::to_string(second));
        return true;
    }
    // Wants the exact title, while findTopLevelWindow leaves the decision to the rule it is given.
    bool hasWindowTitled(std::string_view title) override {
        return std::find(windows.begin(), windows.end(), title) != windows.end();
    }
    // One object serves as all three ports. The tests declare it before the run time, so it is
    // destroyed after it.
    CapiDesktopRuntime::OtherPrograms ports() { return {*this, *this, *this}; }

    std::vector<DialUpConnection> dialUps;
    std::vector<std::string> windows;
    std::vector<std::string> posted;
};

class RecordingSounds final : public SoundPlayer {
public:
    bool play(const std::string& fileName) override {
        played.push_back(fileName);
        return true;
    }
    std::vector<std::string> played;
};

TEST(CapiDesktopRuntime, CarriesTheEngineToTheWindowAndDrawsFromTheRowModel) {
    char pattern[] = "/tmp/linovex-seam-XXXXXX";
    const std::string dir = std::string(::mkdtemp(pattern)) + "/";
    LS_init(dir.c_str(), "LX", "<deutsch>", false);
    capi::SystemCapiDriverSource driver;
    RecordingSounds sounds;
    OtherProgramsDouble others;
    CapiDesktopRuntime runtime(driver, sounds, others.ports());
    RecordingListener window;
    runtime.setListener(&window);
    DChannelEngine& engine = runtime.engine();

    // Sounds only with the Sound box ticked; the engine decides.
    runtime.setOptions({false, false, false, false, false, false});
    engine.playEventSound("klingeln.wav");
    runtime.setOptions({true, false, false, false, false, false});
    engine.playEventSound("ruf.wav");
    EXPECT_EQ(sounds.played, std::vector<std::string>{"ruf.wav"});

    engine.showStatusLine("4711<0301234567");
    engine.ClearControllerCalls(2);
    // Seven ticks: the first one's duties, then the check pass redraws every row's duration.
    engine.LastFrameTime = engine.clock().secondsSince1970();
    for (int i = 0; i < kTicksPerCheckPass; ++i) ASSERT_TRUE(runtime.tick());
    std::vector<std::string> drawn;
    for (const std::string& line : window.said) {
        if (line.rfind("dial-up", 0) != 0) drawn.push_back(line);
    }
    const std::vector<std::string> expected = {"status 4711<0301234567", "rows 2",      "firstTick",   "rows 1 text",
                                               "rows 2 text",            "rows 3 text", "rows 4 text", "rows 5 text",
                                               "rows 6 text",            "rows 7 text", "rows 8 text"};
    EXPECT_EQ(drawn, expected);

    // A ringing call on B1 of controller 1: the model's texts and colour, the tray's ICON10.
    CallRecord& call = engine.calls.record(0);
    call.state = CallState::SetUp;
    call.incoming = 1;
    call.bChannel = kChannelB1;
    std::strcpy(call.calledNumber, "4711");
    std::strcpy(call.callingNumber, "0301234567");
    const ControllerRefresh refresh = runtime.refreshRows(1, false);
    ASSERT_EQ(refresh.rows.size(), 2U);
    EXPECT_EQ(refresh.rows[0].view.status, "klingelt");
    EXPECT_EQ(refresh.rows[0].view.colour, kColourDarkGreen);
    EXPECT_EQ(runtime.columnTexts(refresh.rows[0].view)[2], "0301234567");
    EXPECT_EQ(refresh.rows[1].view.status, "frei");
    EXPECT_TRUE(refresh.trayUpdated);
    EXPECT_EQ(runtime.trayPicture(), "ICON10");
    EXPECT_EQ(runtime.trayTooltip(), "Linovex V1.35");  // no call text yet
    engine.StatusText = "4711<0301234567";
    EXPECT_EQ(runtime.trayTooltip(), "4711<0301234567");

    // The premium-rate alarm comes again with every indication while it is pending.
    window.said.clear();
    engine.PremiumAlarm = 1;
    engine.PremiumMsn = "4711";
    engine.PremiumNumber = "01901234";
    engine.repeatPremiumAlarm();
    EXPECT_EQ(window.said, std::vector<std::string>{"alarm " + engine.premiumAlarmText()});
    runtime.setListener(nullptr);
    fs::remove_all(dir);
}

TEST(CapiDesktopRuntime, CheckPassReachesOtherProgramsThroughItsPorts) {
    capi::SystemCapiDriverSource driver;
    RecordingSounds sounds;
    OtherProgramsDouble others;
    CapiDesktopRuntime runtime(driver, sounds, others.ports());
    RecordingListener window;
    runtime.setListener(&window);
    others.windows = {"Orbalink Zentrale", "Orbalink VoiceServer 2", "Phoner"};

    DChannelEngine& engine = runtime.engine();
    // One check pass of seven ticks, with frames arriving meanwhile; false when a tick ended the monitor.
    const auto pass = [&] {
        engine.LastFrameTime = engine.clock().secondsSince1970();
        bool running = true;
        for (int i = 0; i < kTicksPerCheckPass; ++i) running = runtime.tick() && running;
        return running;
    };
    const auto count = [&](const std::string& line) { return std::count(window.said.begin(), window.said.end(), line); };

    // The dial-up state goes to the gadget and, as the first pass's notice, to the voice server.
    others.dialUps = {{"Provider", DialUpConnection::State::Activated}};
    ASSERT_TRUE(pass());
    EXPECT_EQ(count("dial-up online: Provider"), 1);
    ASSERT_FALSE(others.posted.empty());
    EXPECT_EQ(others.posted.front(), "Orbalink VoiceServer 2: 1191 92 0");
    // The channel notice at the next tick: the tray digits of a ringing call, the line's clock
    // trusted after 6 matches.
    others.posted.clear();
    engine.ClockMatchCount = 6;
    CallRecord& call = engine.calls.record(0);
    call.state = CallState::SetUp;
    call.incoming = 1;
    call.bChannel = kChannelB1;
    runtime.refreshRows(1, false);
    ASSERT_TRUE(runtime.tick());
    EXPECT_EQ(others.posted, std::vector<std::string>{"Orbalink VoiceServer 2: 1191 10 1"});

    // Phoner's window: warned once; its end restarts the registration, which fails here
    // without CAPI: the window's way is to end after the error box.
    EXPECT_EQ(count("warning Problem: Phoner!"), 1);
    ASSERT_TRUE(pass());
    EXPECT_EQ(count("warning Problem: Phoner!"), 1);
    others.windows.pop_back();
    window.said.clear();
    // The restart runs on the registration's own thread; its failure ends the monitor with a
    // tick after it came back through the event loop.
    bool running = pass();
    QElapsedTimer waited;
    waited.start();
    while (running && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        running = runtime.tick();
    }
    EXPECT_FALSE(running);
    ASSERT_FALSE(window.said.empty());
    EXPECT_EQ(window.said.front(), "status " + runtime.capiStatusText());
    EXPECT_EQ(std::count_if(window.said.begin(), window.said.end(),
                            [](const std::string& line) { return line.rfind("error ", 0) == 0; }),
              1);
    runtime.setListener(nullptr);
}

}  // namespace
}  // namespace linovex::desktop
