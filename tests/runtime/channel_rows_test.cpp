#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/channel_rows.h"
#include "dchannel/engine.h"
#include "language_store_fixture.h"
#include "phone_book_fixture.h"
#include "runtime_calls.h"

namespace linovex::testing {
namespace {

// A tick count small enough that calls connected more than 30 s ago were connected before
// the tick count wrapped.
constexpr std::uint32_t kNow = 30000;
constexpr int kRecord = 0;

// In the order free, ringing, dialling, busy, waiting.
StateTexts germanTexts() { return {"frei", "klingelt", "ruft", "belegt", "wartet"}; }

class ChannelRowsTest : public ::testing::Test {
protected:
    // Empties the table first, so a case sees no record from the one before. Without a call the
    // row is asked for with kNoCall, and the table is not looked at for a record.
    RowView fullRow(const std::optional<Call>& call) {
        table.reset();
        if (!call) return model.RefreshRow(table, kNoCall, false, kNow);
        putCall(table, kRecord, *call);
        return model.RefreshRow(table, kRecord, false, kNow);
    }

    CallTable table;
    ChannelRowModel model{germanTexts(), false, nullptr};
};

// ---- Row texts and colours ----

TEST_F(ChannelRowsTest, CallRecordGivesStatusColourAndTexts) {
    const std::string n29a(29, '1');
    const std::string n29b(29, '2');
    struct Case {
        const char* name;
        std::optional<Call> call;
        const char* status;
        int colour;
        std::string msn;
        std::string remote;
        const char* service;
    };
    const Case cases[] = {
        {"no call", std::nullopt, "frei", 0, "", "", ""},
        {"ringing incoming", ringingIn(1), "klingelt", 8, "5551", "0301234567", "Sprache"},
        {"outgoing in set-up also rings", Call{CallState::SetUp, 0, false, "0891234", "5552", "", 1, 2, 0}, "klingelt", 8,
         "5552", "0891234", "Daten"},
        {"dialling outgoing", dialling(2), "ruft", 8, "5552", "0891234", "Sprache"},
        {"busy incoming since 29 s", busy(true, 1, 1000), "< belegt (00:29)", 1, "5551", "0301234567", "Sprache"},
        {"busy 75 s, connected before the tick wrapped", busy(true, 1, kNow - 75000u), "< belegt (01:15)", 1, "5551",
         "0301234567", "Sprache"},
        {"busy just under a minute", busy(false, 2, kNow - 59999u), "> belegt (00:59)", 1, "0301234567", "5551",
         "Sprache"},
        {"busy 100 minutes: minutes not cut to two digits", busy(false, 2, kNow - 6000000u), "> belegt (100:00)", 1,
         "0301234567", "5551", "Sprache"},
        {"busy without connection time", busy(false, 2, 0), "> belegt (00:00)", 1, "0301234567", "5551", "Sprache"},
        {"waiting incoming", waiting(true, 1), "< wartet", 1, "5551", "0301234567", "Sprache"},
        {"waiting outgoing", waiting(false, 1), "> wartet", 1, "0301234567", "5551", "Sprache"},
        {"incoming redirected: own side", Call{CallState::SetUp, 0, true, "5551", "0301234567", "0401111", 1, 17, 0},
         "klingelt", 8, "5551<0401111", "0301234567", "Fax G2/3"},
        {"outgoing redirected: remote side", Call{CallState::Outgoing, 0, false, "0891234", "5552", "0301999", 1, 0, 0},
         "ruft", 8, "5552", "0891234>0301999", "unbekannt"},
        {"service without a name", Call{CallState::SetUp, 0, true, "5551", "0301234567", "", 1, 99, 0}, "klingelt", 8,
         "5551", "0301234567", "99"},
        {"longest redirected numbers cut to 51", Call{CallState::SetUp, 0, true, n29a, "0301", n29b, 1, 1, 0}, "klingelt",
         8, n29a + "<" + n29b.substr(0, 21), "0301", "Sprache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowView v = fullRow(c.call);
        EXPECT_FALSE(v.textOnly);
        EXPECT_EQ(v.hasCall, c.call.has_value());
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.colour, c.colour);
        EXPECT_EQ(v.msn, c.msn);
        EXPECT_EQ(v.remote, c.remote);
        EXPECT_EQ(v.name, "");
        EXPECT_EQ(v.service, c.service);
    }
}

TEST_F(ChannelRowsTest, TextOnlyRefreshCarriesOnlyTheStatus) {
    putCall(table, kRecord, busy(true, 1, kNow - 75000u));
    // The whole view is compared, so a number, colour or service filled in by a text-only refresh
    // would fail here. The later check adds 61 s to the 75 s: 136 s, shown as 02:16.
    RowView expected;
    expected.textOnly = true;
    expected.status = "< belegt (01:15)";
    EXPECT_EQ(model.RefreshRow(table, kRecord, true, kNow), expected);
    // The running duration advances with the tick count.
    EXPECT_EQ(model.RefreshRow(table, kRecord, true, kNow + 61000).status, "< belegt (02:16)");
}

// The cut applies to the finished status, direction sign included: "< " and 29 letters make 31,
// and the duration behind them is lost. It holds for full and for text-only refreshes.
TEST_F(ChannelRowsTest, StatusIsCutTo31Characters) {
    StateTexts texts = germanTexts();
    texts.busy = std::string(40, 'b');
    texts.ringing = std::string(32, 'r');
    ChannelRowModel longTexts{texts, false, nullptr};
    putCall(table, kRecord, busy(true, 1, 0));
    EXPECT_EQ(longTexts.RefreshRow(table, kRecord, false, kNow).status, "< " + std::string(29, 'b'));
    putCall(table, kRecord, ringingIn(1));
    EXPECT_EQ(longTexts.RefreshRow(table, kRecord, true, kNow).status, std::string(31, 'r'));
}

// Needs a state in which no language file is loaded, so it uses no language fixture.
TEST(StateTextsTest, BuiltInGermanWithoutLanguageFile) {
    const StateTexts t = fetchStateTexts();
    EXPECT_EQ(t.free, "frei");
    EXPECT_EQ(t.ringing, "klingelt");
    EXPECT_EQ(t.dialling, "ruft");
    EXPECT_EQ(t.busy, "belegt");
    EXPECT_EQ(t.waiting, "wartet");
}

using StateTextsLanguageTest = LanguageStoreTest;

TEST_F(StateTextsLanguageTest, FromTheLanguageFileCutTo100) {
    // Keys 5, 8 and 9 are the free, busy and waiting texts. The ringing text has no key in this
    // file, which shows that a gap falls back for that text alone. The limit of 100 belongs to the
    // fetched text; the status is cut to 31 later, by the model.
    useLanguageFile("[ZEL]\r\n5=free\r\n8=" + std::string(120, 'x') + "\r\n9=on hold\r\n");
    const StateTexts t = fetchStateTexts();
    EXPECT_EQ(t.free, "free");
    EXPECT_EQ(t.ringing, "klingelt");  // missing key: built-in text
    EXPECT_EQ(t.busy, std::string(100, 'x'));
    EXPECT_EQ(t.waiting, "on hold");
}

// ---- Name column ----

class NameColumnTest : public ChannelRowsTest {
protected:
    NameColumnTest() {
        model = ChannelRowModel(germanTexts(), true, [this](std::string_view remote, std::string_view msn) {
            lookups.emplace_back(remote, msn);
            return answer;
        });
    }

