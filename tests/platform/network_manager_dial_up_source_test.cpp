#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/dial_up_source_factory.h"
#include "app/platform/network_manager_dial_up_source.h"
#include "app/runtime/dial_up_watch.h"
#include "private_bus.h"
#include "temp_dir.h"
#include "util/clock.h"

namespace linovex {

// Printed on a mismatch of listings.
void PrintTo(const DialUpConnection& c, std::ostream* os) {
    // Indexed by the numeric value of the state, so the order here must match the enum's.
    static const char* const kStates[] = {"Activating", "Activated", "Unknown"};
    *os << "{\"" << c.name << "\", " << kStates[static_cast<int>(c.state)] << "}";
}
// The comparisons of std::vector and std::optional find this through argument-dependent lookup;
// settlesAt and the comparisons of whole listings need it.
bool operator==(const DialUpConnection& a, const DialUpConnection& b) { return a.name == b.name && a.state == b.state; }

namespace testing {
namespace {

using namespace std::chrono_literals;
using State = DialUpConnection::State;
using Listing = std::optional<std::vector<DialUpConnection>>;
using Options = NetworkManagerDialUpSource::Options;

// NMActiveConnectionState and NMDeviceType values the stand-in is given.
constexpr unsigned kActivating = 1;
constexpr unsigned kActivated = 2;
// A connection in this state is on its way out and is expected to be missing from the listing.
constexpr unsigned kDeactivating = 3;
constexpr unsigned kDeviceEthernet = 1;
constexpr unsigned kDevicePpp = 23;

// Change notices alone must carry every change: no renewal because the listing grew old.
constexpr Options kNoticesOnly{1000ms, 1h};

class NetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.ready()) << "dbus-daemon could not be started (package dbus-daemon)";
        ASSERT_TRUE(bus.startNetworkManager()) << "the stand-in did not come up (package python3-dbusmock)";
    }

    // settlesAt: the source's listing reaches expected within the time limit.
    static ::testing::AssertionResult settlesAt(DialUpSource& source, const Listing& expected) {
        // Starts without a value, which is not equal to an empty listing, so waiting for an empty
        // one really waits for the service's first answer. The last reading is kept for the
        // failure message.
        Listing last;
        if (waitUntil([&] { return (last = source.connections()) == expected; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "listing stayed " << ::testing::PrintToString(last);
    }

    PrivateBus bus;
};

// Takes one connection through activating, activated and deactivating, with a watch pass after
// each step. The source works on change notices alone here, so a missed notice would show as a
// listing that stays behind.
TEST_F(NetworkManagerTest, ConnectionDialsGoesOnlineAndEndsThroughTheWatch) {
    NetworkManagerDialUpSource source(bus.bus(), kNoticesOnly);
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{}));
    EXPECT_FALSE(source.serviceAbsent());

    ManualClock clock({2004, 4, 3, 9, 5, 0, 0, 6}, 1000);
    const std::int64_t start = clock.secondsSince1970();
    DialUpWatch watch(source, clock);
    // One check 1.4 s after the previous one. The changed mark is cleared first, so that
    // DialUpChanged() afterwards speaks of this pass alone.
    const auto pass = [&] {
        clock.advance(1400);
        watch.clearDialUpChanged();
        watch.CheckDialUp();
    };
    pass();
    EXPECT_EQ(watch.DialUpGadget(), "");
    EXPECT_EQ(watch.DialUpState(), kDialUpNone);

    // The connection object is created before the list names it, so the source can read its type,
    // name and state as soon as it sees the path.
    ASSERT_TRUE(bus.addActiveConnection(0, "pppoe", "Provider", kActivating));
    ASSERT_TRUE(bus.setActiveConnections({0}));
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Provider", State::Activating}}));
    pass();
    // The watch's texts are in Windows-1252, where E4 is an a umlaut.
    EXPECT_EQ(watch.DialUpGadget(), "w\xE4hlt: Provider");
    EXPECT_EQ(watch.DialUpState(), kDialUpDialling);
    EXPECT_TRUE(watch.DialUpChanged());
    EXPECT_EQ(watch.OnlineSince(), 0);

    ASSERT_TRUE(bus.setState(0, kActivated));
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Provider", State::Activated}}));
    pass();
    EXPECT_EQ(watch.DialUpGadget(), "online: Provider");
    EXPECT_EQ(watch.DialUpState(), kDialUpOnline);
    EXPECT_TRUE(watch.DialUpChanged());
    EXPECT_EQ(watch.OnlineSince(), start + 4);  // the third pass, 4.2 s after the start

    ASSERT_TRUE(bus.setState(0, kDeactivating));
    // The state alone takes the connection out of the listing; the service's list still names it
    // at this point. The list is emptied and the object removed afterwards, and the listing has to
    // stay empty.
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{}));
    ASSERT_TRUE(bus.setActiveConnections({}));
    ASSERT_TRUE(bus.removeObject(PrivateBus::activePath(0)));
    pass();
    // Differs from the first pass: before any connection the text is empty, after one has ended it
    // says offline.
    EXPECT_EQ(watch.DialUpGadget(), "RAS offline");
    EXPECT_EQ(watch.DialUpState(), kDialUpNone);
    EXPECT_TRUE(watch.DialUpChanged());
    // The end of a connection does not reset the time; it keeps the start of the last one.
    EXPECT_EQ(watch.OnlineSince(), start + 4);
}

