// The call log's lines read back, field by field, as the monitor writes them
// ("dd.mm.yyyy,hh:mm:ss,MM:SS,service,<|>,[controller-]own[<redirect],remote[>redirect][,name]"),
// and lines that are not quite that refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/call_log_line.h"

namespace linovex::history {
namespace {

TEST(CallLogLine, FieldsOfWrittenLines) {
    struct Case {
        const char* name;
        std::string line;
        std::string start;
        std::int64_t seconds;
        std::int64_t service;
        bool incoming;
        int controller;
        std::string own, remote, redirect, name_;
    };
    const std::vector<Case> cases = {
        {"answered incoming", "05.03.2026,14:07:09,01:05,1,<,4711,0301234567", "2026-03-05T14:07:09", 65, 1, true,
         0, "4711", "0301234567", "", ""},
        {"unanswered outgoing with a name", "31.12.2025,23:59:59,00:00,16,>,4711,0800111,Hotline, 1st level",
         "2025-12-31T23:59:59", 0, 16, false, 0, "4711", "0800111", "", "Hotline, 1st level"},
        {"second controller", "01.01.2026,00:00:00,00:01,2,<,2-555,?", "2026-01-01T00:00:00", 1, 2, true, 2, "555",
         "?", "", ""},
        {"redirected incoming", "01.01.2026,08:00:00,00:00,1,<,4711<999,0301", "2026-01-01T08:00:00", 0, 1, true, 0,
         "4711", "0301", "999", ""},
        {"redirected outgoing", "01.01.2026,08:00:00,00:00,1,>,4711,0301>777", "2026-01-01T08:00:00", 0, 1, false, 0,
         "4711", "0301", "777", ""},
        {"over 99 minutes", "01.01.2026,08:00:00,125:07,1,>,4711,0301", "2026-01-01T08:00:00", 7507, 1, false, 0,
         "4711", "0301", "", ""},
        {"empty numbers", "01.01.2026,08:00:00,00:00,0,<,,", "2026-01-01T08:00:00", 0, 0, true, 0, "", "", "", ""},
        {"Windows-1252 name", "01.01.2026,08:00:00,00:00,1,<,1,2,M\xfcller", "2026-01-01T08:00:00", 0, 1, true, 0,
         "1", "2", "", "M\xc3\xbcller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto call = parseCallLogLine(c.line);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->start, c.start);
        EXPECT_EQ(call->seconds, c.seconds);
        EXPECT_EQ(call->serviceCode, c.service);
        EXPECT_EQ(call->incoming, c.incoming);
        EXPECT_EQ(call->controller, c.controller);
        EXPECT_EQ(call->own, c.own);
        EXPECT_EQ(call->remote, c.remote);
        EXPECT_EQ(call->redirect, c.redirect);
        EXPECT_EQ(call->name, c.name_);
        EXPECT_EQ(call->connect.has_value(), c.seconds > 0);
        EXPECT_TRUE(call->inLog);
        ASSERT_TRUE(call->logLine);
    }
}

TEST(CallLogLine, LinesThatAreNotCallLogLinesAreRefused) {
    const std::vector<std::string> lines = {
        "",
        "Linovex call log",
        "05.03.2026,14:07:09,01:05,1,<,4711",         // no remote field
        "5.03.2026,14:07:09,01:05,1,<,4711,030",      // one-digit day
        "31.02.2026,14:07:09,01:05,1,<,4711,030",     // no such date
        "05.03.2026,24:00:00,01:05,1,<,4711,030",     // no such hour
        "05.03.2026,14:07:09,1:05,1,<,4711,030",      // one-digit minutes
        "05.03.2026,14:07:09,01:60,1,<,4711,030",     // 60 seconds
        "05.03.2026,14:07:09,01:05,256,<,4711,030",   // no such service
        "05.03.2026,14:07:09,01:05,x,<,4711,030",     // service not a number
        "05.03.2026,14:07:09,01:05,1,=,4711,030",     // no direction
        "05.03.2026 14:07:09,01:05,1,<,4711,030,x",   // a blank for a comma
        "05.03.2026,14:07:09,-1:05,1,<,4711,030",     // a sign
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parseCallLogLine(line));
    }
}

TEST(CallLogLine, TheKeyOfAWrittenLineIsTheImportedLine) {
    const std::string written = "05.03.2026,14:07:09,01:05,1,<,4711,0301,M\xfcller\r\n";
    const auto call = parseCallLogLine(written.substr(0, written.size() - 2));
    ASSERT_TRUE(call);
    EXPECT_EQ(logLineKey(written), *call->logLine);
}

}  // namespace
}  // namespace linovex::history