    std::vector<std::pair<std::string, std::string>> lookups;  // remote, msn
    std::string answer = "Anna";
};

TEST_F(NameColumnTest, LookedUpWithoutTheRedirectingNumbers) {
    struct Case {
        const char* name;
        Call call;
        std::string remote;
        std::string msn;
    };
    const Case cases[] = {
        {"incoming redirected: MSN cut before '<'",
         Call{CallState::SetUp, 0, true, "5551", "0301234567", "0401111", 1, 16, 0}, "0301234567", "5551"},
        {"outgoing redirected: remote cut before '>'",
         Call{CallState::Outgoing, 0, false, "0891234", "5552", "0301999", 1, 16, 0}, "0891234", "5552"},
        {"plain outgoing", dialling(1), "0891234", "5552"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lookups.clear();
        const RowView v = fullRow(c.call);
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(lookups[0].first, c.remote);
        EXPECT_EQ(lookups[0].second, c.msn);
        EXPECT_EQ(v.name, "Anna");
        EXPECT_EQ(v.service, "Sprache");
    }
}

// The two refreshes that must not ask come first, while lookups is still empty: a full one without
// a call, then a text-only one with a call.
TEST_F(NameColumnTest, NoLookupWithoutCallOrForTextOnlyAndLongNamesCut) {
    fullRow(std::nullopt);
    putCall(table, kRecord, ringingIn(1));
    model.RefreshRow(table, kRecord, true, kNow);
    EXPECT_TRUE(lookups.empty());

    // 60 letters are cut to 51, the same width as the number columns. An empty answer just leaves
    // the name empty.
    answer = std::string(60, 'N');
    EXPECT_EQ(fullRow(ringingIn(1)).name, std::string(51, 'N'));
    answer = "";
    EXPECT_EQ(fullRow(ringingIn(1)).name, "");
}

TEST_F(ChannelRowsTest, WithoutPhoneBookTheLookupIsNeverAsked) {
    int asked = 0;
    ChannelRowModel off{germanTexts(), false, [&asked](std::string_view, std::string_view) {
                            ++asked;
                            return std::string("Anna");
                        }};
    putCall(table, kRecord, ringingIn(1));
    EXPECT_EQ(off.RefreshRow(table, kRecord, false, kNow).name, "");
    EXPECT_EQ(asked, 0);
}

TEST_F(NameColumnTest, ColumnTextsInListOrder) {
    using Texts = std::vector<std::string>;
    const ChannelRowModel withoutBook{germanTexts(), false, nullptr};
    const RowView call = fullRow(Call{CallState::SetUp, 0, true, "5551", "0301234567", "0401111", 1, 17, 0});
    EXPECT_EQ(model.columnTexts(call), (Texts{"klingelt", "5551<0401111", "0301234567", "Anna", "Fax G2/3"}));
    EXPECT_EQ(withoutBook.columnTexts(call), (Texts{"klingelt", "5551<0401111", "0301234567", "Fax G2/3"}));
    const RowView none = fullRow(std::nullopt);
    EXPECT_EQ(model.columnTexts(none), (Texts{"frei", "", "", "", ""}));
    EXPECT_EQ(withoutBook.columnTexts(none), (Texts{"frei", "", "", ""}));
    putCall(table, kRecord, busy(true, 1, 1000));
    EXPECT_EQ(model.columnTexts(model.RefreshRow(table, kRecord, true, kNow)), (Texts{"< belegt (00:29)"}));
}

// A caller no one names shows its place in the Name cell, marked as a place; a name keeps the
// cell, and without the place lookup (the profile's switch off) the cell stays empty. The
// row's colour and the headless line's cells (listCells) are the same either way.
TEST_F(NameColumnTest, AnUnnamedCallersPlaceStandsInForTheName) {
    std::vector<std::string> asked;
    const PlaceLookup places = [&asked](std::string_view remote) {
        asked.emplace_back(remote);
        return std::string("M\xFCnchen");
    };
    const NameLookup names = [this](std::string_view, std::string_view) { return answer; };
    struct Case {
        const char* name;
        std::string phoneBookName;
        bool placesOn;
        std::string cell;
        bool isPlace;
        std::size_t asks;
    };
    const Case cases[] = {
        {"no name: the place", "", true, "M\xFCnchen", true, 1},
        {"a name: the name, the place not asked", "Anna", true, "Anna", false, 0},
        {"switched off", "", false, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = c.phoneBookName;
        model = ChannelRowModel(germanTexts(), true, names, c.placesOn ? places : PlaceLookup());
        putCall(table, kRecord, ringingIn(1));
        const ControllerRefresh refresh = model.RefreshController(table, 1, false, kNow);
        ASSERT_EQ(refresh.rows.size(), 2u);
        const RowView& v = refresh.rows[0].view;
        EXPECT_EQ(v.name, c.cell);
        EXPECT_EQ(v.nameIsPlace, c.isPlace);
        EXPECT_EQ(v.colour, kColourDarkGreen);
        EXPECT_EQ(model.columnTexts(v), (std::vector<std::string>{"klingelt", "5551", "0301234567", c.cell, "Sprache"}));
        EXPECT_EQ(listCells(refresh.rows[0].channel).name, c.phoneBookName) << "the headless line names no place";
        EXPECT_EQ(asked, std::vector<std::string>(c.asks, "0301234567"));
        EXPECT_FALSE(refresh.rows[1].view.nameIsPlace) << "a free row";
    }

    // Never for a text-only refresh nor without the phone book's column; a long place is cut.
    asked.clear();
    answer = "";
    model = ChannelRowModel(germanTexts(), true, names, places);
    EXPECT_FALSE(model.RefreshRow(table, kRecord, true, kNow).nameIsPlace);
    const ChannelRowModel withoutBook{germanTexts(), false, names, places};
    EXPECT_EQ(withoutBook.RefreshRow(table, kRecord, false, kNow).name, "");
    EXPECT_TRUE(asked.empty());
    model = ChannelRowModel(germanTexts(), true, names, [](std::string_view) { return std::string(60, 'P'); });
    EXPECT_EQ(model.RefreshRow(table, kRecord, false, kNow).name, std::string(51, 'P'));
}

// The engine's lookup over a phone book file, which is read again under the lookup's feet.
using PhoneBookLookupTest = PhoneBookTest;

TEST_F(PhoneBookLookupTest, NamesFromTelbookFollowTheCurrentList) {
    ManualClock clock;
    DChannelEngine engine{clock};
    engine.PhoneBookActive = 1;
    engine.PhoneBookFolder = folder();
    ChannelRowModel rows{germanTexts(), true, phoneBookNames(engine)};
    CallTable table;
    putCall(table, 0, Call{CallState::SetUp, 0, true, "5551", "0401234567", "", 1, 16, 0});
    putCall(table, 1, Call{CallState::Outgoing, 0, false, "0301234567", "5551", "0301999", 2, 16, 0});
    putCall(table, 2, Call{CallState::Outgoing, 0, false, "0891", "5551", "", 2, 16, 0});
    EXPECT_EQ(rows.RefreshRow(table, 0, false, kNow).name, "");  // no book read yet

    writeBook({{"Zentrale", "0301234", 0xFF, ""}, {"Anna", "0401234567", 0xFF, ""}});
    read();
    engine.PhoneBook = list;
    EXPECT_EQ(rows.RefreshRow(table, 0, false, kNow).name, "Anna");      // exact
    EXPECT_EQ(rows.RefreshRow(table, 1, false, kNow).name, "Zentrale");  // extension of a main number
    EXPECT_EQ(rows.RefreshRow(table, 2, false, kNow).name, "");          // unknown
    engine.PhoneBookActive = 0;
    EXPECT_EQ(rows.RefreshRow(table, 0, false, kNow).name, "") << "the engine's phone book is off";
}

// ---- Controllers, tray digits and pictures ----

TEST_F(ChannelRowsTest, ControllerRowsAndTheTrayOfControllerOne) {
    // The fourth record of controller 2, on its second channel. Rows count on across controllers,
    // two for each: controller 1 has rows 0 and 1, controller 2 has 2 and 3. The channel picks the
    // row, not the position of the record.
    putCall(table, firstCallIndex(2) + 3, ringingIn(kChannelB2));
    ControllerRefresh second = model.RefreshController(table, 2, false, kNow);
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_EQ(second.rows[0].row, 2);
    EXPECT_EQ(second.rows[0].view.status, "frei");
    EXPECT_EQ(second.rows[1].row, 3);
    EXPECT_EQ(second.rows[1].view.status, "klingelt");
    EXPECT_EQ(second.connectedRows, 0);
    // Other controllers change neither the tray picture nor the popup.
    EXPECT_FALSE(second.trayUpdated);
    EXPECT_FALSE(model.ChannelsChanged());
    EXPECT_EQ(model.TrayPicture(), "ICON00");

    // A connected call without channel fills row 1, the ringing one row 2.
    putCall(table, 4, busy(true, kNoChannel, 1000));
    putCall(table, 7, ringingIn(kNoChannel));
    // Text only: the connected call is counted all the same, but digits, picture and changed flag
    // stay untouched.
    ControllerRefresh first = model.RefreshController(table, 1, true, kNow);
    EXPECT_EQ(first.rows[0].view.status, "< belegt (00:29)");
    EXPECT_EQ(first.connectedRows, 1);
    EXPECT_FALSE(first.trayUpdated);  // text only: the tray stays
    EXPECT_FALSE(model.ChannelsChanged());

    // The same table with a full refresh, so the tray update comes from the kind of refresh alone.
    // Busy on the first row gives 2 and ringing on the second gives 1, hence ICON21.
    first = model.RefreshController(table, 1, false, kNow);
    ASSERT_EQ(first.rows.size(), 2u);
    EXPECT_EQ(first.rows[0].row, 0);
    EXPECT_EQ(first.rows[0].view.colour, kColourRed);
    EXPECT_EQ(first.rows[1].row, 1);
    EXPECT_EQ(first.rows[1].view.status, "klingelt");
    EXPECT_TRUE(first.trayUpdated);
    EXPECT_TRUE(model.ChannelsChanged());
    EXPECT_EQ(model.TrayDigit1(), 2);
    EXPECT_EQ(model.TrayDigit2(), 1);
    EXPECT_EQ(model.TrayPicture(), "ICON21");

    // Controllers are numbered from 1, so 0 is as much out of range as 9 or -1; such a number
    // gives no rows.
    for (const int outside : {0, 9, -1}) EXPECT_TRUE(model.RefreshController(table, outside, false, kNow).rows.empty());
}

// A free row gives digit 0, a ringing or dialling one 1, a busy or waiting one 2, and the picture
// name is ICON with the digits of both rows. The flag beside each digit is true for an incoming
// call, so ringing and dialling share a picture but differ in the tray state.
TEST_F(ChannelRowsTest, TrayDigitsPickThePicture) {
    struct Case {
        const char* name;
        std::optional<Call> row1;
        std::optional<Call> row2;
        const char* picture;
        TrayState tray;
    };
    // A record that exists but holds no call must count like kNoCall.
    const Call freeRecord{};
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, "ICON00", {}},
        {"free record counts as free", freeRecord, std::nullopt, "ICON00", {}},
        {"ringing on row 1", ringingIn(1), std::nullopt, "ICON10", {{{{1, true}, {0, false}}}}},
        {"dialling on row 2", std::nullopt, dialling(2), "ICON01", {{{{0, false}, {1, false}}}}},
        {"both dialling", dialling(1), dialling(2), "ICON11", {{{{1, false}, {1, false}}}}},
        {"busy on row 1", busy(true, 1, 1), std::nullopt, "ICON20", {{{{2, true}, {0, false}}}}},
        {"waiting on row 2", std::nullopt, waiting(false, 2), "ICON02", {{{{0, false}, {2, false}}}}},
        {"ringing and busy", ringingIn(1), busy(false, 2, 1), "ICON12", {{{{1, true}, {2, false}}}}},
        {"busy and dialling", busy(true, 1, 1), dialling(2), "ICON21", {{{{2, true}, {1, false}}}}},
        {"busy and waiting", busy(false, 1, 1), waiting(true, 2), "ICON22", {{{{2, false}, {2, true}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.reset();
        if (c.row1) putCall(table, 0, *c.row1);
        if (c.row2) putCall(table, 1, *c.row2);
        // Cleared in each round so that the flag checked below was raised by this update. It is
        // raised even in the first case, where the picture stays ICON00: it marks an update, not a
        // difference.
        model.clearChannelsChanged();
        // This takes the controller index, counted from 0, while RefreshController takes the
        // number, counted from 1.
        model.UpdateTrayState(table, 0, c.row1 ? 0 : kNoCall, c.row2 ? 1 : kNoCall);
        EXPECT_EQ(model.TrayPicture(), c.picture);
        EXPECT_EQ(model.trayState(), c.tray);
        EXPECT_TRUE(model.ChannelsChanged());
    }
    // Only controller index 0 has a tray picture.
    model.clearChannelsChanged();
    // ICON22 is left over from the last case, so an unchanged picture here shows that the call did
    // nothing.
    model.UpdateTrayState(table, 1, kNoCall, kNoCall);
    EXPECT_EQ(model.TrayPicture(), "ICON22");
    EXPECT_FALSE(model.ChannelsChanged());
}

// Exactly 63 characters pass whole, and 64 or more lose the rest. The title is used only when the
// status text is empty, and the same limit holds for it.
TEST(TrayTooltipTest, StatusTextOrWindowTitleCutTo63) {
    EXPECT_EQ(TrayTooltip("", "Linovex V1.35"), "Linovex V1.35");
    EXPECT_EQ(TrayTooltip("0301234567 -> 5551", "Linovex V1.35"), "0301234567 -> 5551");
    EXPECT_EQ(TrayTooltip(std::string(63, 's'), "Linovex V1.35"), std::string(63, 's'));
    EXPECT_EQ(TrayTooltip(std::string(70, 's'), "Linovex V1.35"), std::string(63, 's'));
    EXPECT_EQ(TrayTooltip("", std::string(64, 't')), std::string(63, 't'));
}

}  // namespace
}  // namespace linovex::testing