TEST_F(NetworkManagerTest, OnlyDialUpKindsAreListedInNetworkManagersOrder) {
    ASSERT_TRUE(bus.addDevice(0, kDeviceEthernet));
    ASSERT_TRUE(bus.addDevice(1, kDevicePpp));
    const QList<QDBusObjectPath> ethernet{QDBusObjectPath(PrivateBus::devicePath(0))};
    const QList<QDBusObjectPath> ppp{QDBusObjectPath(PrivateBus::devicePath(1))};
    struct Row {
        const char* type;
        std::string id;  // UTF-8
        unsigned state;
        QList<QDBusObjectPath> devices;
    };
    // Ten rows go in and six come out. Kabel, Funk and Tunnel drop out by their kind, Auflegend
    // because it is already deactivating. The generic row stays for its PPP device alone.
    const std::vector<Row> rows{
        {"802-3-ethernet", "Kabel", kActivated, ethernet},
        {"gsm", "Mobilfunk M\xC3\xBCller \xE2\x82\xAC", kActivated, {}},
        {"802-11-wireless", "Funk", kActivating, {}},
        {"cdma", "CDMA" + std::string(300, '-'), kActivating, {}},  // longer than an entry name may be
        {"vpn", "Tunnel", kActivated, {}},
        {"bluetooth", "Handy", kActivated, {}},
        {"adsl", "ADSL\nzwei", kActivating, {}},
        {"pppoe", "Auflegend", kDeactivating, {}},
        {"generic", "Einwahl \xE6\x97\xA5", kActivating, ppp},  // a PPP device makes it one
        {"pppoe", "DSL", kActivated, {}},
    };
    // Collects the indexes so that the list is set once, after all objects exist; its order is the
    // one the listing must keep.
    QList<int> order;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        ASSERT_TRUE(bus.addActiveConnection(static_cast<int>(i), r.type, QString::fromStdString(r.id), r.state, r.devices));
        order << static_cast<int>(i);
    }
    ASSERT_TRUE(bus.setActiveConnections(order));

    NetworkManagerDialUpSource source(bus.bus(), kNoticesOnly);
    // Texts in Windows-1252, cut to the name length; a character the code page lacks, or a
    // control character, becomes '?'.
    EXPECT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Mobilfunk M\xFCller \x80", State::Activated},
                                                                {"CDMA" + std::string(252, '-'), State::Activating},
                                                                {"Handy", State::Activated},
                                                                {"ADSL?zwei", State::Activating},
                                                                {"Einwahl ?", State::Activating},
                                                                {"DSL", State::Activated}}));
}

