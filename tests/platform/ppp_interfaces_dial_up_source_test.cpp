/*
 * Builds interface folders in a temporary directory and checks which dial-up connections the
 * source lists from them, in what order and in what state. The fixture points one source at that
 * directory, and the files are read anew at each listing, so a test steers the result just by
 * writing files. The last test puts a DialUpWatch on top and takes one link from dialling to
 * online to a vanished folder, with the same watch kept through all three checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ppp_interfaces_dial_up_source.h"
#include "app/runtime/dial_up_watch.h"
#include "temp_dir.h"
#include "util/clock.h"

namespace linovex::testing {
namespace {

using State = DialUpConnection::State;

// One interface folder as the kernel shows it; nullptr leaves a file out.
struct Interface {
    const char* name;
    const char* ifindex;
    const char* flags;
    const char* operstate;
};

class PppInterfacesTest : public ::testing::Test {
protected:
    // A null field leaves its file missing, which is a different input from a file with unreadable
    // text. The folder is made either way.
    void add(const Interface& i) {
        const std::string name = i.name;
        std::filesystem::create_directories(dir.file(name));
        if (i.ifindex) dir.write(name + "/ifindex", i.ifindex);
        if (i.flags) dir.write(name + "/flags", i.flags);
        if (i.operstate) dir.write(name + "/operstate", i.operstate);
    }
    // A failed listing is recorded as a test failure and then gives an empty list, so the caller's
    // comparison still runs.
    std::vector<std::pair<std::string, State>> listed() {
        std::vector<std::pair<std::string, State>> out;
        const auto listing = source.connections();
        EXPECT_TRUE(listing.has_value());
        if (listing) {
            for (const DialUpConnection& c : *listing) out.emplace_back(c.name, c.state);
        }
        return out;
    }

    // Must stand before source, whose initialiser calls dir.path(): members are built in the order
    // of declaration.
    TempDir dir;
    PppInterfacesDialUpSource source{dir.path()};
};

TEST_F(PppInterfacesTest, PppInterfacesInTheOrderTheyWereMadeUpMeansOnline) {
    add({"eth0", "2\n", "0x1003\n", "up\n"});        // not a ppp link
    add({"ppp1", "12\n", "0x1090\n", "down\n"});     // made, not up yet: dialling
    add({"ppp0", "9\n", "0x10d1\n", "unknown\n"});   // up, PPP reports no carrier
    add({"ppp2", "15\n", "0x10d1\n", "lowerlayerdown\n"});  // switched on, link not through
    add({"ppp3", "20\n", "garbage\n", "unknown\n"});  // flags unreadable: state unknown
    add({"ppp4", nullptr, "0x11\n", nullptr});       // no index: last; no operstate: flags decide
    // The name has 24 characters where Linux allows 15; with index 3 it would head the list if it
    // were accepted.
    add({"pppoe-wan0-too-long-name", "3\n", "0x10d1\n", "up\n"});  // no interface name is that long
    // Sorted by ifindex as a number: 9, 12, 15, 20, then the one without an index. Compared as
    // text, 12 would come before 9.
    const std::vector<std::pair<std::string, State>> expected{
        {"ppp0", State::Activated}, {"ppp1", State::Activating}, {"ppp2", State::Activating},
        {"ppp3", State::Unknown},   {"ppp4", State::Activated}};
    EXPECT_EQ(listed(), expected);
}

TEST_F(PppInterfacesTest, APlantedFifoIsNotReadAndDoesNotBlock) {
    add({"ppp0", "7\n", nullptr, "up\n"});
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test. The interface stays listed, but "up" in operstate does not make up for
    // the missing flags.
    ASSERT_EQ(::mkfifo(dir.file("ppp0/flags").c_str(), 0600), 0);
    const std::vector<std::pair<std::string, State>> expected{{"ppp0", State::Unknown}};
    EXPECT_EQ(listed(), expected);
}

TEST_F(PppInterfacesTest, AMissingFolderFailsTheListingAndCountsAsNoConnection) {
    PppInterfacesDialUpSource missing(dir.file("no-such-folder"));
    EXPECT_EQ(missing.connections(), std::nullopt);

    // Through the watch: dialling, online, then the folder gone.
    add({"ppp0", "7\n", "0x1090\n", "down\n"});
    // The watch holds one source for its whole life; switching this pointer changes what it reads
    // without losing what it remembers.
    PppInterfacesDialUpSource* current = &source;
    struct Forward final : DialUpSource {
        PppInterfacesDialUpSource** to;
        explicit Forward(PppInterfacesDialUpSource** t) : to(t) {}
        std::optional<std::vector<DialUpConnection>> connections() override { return (*to)->connections(); }
    } forward(&current);
    ManualClock clock({2004, 4, 3, 9, 5, 0, 0, 6}, 1000);
    DialUpWatch watch(forward, clock);
    watch.CheckDialUp();
    EXPECT_EQ(watch.DialUpGadget(), "w\xE4hlt: ppp0");
    dir.write("ppp0/flags", "0x10d1\n");
    dir.write("ppp0/operstate", "unknown\n");
    watch.CheckDialUp();
    EXPECT_EQ(watch.DialUpGadget(), "online: ppp0");
    EXPECT_EQ(watch.DialUpState(), kDialUpOnline);
    // The link was online at the last check, so this shows that a failed listing replaces the old
    // state instead of keeping it.
    current = &missing;
    watch.CheckDialUp();
    EXPECT_EQ(watch.DialUpGadget(), "RAS offline");
    EXPECT_EQ(watch.DialUpState(), kDialUpNone);
}

}  // namespace
}  // namespace linovex::testing
