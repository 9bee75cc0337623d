// A channel row as the web view shows it: the window's cells (redirecting numbers and all), the
// state's word, the running duration of a connected call, texts in UTF-8.
#include <gtest/gtest.h>

#include "app/runtime/web_output.h"

namespace linovex {
namespace {

TEST(WebRow, EveryStateAsThePageShowsIt) {
    struct Case {
        const char* name;
        ChannelView view;
        std::uint32_t tick;
        web::ChannelRow expected;
    };
    ChannelView ringing;
    ringing.state = ChannelState::Ringing;
    ringing.incoming = true;
    ringing.own = "4711";
    ringing.remote = "0301234567";
    ringing.redirecting = "5550";
    ringing.place = "Berlin";
    ringing.service = "Sprache";
    ChannelView connected = ringing;
    connected.state = ChannelState::Connected;
    connected.name = "M\xFCller";  // Windows-1252, as the phone book gives it
    connected.connectTick = 1000;
    ChannelView dialling;
    dialling.state = ChannelState::Dialling;
    dialling.own = "4711";
    dialling.remote = "0891234";
    dialling.redirecting = "0401111";
    dialling.service = "Fax G3";
    ChannelView waiting = connected;
    waiting.state = ChannelState::Waiting;
    const Case cases[] = {
        {"free", ChannelView{}, 0, {1, 2, "free", "", "", "", "", "", "", 0}},
        {"ringing, redirected, unnamed: its place", ringing, 5000,
         {1, 2, "ringing", "in", "4711<5550", "0301234567", "", "Berlin", "Sprache", 0}},
        {"connected for 63 s, named: no place", connected, 64999,
         {1, 2, "connected", "in", "4711<5550", "0301234567", "M\xC3\xBCller", "", "Sprache", 63}},
        {"dialling out, redirected to another number", dialling, 0,
         {1, 2, "dialling", "out", "4711", "0891234>0401111", "", "", "Fax G3", 0}},
        {"waiting: no running duration", waiting, 64999,
         {1, 2, "waiting", "in", "4711<5550", "0301234567", "M\xC3\xBCller", "", "Sprache", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const web::ChannelRow row = webRow(1, 2, c.view, c.tick);
        EXPECT_EQ(row, c.expected) << web::rowJson(row);
    }
}

}  // namespace
}  // namespace linovex