// The same two connections are listed in both orders. The watch reports the last one, whatever the
// states: first the dialling DSL, after the swap the online Mobilfunk.
TEST_F(NetworkManagerTest, WithTwoConnectionsTheLastInNetworkManagersOrderDecides) {
    ASSERT_TRUE(bus.addActiveConnection(1, "gsm", "Mobilfunk", kActivated));
    ASSERT_TRUE(bus.addActiveConnection(2, "pppoe", "DSL", kActivating));
    ASSERT_TRUE(bus.setActiveConnections({1, 2}));
    NetworkManagerDialUpSource source(bus.bus(), kNoticesOnly);
    ManualClock clock({2004, 4, 3, 9, 5, 0, 0, 6}, 1000);
    DialUpWatch watch(source, clock);

    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Mobilfunk", State::Activated},
                                                                {"DSL", State::Activating}}));
    watch.CheckDialUp();
    EXPECT_EQ(watch.DialUpGadget(), "w\xE4hlt: DSL");
    EXPECT_EQ(watch.DialUpState(), kDialUpDialling);

    // Nothing but the order changes, so the source must take a reordered list as a change too.
    ASSERT_TRUE(bus.setActiveConnections({2, 1}));
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"DSL", State::Activating},
                                                                {"Mobilfunk", State::Activated}}));
    clock.advance(1400);
    watch.CheckDialUp();
    EXPECT_EQ(watch.DialUpGadget(), "online: Mobilfunk");
    EXPECT_EQ(watch.DialUpState(), kDialUpOnline);
    // The first pass ended in dialling, so the online time starts with this second pass.
    EXPECT_EQ(watch.OnlineSince(), clock.secondsSince1970());
}

// The check pass must never wait for the bus: a stand-in that stops answering mid-way (and
// one that never answered) leaves connections() as quick as ever; after the time-out the
// listing counts as failed, and it recovers once the service answers again.
TEST_F(NetworkManagerTest, AServiceThatDoesNotAnswerNeverHoldsTheCaller) {
    ASSERT_TRUE(bus.addActiveConnection(0, "pppoe", "Provider", kActivated));
    ASSERT_TRUE(bus.setActiveConnections({0}));
    // A maximum age of 0 ms makes the source renew its listing again and again. A frozen service
    // sends no change notices, so only a request that runs into the 300 ms time-out can reveal the
    // silence.
    const Options polling{300ms, 0ms};
    NetworkManagerDialUpSource source(bus.bus(), polling);
    ASSERT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Provider", State::Activated}}));
    ManualClock clock({2004, 4, 3, 9, 5, 0, 0, 6}, 1000);
    DialUpWatch watch(source, clock);
    watch.CheckDialUp();
    ASSERT_EQ(watch.DialUpGadget(), "online: Provider");

    bus.freezeNetworkManager();
    auto longest = std::chrono::steady_clock::duration::zero();
    // Runs body and keeps the longest time seen so far, so one limit at the end covers the calls
    // made through it.
    const auto timed = [&](auto&& body) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    };
    // A new source that has never had an answer.
    std::optional<NetworkManagerDialUpSource> late;
    // Built through an optional so that the constructor is timed as well, while the source lives
    // on for the recovery check at the end.
    timed([&] { late.emplace(bus.bus(), polling); });
    // Starts as an empty listing, so that a missing value afterwards can only have come from
    // connections().
    Listing lateListing = std::vector<DialUpConnection>{};
    timed([&] { lateListing = late->connections(); });
    EXPECT_EQ(lateListing, std::nullopt);

    Listing listing;
    int calls = 0;
    // The old listing may still be given until the time-out, so the loop goes on until a reading
    // has no value. The watch runs after the reading in each round, so its last pass meets the
    // failed listing and goes offline.
    const bool failed = waitUntil([&] {
        timed([&] { listing = source.connections(); });
        timed([&] { watch.CheckDialUp(); });
        ++calls;
        return !listing.has_value();
    });
    EXPECT_TRUE(failed) << "the listing never failed while the service was frozen";
    EXPECT_FALSE(source.serviceAbsent()) << "there but silent is not absent";
    EXPECT_EQ(watch.DialUpGadget(), "RAS offline");
    const auto ms = std::chrono::duration<double, std::milli>(longest).count();
    RecordProperty("longest_call_ms", std::to_string(ms));
    // Each round makes two timed calls, and the late source adds two, its construction and first
    // reading: 10 rounds give 22.
    std::printf("connections()/CheckDialUp with a frozen service: longest of %d calls %.3f ms\n", 2 * calls + 2, ms);
    // Well below the 300 ms time-out, so a call that waited for the frozen service would go over
    // it.
    EXPECT_LT(ms, 50.0);

    bus.thawNetworkManager();
    // Both sources recover by themselves: the one that had a listing before and the one that never
    // had an answer.
    EXPECT_TRUE(settlesAt(source, std::vector<DialUpConnection>{{"Provider", State::Activated}}));
    EXPECT_TRUE(settlesAt(*late, std::vector<DialUpConnection>{{"Provider", State::Activated}}));
}

