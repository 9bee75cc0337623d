// The runner with real programs: small /bin/sh scripts written by the tests stand for the
// user's programs (the runner itself never starts a shell).
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hooks/hook_runner.h"
#include "temp_dir.h"

namespace linovex::hooks {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// childrenOfThisProcess: the pids whose parent is this process, zombies included (/proc).
std::vector<int> childrenOfThisProcess() {
    std::vector<int> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    const std::string me = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        // Only the entries of /proc whose names are all digits are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in("/proc/" + name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: comm may hold blanks and parentheses, the last ')' ends it.
        const auto close = stat.rfind(')');
        // A process may end between the listing and the reading; its text is then empty, has no
        // parenthesis, and the entry is passed over.
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        // For "42 (a) b) Z 7 1" the part after the last parenthesis is " Z 7 1", which gives state
        // Z and parent 7. Both fields must be read for the entry to count.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && std::to_string(ppid) == me) {
            children.push_back(std::stoi(name));
        }
    }
    ::closedir(proc);
    return children;
}

// An incoming call of fixed number and time, so expected texts can be written out in full: 14:05
// with an offset of 60 minutes becomes 14:05:00+01:00. own is a parameter for the test of the
// number filter.
CallEvent event(CallEventKind kind, int id, std::string own = "4711") {
    CallEvent e;
    e.kind = kind;
    e.id = id;
    e.time = LocalTime{2004, 3, 5, 14, 5, 0, 0, 5};
    e.utcOffsetMinutes = 60;
    e.controller = 1;
    e.incoming = true;
    e.remote = "0301234567";
    e.own = std::move(own);
    return e;
}

// Holds the folder and the messages for the runners the tests make. The leading :: is needed:
// inside linovex, plain testing means linovex::testing, where TempDir comes from.
class HookRunnerTest : public ::testing::Test {
protected:
    // Runs after the test's body, when its local runner has been destroyed, so it also checks that
    // the runner's end leaves no child behind, not even a zombie.
    void TearDown() override { EXPECT_EQ(childrenOfThisProcess(), std::vector<int>{}) << "a child was not reaped"; }

    // script: argv of /bin/sh running body (a file of the test's folder).
    std::vector<std::string> script(const std::string& name, const std::string& body) {
        // The file is handed to sh as an argument, so it needs neither an execute bit nor a first
        // line naming the shell. It is also why the messages name the program as "sh" and not by
        // the script's name.
        return {"/bin/sh", dir.write(name, body)};
    }
    std::unique_ptr<HookRunner> make(HookSettings settings) {
        // The callback writes into said of this fixture, so the runner must not outlive it; the
        // runners are locals of the test bodies and end before it.
        return std::make_unique<HookRunner>(std::move(settings), [this](const std::string& text) { said.push_back(text); });
    }
    // drive: the monitor's loop around the runner until condition holds; false after limit.
    static bool drive(HookRunner& runner, const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() > end) return false;
            // The list is built anew in each round, because programs that start or end change
            // which descriptors there are to wait for.
            std::vector<pollfd> fds;
            runner.pollFds(fds);
            const auto in = runner.serviceIn();
            // Waits as long as the runner allows but at most 50 ms, so the condition is looked at
            // regularly even when no output comes: 7 ms stays 7, while 300 ms or no time at all
            // becomes 50.
            const int timeout = in ? static_cast<int>(std::min<long>(in->count(), 50)) : 50;
            ::poll(fds.data(), fds.size(), timeout);
            // Called after a timeout as well as after input, since a time limit runs out without
            // any descriptor becoming ready.
            runner.service();
        }
        return true;
    }
    // Needs the whole message to be equal, while saidCount looks for a part of it.
    bool saidHas(const std::string& text) const {
        return std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s == text; });
    }
    std::size_t saidCount(const std::string& part) const {
        return static_cast<std::size_t>(std::count_if(said.begin(), said.end(), [&](const std::string& s) {
            return s.find(part) != std::string::npos;
        }));
    }
    std::string saidText() const {
        std::string all;
        for (const std::string& s : said) all += s + "\n";
        return all;
    }

    testing::TempDir dir;
    std::vector<std::string> said;
};

