// The report's periods counted from a given day, and arguments it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_options.h"

namespace linovex::report {
namespace {

// Runs argument lists through parseArguments and checks either the filled ReportOptions or the
// refusal. Today is passed in as a fixed date, so no result depends on the clock. Periods come
// back as two midnights: from opens the first day and to is the midnight after the last one.
TEST(ReportOptions, PeriodsFromToday) {
    struct Case {
        std::vector<std::string> args;
        std::string from, to;
    };
    // 2026-03-05 is a Thursday.
    const std::vector<Case> cases = {
        {{"today"}, "2026-03-05T00:00:00", "2026-03-06T00:00:00"},
        {{"yesterday"}, "2026-03-04T00:00:00", "2026-03-05T00:00:00"},
        {{"week"}, "2026-03-02T00:00:00", "2026-03-09T00:00:00"},
        {{"month"}, "2026-03-01T00:00:00", "2026-04-01T00:00:00"},
        {{"year"}, "2026-01-01T00:00:00", "2027-01-01T00:00:00"},
        {{"2024-02-29"}, "2024-02-29T00:00:00", "2024-03-01T00:00:00"},
        {{"--from", "2026-01-30", "--to", "2026-02-01"}, "2026-01-30T00:00:00", "2026-02-02T00:00:00"},
    };
    // The week runs from Monday, so Thursday 5 March gives 2 to 9 March. The day given with --to
    // is included: 2026-02-01 ends at midnight of 2 February.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ReportOptions o;
        std::string error;
        ASSERT_TRUE(parseArguments(c.args, "2026-03-05", o, error)) << error;
        EXPECT_EQ(o.filter.from, c.from);
        EXPECT_EQ(o.filter.to, c.to);
    }
    // The month after December has to carry into the next year.
    ReportOptions december;
    std::string error;
    ASSERT_TRUE(parseArguments({"month"}, "2026-12-31", december, error));
    EXPECT_EQ(december.filter.to, "2027-01-01T00:00:00");
}

TEST(ReportOptions, SelectionsViewsAndFormats) {
    ReportOptions o;
    std::string error;
    ASSERT_TRUE(parseArguments({"--msn", "4711", "--number", "030*", "--in", "--missed", "--unknown", "--summary",
                                "cause", "--format", "json", "--db", "h.sqlite"},
                               "2026-03-05", o, error))
        << error;
    // Number patterns are stored as written, with the star left in place.
    EXPECT_EQ(o.filter.msn, "4711");
    EXPECT_EQ(o.filter.number, "030*");
    EXPECT_TRUE(o.filter.incomingOnly && o.filter.missedOnly && o.filter.unknownOnly);
    EXPECT_EQ(o.action, Action::Summary);
    EXPECT_EQ(o.summary, SummaryKind::Cause);
    EXPECT_EQ(o.format, Format::Json);
    EXPECT_EQ(o.db, "h.sqlite");
}

TEST(ReportOptions, WrongArgumentsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--format", "pdf"},   {"--format"},          {"--summary", "minute"}, {"--from", "2026-02-30"},
        {"--to", "05.03.2026"}, {"lastweek"},         {"today", "week"},       {"--in", "--out"},
        {"--bogus"},           {"--import"},
    };
    // The lists cover unknown words and values, missing values, an impossible day, a wrong date
    // form, two periods at once and opposite directions. Each refusal must also leave a message.
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        ReportOptions o;
        std::string error;
        EXPECT_FALSE(parseArguments(args, "2026-03-05", o, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace linovex::report
