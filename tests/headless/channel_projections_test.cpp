// Every front end shows a channel row from the same ChannelView: the channel list (status
// text and colour), the tray digit, the MQTT state word and the terminal's line. One walk
// over the states a call record can be in checks that they agree, against texts written
// from the monitor's behaviour.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/headless/row_line.h"
#include "app/runtime/channel_rows.h"
#include "dchannel/channel_view.h"
#include "events/mqtt_output.h"
#include "runtime_calls.h"

namespace linovex::testing {
namespace {

constexpr std::uint32_t kNow = 100000;
constexpr const char* kMueller = "M\xFCller";  // Windows-1252, as the phone book holds it

StateTexts germanTexts() { return {"frei", "klingelt", "ruft", "belegt", "wartet"}; }

// The phone book knows one number.
std::string names(std::string_view remote, std::string_view /*own*/) {
    return remote == "0301234567" ? kMueller : "";
}

struct Case {
    const char* name;
    std::optional<Call> call;  // in record 0 of controller 1; none: no record
    const char* status;
    int colour;
    int digit;
    const char* mqtt;
    std::string line;
};

TEST(ChannelProjections, EveryCallStateLooksTheSameEverywhere) {
    using S = CallState;
    const Case cases[] = {
        {"no record", std::nullopt, "frei", kColourNormal, 0, "free", "ISDN1 B1 frei"},
        {"free record keeps the last call's fields", Call{S::Free, 1, true, "4711", "0301234567", "", 1, 16, 5000},
         "frei", kColourNormal, 0, "free", "ISDN1 B1 frei"},
        {"a state byte that names no state", Call{static_cast<S>(3), 1, true, "4711", "0301234567", "", 1, 16, 0},
         "frei", kColourNormal, 0, "free", "ISDN1 B1 frei"},
        {"set up incoming: ringing", Call{S::SetUp, 0, true, "4711", "0301234567", "", 1, 16, 0}, "klingelt",
         kColourDarkGreen, 1, "ringing", std::string("ISDN1 B1 klingelt 4711 < 0301234567 (") + kMueller + ") Sprache"},
        {"set up outgoing: rings too", Call{S::SetUp, 0, false, "0301234567", "4711", "", 1, 2, 0}, "klingelt",
         kColourDarkGreen, 1, "ringing", std::string("ISDN1 B1 klingelt 4711 > 0301234567 (") + kMueller + ") Daten"},
        {"outgoing: dialling an unknown number", Call{S::Outgoing, 0, false, "0891234", "4711", "", 1, 1, 0}, "ruft",
         kColourDarkGreen, 1, "calling", "ISDN1 B1 ruft 4711 > 0891234 Sprache"},
        {"outgoing before any number", Call{S::Outgoing, 0, false, "", "", "", 0, 0, 0}, "ruft", kColourDarkGreen, 1,
         "calling", "ISDN1 B1 ruft ? > ? unbekannt"},
        {"incoming redirected: the own side carries it",
         Call{S::SetUp, 0, true, "4711", "0301234567", "0401111", 1, 17, 0}, "klingelt", kColourDarkGreen, 1,
         "ringing", std::string("ISDN1 B1 klingelt 4711<0401111 < 0301234567 (") + kMueller + ") Fax G2/3"},
        {"outgoing redirected: the remote side carries it",
         Call{S::Outgoing, 0, false, "0891234", "4711", "0301999", 1, 0, 0}, "ruft", kColourDarkGreen, 1, "calling",
         "ISDN1 B1 ruft 4711 > 0891234>0301999 unbekannt"},
        {"connected incoming, B-channel in use for 75 s",
         Call{S::Connected, 1, true, "4711", "0301234567", "", 1, 16, kNow - 75000}, "< belegt (01:15)", kColourRed,
         2, "connected", std::string("ISDN1 B1 < belegt (01:15) 4711 < 0301234567 (") + kMueller + ") Sprache"},
        {"connected outgoing without a connection tick", Call{S::Connected, 1, false, "0891234", "4711", "", 2, 1, 0},
         "> belegt (00:00)", kColourRed, 2, "connected", "ISDN1 B1 > belegt (00:00) 4711 > 0891234 Sprache"},
        {"connected incoming, waiting (bActive 0)", Call{S::Connected, 0, true, "4711", "0301234567", "", 1, 16, 1},
         "< wartet", kColourRed, 2, "waiting", std::string("ISDN1 B1 < wartet 4711 < 0301234567 (") + kMueller +
                                                   ") Sprache"},
        {"connected outgoing, waiting", Call{S::Connected, 0, false, "0891234", "4711", "", 0, 1, 1}, "> wartet",
         kColourRed, 2, "waiting", "ISDN1 B1 > wartet 4711 > 0891234 Sprache"},
    };
    const ChannelRowModel model{germanTexts(), true, names};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallTable table;
        if (c.call) putCall(table, 0, *c.call);
        const ChannelView view = model.channelOf(table, c.call ? 0 : kNoCall, false);
        const RowView row = model.rowOf(view, false, kNow);

        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.colour, c.colour);
        EXPECT_EQ(rowColour(view.state), c.colour);
        EXPECT_EQ(trayDigit(view.state), c.digit);
        EXPECT_STREQ(mqttStateName(view.state), c.mqtt);
        EXPECT_EQ(headlessRowLine(1, 1, row.status, view), c.line);