// The fallback: ppp interfaces of a fake kernel folder with one interface up.
class FakeNetFolder {
public:
    // The operstate says unknown, yet the tests expect the interface to count as online, so that
    // value must not be read as down.
    FakeNetFolder() {
        std::filesystem::create_directories(dir.file("ppp0"));
        dir.write("ppp0/ifindex", "7\n");
        dir.write("ppp0/flags", "0x10d1\n");
        dir.write("ppp0/operstate", "unknown\n");
    }
    std::string path() const { return dir.path(); }
    TempDir dir;
};

const Listing kPppOnline = std::vector<DialUpConnection>{{"ppp0", State::Activated}};

TEST(DialUpSourceChoice, WithoutABusTheListingFailsAndThePppInterfacesAnswer) {
    // No socket exists at this address, so Qt hands back a connection object that is not
    // connected.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/linovex-bus"),
                                                         QStringLiteral("linovex-no-bus"));
    ASSERT_FALSE(none.isConnected());
    NetworkManagerDialUpSource source(none);
    EXPECT_EQ(source.connections(), std::nullopt);
    EXPECT_TRUE(source.serviceAbsent());

    FakeNetFolder net;
    PreferredDialUpSource chosen(none, Options{}, net.path());
    EXPECT_EQ(chosen.connections(), kPppOnline);
    // Qt keeps a named connection until it is disconnected by name, so it is dropped here.
    QDBusConnection::disconnectFromBus(QStringLiteral("linovex-no-bus"));
}

TEST(DialUpSourceChoice, FollowsNetworkManagerComingAndGoing) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    FakeNetFolder net;
    PreferredDialUpSource chosen(bus.bus(), kNoticesOnly, net.path());
    // Absence is learned from the bus and not at construction, so the test waits for it before it
    // expects the fallback.
    ASSERT_TRUE(waitUntil([&] { return chosen.networkManager().serviceAbsent(); }));
    EXPECT_EQ(chosen.connections(), kPppOnline);

    ASSERT_TRUE(bus.startNetworkManager());
    ASSERT_TRUE(bus.addActiveConnection(0, "gsm", "Mobilfunk", kActivating));
    ASSERT_TRUE(bus.setActiveConnections({0}));
    Listing listing;
    EXPECT_TRUE(waitUntil([&] {
        // The same object has to switch over to NetworkManager once it appears, although ppp0 is
        // still up in the fake folder.
        return (listing = chosen.connections()) == Listing{std::vector<DialUpConnection>{{"Mobilfunk", State::Activating}}};
    })) << ::testing::PrintToString(listing);

    bus.stopNetworkManager();
    // With the service gone the listing must return to the ppp interfaces and not hold on to
    // Mobilfunk.
    EXPECT_TRUE(waitUntil([&] { return (listing = chosen.connections()) == kPppOnline; }))
        << ::testing::PrintToString(listing);
}

}  // namespace
}  // namespace testing
}  // namespace linovex

int main(int argc, char** argv) {
    // Has to exist before the tests run: Qt hands over D-Bus replies and signals through the event
    // loop, which needs an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