TEST_F(HookRunnerTest, TheCallsValuesArriveLiterallyInTheEnvironment) {
    HookSettings settings;
    const std::string out = dir.file("env.txt");
    // The name goes to a file of its own because it holds a line break, which would tear it apart
    // in the line-wise listing of env. The other values are sorted for a fixed order, and the
    // listing gets its final name only when complete.
    settings.programs[static_cast<std::size_t>(HookEvent::Ring)] =
        script("ring.sh", "printf '%s' \"$LINOVEX_NAME\" > '" + dir.file("name.txt") + "'\n"
                          "env | grep '^LINOVEX_' | grep -v '^LINOVEX_NAME=' | sort > '" + out + ".part'\n"
                          "mv '" + out + ".part' '" + out + "'\n");
    auto runner = make(settings);
    CallEvent ring = event(CallEventKind::Ring, 3);
    // A name from the phone book or the line may hold anything a shell would act on.
    const std::string pwned = dir.file("pwned");
    // \xFC is the u-umlaut in Windows-1252. The NUL is appended as a string of length one, because
    // inside a literal it would end the text there and the z after it would never arrive.
    ring.name = std::string("M\xFCller \"x\" $(touch ") + pwned + "); `touch " + pwned + "` ; rm -rf / & 'y'\n" +
                std::string(1, '\0') + "z";
    ring.remoteE164 = "+49301234567";
    ring.place = "Berlin";
    runner->callEvent(ring);
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0; }, 10s)) << saidText();
    const std::string env = dir.read("env.txt");
    // Cause and duration have no value at a ring, yet their variables are set, to empty text, so a
    // script can rely on their being there.
    const std::string expected =
        "LINOVEX_CAUSE=\n"
        "LINOVEX_CONTROLLER=1\n"
        "LINOVEX_DIRECTION=in\n"
        "LINOVEX_DURATION=\n"
        "LINOVEX_EVENT=RING\n"
        "LINOVEX_ID=3\n"
        "LINOVEX_OWN=4711\n"
        "LINOVEX_PLACE=Berlin\n"
        "LINOVEX_REMOTE=0301234567\n"
        "LINOVEX_REMOTE_E164=+49301234567\n"
        "LINOVEX_TIME=2004-03-05T14:05:00+01:00\n";
    EXPECT_EQ(env, expected);
    // Windows-1252 from the line as UTF-8, every byte else as it was, the NUL taken out.
    EXPECT_EQ(dir.read("name.txt"),
              "M\xC3\xBCller \"x\" $(touch " + pwned + "); `touch " + pwned + "` ; rm -rf / & 'y'\nz");
    // Both the $( ) and the backticks in the name would create this file if a shell ever evaluated
    // the value.
    EXPECT_FALSE(std::ifstream(pwned).good()) << "a value was run by a shell";
    EXPECT_TRUE(said.empty()) << saidText();
}

TEST_F(HookRunnerTest, OutputIsPrefixedIntoTheLogAndAFailureIsSaid) {
    HookSettings settings;
    // Covers three kinds of output and a failure: a line on stdout, a line on stderr with an
    // escape sequence, a last line without a line end, and exit code 3.
    settings.programs[static_cast<std::size_t>(HookEvent::Call)] = script(
        "call.sh", "echo \"calling $LINOVEX_REMOTE\"; printf 'to stderr\\033[31m\\n' >&2; printf 'no line end'; exit 3\n");
    settings.programs[static_cast<std::size_t>(HookEvent::Connect)] = {dir.file("no-such-program")};
    auto runner = make(settings);
    runner->callEvent(event(CallEventKind::Call, 0));
    runner->callEvent(event(CallEventKind::Connect, 0));
    // Five messages are due: three lines of output, the exit code, and the program that cannot be
    // started. Waiting for the count as well makes sure the last ones have been said.
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0 && said.size() >= 5; }, 10s)) << saidText();
    EXPECT_TRUE(saidHas("hook Call (sh): calling 0301234567")) << saidText();
    // The escape byte before [31m comes out as a blank, so a program's output cannot change the
    // colours of a terminal showing the log.
    EXPECT_TRUE(saidHas("hook Call (sh): to stderr [31m")) << saidText();
    EXPECT_TRUE(saidHas("hook Call (sh): no line end")) << saidText();
    EXPECT_TRUE(saidHas("hook Call (sh): ended with exit code 3")) << saidText();
    EXPECT_TRUE(saidHas("hook Connect (no-such-program): cannot be started: No such file or directory")) << saidText();
}