        // Agreement among them: a free row has no call in any of them; the tray shows what
        // the colour shows; the line begins with the list's status text.
        const bool free = std::string_view(c.mqtt) == "free";
        EXPECT_EQ(row.hasCall, !free);
        EXPECT_EQ(c.digit == 0, free);
        EXPECT_EQ(c.digit == 2, c.colour == kColourRed);
        EXPECT_EQ(c.line.rfind("ISDN1 B1 " + row.status, 0), 0u);
    }
}

// The refresh of a controller hands the same view to the rows, the tray and the terminal.
TEST(ChannelProjections, AControllerRefreshCarriesTheViewOfEachRow) {
    ChannelRowModel model{germanTexts(), true, names};
    CallTable table;
    putCall(table, 0, Call{CallState::Connected, 1, true, "4711", "0301234567", "", kChannelB2, 16, kNow - 3000});
    putCall(table, 1, Call{CallState::Outgoing, 0, false, "0891234", "4711", "", kChannelB1, 1, 0});
    const ControllerRefresh refresh = model.RefreshController(table, 1, false, kNow);
    ASSERT_EQ(refresh.rows.size(), 2u);
    const RowUpdate& b1 = refresh.rows[0];
    const RowUpdate& b2 = refresh.rows[1];
    EXPECT_EQ(b1.channel, model.channelOf(table, 1, false));
    EXPECT_EQ(b2.channel, model.channelOf(table, 0, false));
    EXPECT_EQ(b1.view, model.rowOf(b1.channel, false, kNow));
    EXPECT_EQ(headlessRowLine(1, 1, b1.view.status, b1.channel), "ISDN1 B1 ruft 4711 > 0891234 Sprache");
    EXPECT_EQ(headlessRowLine(1, 2, b2.view.status, b2.channel),
              std::string("ISDN1 B2 < belegt (00:03) 4711 < 0301234567 (") + kMueller + ") Sprache");
    EXPECT_EQ(model.TrayPicture(), "ICON12");
    EXPECT_EQ(model.trayState().rows[1].incoming, true);
}

// A row line uses the list's cells: the name only with the phone book, every cell cut to 51.
TEST(ChannelProjections, TheRowLineUsesTheListsCells) {
    CallTable table;
    const std::string n29(29, '1');
    putCall(table, 0, Call{CallState::SetUp, 0, true, "4711", "0301234567", n29, 1, 16, 0});
    putCall(table, 1, Call{CallState::SetUp, 0, true, n29, "0301234567", n29, 1, 16, 0});
    const ChannelRowModel withoutBook{germanTexts(), false, names};
    const ChannelView plain = withoutBook.channelOf(table, 0, false);
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(headlessRowLine(2, 2, "klingelt", plain), "ISDN2 B2 klingelt 4711<" + n29 + " < 0301234567 Sprache");
    const ChannelView longest = withoutBook.channelOf(table, 1, false);
    EXPECT_EQ(headlessRowLine(2, 2, "klingelt", longest),
              "ISDN2 B2 klingelt " + n29 + "<" + n29.substr(0, 21) + " < 0301234567 Sprache");
}

}  // namespace
}  // namespace linovex::testing
