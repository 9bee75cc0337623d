/*
 * Checks the notices posted to the voice server's window: how the window is recognised by its
 * title, what the two message parameters carry, and which notice goes first when several wait. The
 * fixture joins the real row model, dial-up watch and notice sender to a fake messenger, a fake
 * connection source and a manual clock. Calls reach the notices through the row model's tray
 * digits, connections through CheckDialUp, and the tests then compare the recorded posts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/voice_server.h"
#include "runtime_calls.h"
#include "runtime_doubles.h"
#include "util/clock.h"

namespace linovex::testing {
namespace {

using Post = FakeWindowMessenger::Post;
constexpr WindowHandle kServer = 77;

TEST(VoiceServerTitleTest, BeginsWithOrbalinkAndContainsVoiceServer) {
    struct Case {
        const char* name;
        std::string title;
        bool accepted;
    };
    // The length limit in numbers: the prefix has 8 characters and VoiceServer 11, so 180 dots end
    // the title at 8 + 180 + 11 = 199, and one dot more ends it at 200, which is refused.
    const Case cases[] = {
        {"plain", "Orbalink VoiceServer", true},
        {"no blank", "OrbalinkVoiceServer", true},
        {"anything between", "Orbalink 4.2 - VoiceServer (aktiv)", true},
        {"prefix case counts", "orbalink VoiceServer", false},
        {"VoiceServer case counts", "Orbalink Voiceserver", false},
        {"prefix not at the start", "Mein Orbalink VoiceServer", false},
        {"prefix alone", "Orbalink", false},
        {"VoiceServer ends at character 199", "Orbalink" + std::string(180, '.') + "VoiceServer", true},
        {"VoiceServer beyond character 199", "Orbalink" + std::string(181, '.') + "VoiceServer", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isVoiceServerTitle(c.title), c.accepted);
    }
}

class VoiceServerTest : public ::testing::Test {
protected:
    VoiceServerTest() {
        // Windows 77 and 9 both fit the title rule; the fake returns the first match, so posts are
        // expected at 77, and the order of this list matters.
        messenger.windows = {{5, "Linovex V1.35"}, {kServer, "Orbalink VoiceServer"}, {9, "Orbalink VoiceServer 2"}};
    }

    // setTray: the tray digits from calls on controller 1's two rows.
    void setTray(const Call& row1, const Call& row2) {
        // The table lasts only for this call; the notices are handed rows, which holds the tray
        // digits.
        CallTable table;
        putCall(table, 0, row1);
        putCall(table, 1, row2);
        rows.UpdateTrayState(table, 0, 0, 1);
    }

    // dialUp and notices are built from the members above them, so keep this order of declaration.
    ManualClock clock{{2004, 4, 3, 9, 5, 0, 0, 6}, 1000};
    FakeWindowMessenger messenger;
    FakeDialUpSource source;
    DialUpWatch dialUp{source, clock};
    ChannelRowModel rows{{"frei", "klingelt", "ruft", "belegt", "wartet"}, false, nullptr};
    VoiceServerNotices notices{messenger, clock};
};

TEST_F(VoiceServerTest, ChannelNoticeParameters) {
    struct Case {
        const char* name;
        Call row1;
        Call row2;
        int clockMatches;
        std::int64_t first;
        std::int64_t second;
    };
    // The first parameter is row 1's digit times 10 plus row 2's, with 0 free, 1 ringing or
    // dialling, 2 connected: ringing beside busy gives 12. The second is 1 from six clock matches
    // on; five still give 0.
    const Case cases[] = {
        {"both free, clock not trusted", Call{}, Call{}, 0, 0, 0},
        {"ringing and busy, five matches are not enough", ringingIn(1), busy(true, 2, 1), 5, 12, 0},
        {"both connected, six matches", busy(true, 1, 1), waiting(false, 2), 6, 22, 1},
        {"dialling on row 2", Call{}, dialling(2), 100, 1, 1},
        {"busy on row 1", busy(false, 1, 1), Call{}, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messenger.posts.clear();
        setTray(c.row1, c.row2);
        EXPECT_TRUE(notices.SendChannelNotice(rows, c.clockMatches));
        EXPECT_EQ(messenger.posts, (std::vector<Post>{{kServer, 1191, c.first, c.second}}));
    }
}

TEST_F(VoiceServerTest, DialUpNoticeTellsStateAndSecondsSinceOnline) {
    const std::int64_t start = clock.secondsSince1970();
    // Never online: the seconds count from 1970, as in every state.
    EXPECT_TRUE(notices.SendDialUpNotice(dialUp));
    // The state adds to 90, so online sends 92. 75 s pass before that notice and 5 s more before
    // the next, so the last one carries 80: hanging up does not reset the online time.
    source.current = std::vector<DialUpConnection>{{"Provider", DialUpConnection::State::Activated}};
    dialUp.CheckDialUp();
    clock.advance(75000);
    EXPECT_TRUE(notices.SendDialUpNotice(dialUp));
    source.current = std::vector<DialUpConnection>{};
    dialUp.CheckDialUp();
    clock.advance(5000);
    EXPECT_TRUE(notices.SendDialUpNotice(dialUp));
    EXPECT_EQ(messenger.posts,
              (std::vector<Post>{{kServer, 1191, 90, start}, {kServer, 1191, 92, 75}, {kServer, 1191, 90, 80}}));
}

TEST_F(VoiceServerTest, WithoutServerWindowNothingIsSentNorKept) {
    // Neither title fits, the second one only because of its small o.
    messenger.windows = {{5, "Linovex V1.35"}, {6, "orbalink VoiceServer"}};
    setTray(ringingIn(1), Call{});
    notices.sendPendingNotice(rows, dialUp, 0);
    EXPECT_TRUE(messenger.posts.empty());
    EXPECT_FALSE(rows.ChannelsChanged());  // dropped, not retried
    EXPECT_FALSE(notices.SendDialUpNotice(dialUp));
    EXPECT_TRUE(messenger.posts.empty());
}

// The 200 ms tick sends at most one notice: the channels first, the dial-up state at the
// next tick.
TEST_F(VoiceServerTest, PendingNoticesOnePerTickChannelsFirst) {
    // Returns a copy of this tick's posts alone, since the list is cleared first; the clock moves
    // on after sending.
    const auto tick = [this] {
        messenger.posts.clear();
        notices.sendPendingNotice(rows, dialUp, 0);
        clock.advance(200);
        return messenger.posts;
    };
    EXPECT_TRUE(tick().empty());

    setTray(ringingIn(1), Call{});
    source.current = std::vector<DialUpConnection>{{"Provider", DialUpConnection::State::Activating}};
    dialUp.CheckDialUp();
    // The watch has never been online, so its online time is 0 and the notice carries the full
    // seconds since 1970.
    const std::int64_t now = clock.secondsSince1970();
    EXPECT_EQ(tick(), (std::vector<Post>{{kServer, 1191, 10, 0}}));
    EXPECT_TRUE(dialUp.DialUpChanged());
    EXPECT_EQ(tick(), (std::vector<Post>{{kServer, 1191, 91, now}}));
    EXPECT_TRUE(tick().empty());

    // The Provider connection: 91 while dialling, 92 online, 90 after hang-up.
    source.current = std::vector<DialUpConnection>{{"Provider", DialUpConnection::State::Activated}};
    dialUp.CheckDialUp();
    const std::int64_t online = clock.secondsSince1970();
    EXPECT_EQ(tick(), (std::vector<Post>{{kServer, 1191, 92, 0}}));
    source.current = std::vector<DialUpConnection>{};
    dialUp.CheckDialUp();
    clock.advance(3000);
    EXPECT_EQ(tick(), (std::vector<Post>{{kServer, 1191, 90, clock.secondsSince1970() - online}}));
    // From reading online to here the clock moves 200 + 3000 + 200 ms, so at least 3 whole seconds
    // have passed; a fourth depends on where the second boundaries fall.
    EXPECT_GE(clock.secondsSince1970() - online, 3);
}

}  // namespace
}  // namespace linovex::testing