TEST_F(HookRunnerTest, MsnFilterAndMissedCalls) {
    HookSettings settings;
    settings.msns = {"4711", "0815"};
    // The duration is empty at a ring, so echo leaves a blank at the end of the line; the messages
    // expected below come without it.
    const auto tell = script("tell.sh", "echo \"$LINOVEX_EVENT $LINOVEX_ID $LINOVEX_OWN $LINOVEX_DURATION\"\n");
    settings.programs[static_cast<std::size_t>(HookEvent::Ring)] = tell;
    settings.programs[static_cast<std::size_t>(HookEvent::Disconnect)] = tell;
    settings.programs[static_cast<std::size_t>(HookEvent::Missed)] = tell;
    auto runner = make(settings);
    // Call 0 is missed; call 1 is answered; call 2 rings another own number.
    runner->callEvent(event(CallEventKind::Ring, 0));
    runner->callEvent(event(CallEventKind::Ring, 1, "0815"));
    runner->callEvent(event(CallEventKind::Ring, 2, "999"));
    runner->callEvent(event(CallEventKind::Connect, 1, "0815"));
    CallEvent end0 = event(CallEventKind::Disconnect, 0);
    CallEvent end1 = event(CallEventKind::Disconnect, 1, "0815");
    end1.seconds = 42;
    CallEvent end2 = event(CallEventKind::Disconnect, 2, "999");
    runner->callEvent(end0);
    runner->callEvent(end1);
    runner->callEvent(end2);
    // More programs are due than may run at once, so the test also waits until none is left in the
    // queue.
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0 && runner->waitingCount() == 0; }, 10s));
    // The programs run side by side and their output arrives in no fixed order.
    std::vector<std::string> sorted = said;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"hook Disconnect (sh): DISCONNECT 0 4711 0",
                                                "hook Disconnect (sh): DISCONNECT 1 0815 42",
                                                "hook Missed (sh): MISSED 0 4711 0", "hook Ring (sh): RING 0 4711",
                                                "hook Ring (sh): RING 1 0815"}));
    // Two rings, two disconnects and one missed call. The Connect has no program, and both events
    // of 999 are stopped by the number filter.
    EXPECT_EQ(runner->startedCount(), 5u);
}

TEST_F(HookRunnerTest, FourRunAtOnceSixtyFourWaitAndTheRestIsDroppedAndSaidOnce) {
    HookSettings settings;
    const std::string go = dir.file("go");
    // Each script runs until the file go exists, so the test itself decides when places become
    // free.
    settings.programs[static_cast<std::size_t>(HookEvent::Ring)] =
        script("wait.sh", "while [ ! -e '" + go + "' ]; do sleep 0.02; done\n");
    auto runner = make(settings);
    const std::size_t extra = 30;
    // 4 running, 64 waiting and 30 more make 98 events. The loop is not driven in between, so the
    // three counts below are exact.
    for (std::size_t i = 0; i < HookRunner::kMaxRunning + HookRunner::kMaxWaiting + extra; ++i) {
        runner->callEvent(event(CallEventKind::Ring, static_cast<int>(i % 8)));
    }
    EXPECT_EQ(runner->runningCount(), HookRunner::kMaxRunning);
    EXPECT_EQ(runner->waitingCount(), HookRunner::kMaxWaiting);
    EXPECT_EQ(runner->droppedCount(), extra);
    EXPECT_EQ(saidCount("further events start none"), 1u) << saidText();
    // Still four, however long the loop serves them.
    drive(*runner, [] { return false; }, 200ms);
    EXPECT_EQ(runner->runningCount(), HookRunner::kMaxRunning);
    EXPECT_LE(childrenOfThisProcess().size(), HookRunner::kMaxRunning);

    // Ends the scripts that run, and those still waiting find the file at once and end as soon as
    // they are started.
    dir.write("go", "");
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0 && runner->waitingCount() == 0; }, 60s));
    // 68 programs in all: the 30 dropped events are not made up for when places become free.
    EXPECT_EQ(runner->startedCount(), HookRunner::kMaxRunning + HookRunner::kMaxWaiting);
    // A fresh event after the queue has emptied must start its program again, and by then the
    // return is said once, with the total of what was lost.
    runner->callEvent(event(CallEventKind::Ring, 0));
    EXPECT_EQ(saidCount("programs are started again; 30 events in all started none"), 1u) << saidText();
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0; }, 10s));
    EXPECT_EQ(saidCount("further events start none"), 1u);
}

