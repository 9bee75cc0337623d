// The report's formats against output written out by hand from their rules: text aligned in
// columns, CSV per RFC 4180 (CR LF, a field quoted when it holds a comma, a quote or a line
// break, quotes doubled), JSON one array of objects with ISO 8601 times and null for unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_output.h"

namespace linovex::report {
namespace {

using history::HistoryCall;

const ReportLocale kEnglish{};  // what the formats' rules below are written in

std::vector<HistoryCall> twoCalls() {
    HistoryCall answered;
    answered.start = "2026-03-05T14:07:02";
    answered.utcOffsetMinutes = 60;
    answered.connect = "2026-03-05T14:07:09";
    answered.end = "2026-03-05T14:08:14";
    answered.ringSeconds = 7;
    answered.seconds = 65;
    answered.incoming = true;
    answered.controller = 1;
    answered.bChannel = 2;
    answered.own = "4711";
    answered.remote = "0301234567";
    answered.name = "Müller, \"Hans\"";
    answered.serviceCode = 1;
    answered.service = "Sprache";
    answered.causeValue = 16;
    answered.causeLocation = 0;
    answered.cause = "3490 aufgelegt";
    answered.clearedBy = "remote";
    answered.inLog = true;
    HistoryCall dialled;
    dialled.start = "2026-03-06T09:00:00";
    dialled.utcOffsetMinutes = -90;
    dialled.own = "4712";
    dialled.remote = "0800\n1";
    return {answered, dialled};
}

TEST(ReportOutput, CallsAsCsv) {
    const std::string expected =
        "start,connect,end,direction,controller,b_channel,own,remote,redirect,name,service_code,service,seconds,"
        "ring_seconds,cause_value,cause_location,cause,cleared_by,aoc_units,premium,in_log\r\n"
        "2026-03-05T14:07:02+01:00,2026-03-05T14:07:09+01:00,2026-03-05T14:08:14+01:00,in,1,2,4711,0301234567,,"
        "\"Müller, \"\"Hans\"\"\",1,Sprache,65,7,16,0,3490 aufgelegt,remote,,false,true\r\n"
        "2026-03-06T09:00:00-01:30,,,out,0,0,4712,\"0800\n1\",,,,,0,,,,,,,false,false\r\n";
    EXPECT_EQ(formatCalls(Format::Csv, twoCalls(), kEnglish), expected);
}

TEST(ReportOutput, CallsAsJson) {
    const std::string expected =
        "[\n"
        "  {\"start\": \"2026-03-05T14:07:02+01:00\", \"connect\": \"2026-03-05T14:07:09+01:00\", "
        "\"end\": \"2026-03-05T14:08:14+01:00\", \"direction\": \"in\", \"controller\": 1, \"b_channel\": 2, "
        "\"own\": \"4711\", \"remote\": \"0301234567\", \"redirect\": \"\", \"name\": \"Müller, \\\"Hans\\\"\", "
        "\"service_code\": 1, \"service\": \"Sprache\", \"seconds\": 65, \"ring_seconds\": 7, \"cause_value\": 16, "
        "\"cause_location\": 0, \"cause\": \"3490 aufgelegt\", \"cleared_by\": \"remote\", \"aoc_units\": null, "
        "\"premium\": false, \"in_log\": true},\n"
        "  {\"start\": \"2026-03-06T09:00:00-01:30\", \"connect\": null, \"end\": null, \"direction\": \"out\", "
        "\"controller\": 0, \"b_channel\": 0, \"own\": \"4712\", \"remote\": \"0800\\u000a1\", \"redirect\": \"\", "
        "\"name\": \"\", \"service_code\": null, \"service\": \"\", \"seconds\": 0, \"ring_seconds\": null, "
        "\"cause_value\": null, \"cause_location\": null, \"cause\": \"\", \"cleared_by\": \"\", \"aoc_units\": null, "
        "\"premium\": false, \"in_log\": false}\n"
        "]\n";
    EXPECT_EQ(formatCalls(Format::Json, twoCalls(), kEnglish), expected);
    EXPECT_EQ(formatCalls(Format::Json, {}, kEnglish), "[]\n");
}

TEST(ReportOutput, CallsAsAlignedText) {
    auto calls = twoCalls();
    calls[1].remote = "0800";
    const std::string expected =
        "Start                Dir  Own   Remote      Name            Duration  Cause\n"
        "2026-03-05 14:07:02  in   4711  0301234567  Müller, \"Hans\"   0:01:05  3490 aufgelegt\n"
        "2026-03-06 09:00:00  out  4712  0800                         0:00:00\n";
    EXPECT_EQ(formatCalls(Format::Text, calls, kEnglish), expected);
}

TEST(ReportOutput, JsonStringsAreValidWhateverTheBytes) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain", "abc", "\"abc\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", std::string("\t\x01\x7f", 3), "\"\\u0009\\u0001\\u007f\""},
        {"two-byte UTF-8", "\xc3\xbc", "\"\xc3\xbc\""},
        {"four-byte UTF-8", "\xf0\x9f\x93\x9e", "\"\xf0\x9f\x93\x9e\""},
        {"a lone Windows-1252 byte", "M\xfcller", "\"M\xef\xbf\xbdller\""},
        {"a cut sequence at the end", "a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.in), c.out);
    }
}