TEST_F(HookRunnerTest, APastItsTimeLimitGetsSigtermThenSigkillAndWhatItStartedGoesToo) {
    HookSettings settings;
    settings.timeout = 300ms;
    const std::string sleeper = dir.file("sleeper.pid");
    // The shell ignores SIGTERM; the sleep it started does not (the group gets the signal).
    settings.programs[static_cast<std::size_t>(HookEvent::Alarm)] =
        script("stubborn.sh", "trap '' TERM; sleep 60 & echo $! > '" + sleeper + "'; while :; do sleep 0.05; done\n");
    const std::string obeying = dir.file("obeying.pid");
    settings.programs[static_cast<std::size_t>(HookEvent::Ring)] = script("obeying.sh", "sleep 60\n");
    auto runner = make(settings);
    const auto started = Clock::now();
    runner->callEvent(event(CallEventKind::Alarm, 0));
    runner->callEvent(event(CallEventKind::Ring, 1));
    // The later message about SIGKILL holds the word SIGTERM too, but comes two seconds after
    // these, so a count of two is reached first by the two time limits running out.
    ASSERT_TRUE(drive(*runner, [&] { return saidCount("SIGTERM") == 2; }, 5s)) << saidText();
    EXPECT_GE(Clock::now() - started, 300ms);
    ASSERT_TRUE(drive(*runner, [&] { return runner->runningCount() == 0; }, 10s)) << saidText();
    const auto took = Clock::now() - started;
    // 300 ms until SIGTERM and 2 s more until SIGKILL make 2300 ms at the least. The upper bound
    // is far below the 60 s the scripts would sleep.
    EXPECT_GE(took, 2300ms);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(saidHas("hook Alarm (sh): still running after 300 ms: SIGTERM")) << saidText();
    EXPECT_TRUE(saidHas("hook Alarm (sh): still running 2 s after SIGTERM: SIGKILL")) << saidText();
    EXPECT_TRUE(saidHas("hook Ring (sh): still running after 300 ms: SIGTERM")) << saidText();
    // The second script ends on SIGTERM, so it must not reach the second stage.
    EXPECT_EQ(saidCount("hook Ring (sh): still running 2 s"), 0u) << saidText();
    // The sleep the stubborn script left is gone as well (it was of the script's group).
    std::ifstream pidFile(sleeper);
    int pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    // Signal 0 only asks whether the process exists. The sleep was the script's child and not
    // ours, so after the script's death another process has to reap it; until then it still counts
    // as existing, hence the wait.
    const auto end = Clock::now() + 5s;
    while (::kill(pid, 0) == 0 && Clock::now() < end) ::usleep(10000);
    EXPECT_NE(::kill(pid, 0), 0) << "the program's own child outlived its time limit";
}

TEST_F(HookRunnerTest, TheEndOfTheMonitorEndsAndReapsWhatRuns) {
    HookSettings settings;
    settings.programs[static_cast<std::size_t>(HookEvent::Ring)] = script("long.sh", "sleep 60\n");
    auto runner = make(settings);
    for (int i = 0; i < 6; ++i) runner->callEvent(event(CallEventKind::Ring, i));
    // Six events, but four children: the other two wait and must not be started while the runner
    // is ending.
    EXPECT_EQ(childrenOfThisProcess().size(), HookRunner::kMaxRunning);
    const auto started = Clock::now();
    // Destroying the runner has to end programs that would sleep for 60 s; whether they were
    // reaped as well is checked in TearDown.
    runner.reset();
    EXPECT_LT(Clock::now() - started, 3s);
}

}  // namespace
}  // namespace linovex::hooks