TEST(ReportOutput, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    EXPECT_EQ(csvField("0301"), "0301");
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\r\nlines"), "\"two\r\nlines\"");
}

std::vector<HistoryCall> weekOfCalls() {
    auto make = [](const char* start, bool incoming, const char* own, std::int64_t seconds) {
        HistoryCall c;
        c.start = start;
        c.incoming = incoming;
        c.own = own;
        c.seconds = seconds;
        if (seconds > 0) c.connect = c.start;
        return c;
    };
    return {
        make("2026-12-31T23:00:00", true, "4711", 0),    // missed; ISO week 2026-W53
        make("2027-01-01T08:00:00", true, "4712", 3725),  // Friday, still 2026-W53
        make("2027-01-01T09:30:00", false, "4711", 60),
        make("2027-01-04T10:00:00", false, "4711", 5),    // Monday of 2027-W01
    };
}

TEST(ReportOutput, SummariesInEachFormat) {
    const auto calls = weekOfCalls();
    EXPECT_EQ(formatSummary(Format::Text, SummaryKind::Day, summarize(SummaryKind::Day, calls), kEnglish),
              "Day         Calls  In  Out  Missed  Duration\n"
              "2026-12-31      1   1    0       1   0:00:00\n"
              "2027-01-01      2   1    1       0   1:03:05\n"
              "2027-01-04      1   0    1       0   0:00:05\n");
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Week, summarize(SummaryKind::Week, calls), kEnglish),
              "week,calls,incoming,outgoing,missed,seconds\r\n"
              "2026-W53,3,2,1,1,3785\r\n"
              "2027-W01,1,0,1,0,5\r\n");
    EXPECT_EQ(formatSummary(Format::Json, SummaryKind::Msn, summarize(SummaryKind::Msn, calls), kEnglish),
              "[\n"
              "  {\"msn\": \"4711\", \"calls\": 3, \"incoming\": 1, \"outgoing\": 2, \"missed\": 1, \"seconds\": 65},\n"
              "  {\"msn\": \"4712\", \"calls\": 1, \"incoming\": 1, \"outgoing\": 0, \"missed\": 0, \"seconds\": 3725}\n"
              "]\n");
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Hour, summarize(SummaryKind::Hour, calls), kEnglish),
              "hour,calls,incoming,outgoing,missed,seconds\r\n"
              "08,1,1,0,0,3725\r\n"
              "09,1,0,1,0,60\r\n"
              "10,1,0,1,0,5\r\n"
              "23,1,1,0,1,0\r\n");
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Month, summarize(SummaryKind::Month, calls), kEnglish),
              "month,calls,incoming,outgoing,missed,seconds\r\n"
              "2026-12,1,1,0,1,0\r\n"
              "2027-01,3,1,2,0,3790\r\n");
}

}  // namespace
}  // namespace linovex::report
