// The report's formats against output written out by hand from their rules: text aligned in
// columns, CSV per RFC 4180 (CR LF, a field quoted when it holds a comma, a quote or a line
// break, quotes doubled), JSON one array of objects with ISO 8601 times and null for unknown.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "report/report_html.h"
#include "report/report_output.h"

namespace linovex::report {
namespace {

using history::HistoryCall;

// Builds small lists of calls by hand, sends them through formatCalls, formatSummary, svgDayChart
// and the string helpers, and compares the results with literal text. twoCalls pairs a call that
// has nearly every field set with one that has few, so columns appear both filled and empty;
// weekOfCalls puts four calls around a turn of the year for the summaries and the chart. Html and
// svg are searched for fragments instead of being compared whole. The locale is an argument of the
// formatters, so their output here does not hang on the environment of the test run.
const ReportLocale kEnglish{};  // what the formats' rules below are written in

// Searches again one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". An empty needle would match at each position and give the length plus one.
std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The times and durations of the answered call agree: 14:07:02 plus 7 seconds of ringing is
// 14:07:09, and 65 seconds later it is 14:08:14. Tests that change a field work on their own copy.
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
    // Holds a comma, quotes and a two-byte letter, so this one name exercises CSV quoting, JSON
    // and html escaping, and the column width of the text table.
    answered.name = "Müller, \"Hans\"";
    answered.serviceCode = 1;
    answered.service = "Sprache";
    answered.causeValue = 16;
    answered.causeLocation = 0;
    answered.cause = "3490 aufgelegt";
    answered.clearedBy = "remote";
    answered.inLog = true;
    answered.remoteE164 = "+49301234567";
    answered.place = "Berlin";
    answered.numberType = "fixed_line";
    HistoryCall dialled;
    dialled.start = "2026-03-06T09:00:00";
    // Negative and not a whole hour: it must come out as -01:30, with the sign applied to hours
    // and minutes together.
    dialled.utcOffsetMinutes = -90;
    dialled.own = "4712";
    // The line break forces quotes in CSV and an escape in JSON.
    dialled.remote = "0800\n1";
    return {answered, dialled};
}

TEST(ReportOutput, CallsAsCsv) {
    // Unknown and zero must stay apart: cause_location is 0 for the first call and empty for the
    // second. Rows end in CR LF, while the line feed inside the quoted number stays as it is.
    const std::string expected =
        "start,connect,end,direction,controller,b_channel,own,remote,redirect,name,service_code,service,seconds,"
        "ring_seconds,cause_value,cause_location,cause,cleared_by,aoc_units,premium,in_log,monitor,"
        "remote_e164,place,number_type\r\n"
        "2026-03-05T14:07:02+01:00,2026-03-05T14:07:09+01:00,2026-03-05T14:08:14+01:00,in,1,2,4711,0301234567,,"
        "\"Müller, \"\"Hans\"\"\",1,Sprache,65,7,16,0,3490 aufgelegt,remote,,false,true,,+49301234567,Berlin,fixed_line\r\n"
        "2026-03-06T09:00:00-01:30,,,out,0,0,4712,\"0800\n1\",,,,,0,,,,,,,false,false,,,,\r\n";
    EXPECT_EQ(formatCalls(Format::Csv, twoCalls(), kEnglish), expected);
}

TEST(ReportOutput, CallsAsJson) {
    // Missing values come in two forms that readers of the JSON can tell apart: name, cause and
    // monitor are empty strings, while times, codes, place and remote_e164 are null. Controller
    // and b_channel stay 0.
    const std::string expected =
        "[\n"
        "  {\"start\": \"2026-03-05T14:07:02+01:00\", \"connect\": \"2026-03-05T14:07:09+01:00\", "
        "\"end\": \"2026-03-05T14:08:14+01:00\", \"direction\": \"in\", \"controller\": 1, \"b_channel\": 2, "
        "\"own\": \"4711\", \"remote\": \"0301234567\", \"redirect\": \"\", \"name\": \"Müller, \\\"Hans\\\"\", "
        "\"service_code\": 1, \"service\": \"Sprache\", \"seconds\": 65, \"ring_seconds\": 7, \"cause_value\": 16, "
        "\"cause_location\": 0, \"cause\": \"3490 aufgelegt\", \"cleared_by\": \"remote\", \"aoc_units\": null, "
        "\"premium\": false, \"in_log\": true, \"monitor\": \"\", \"remote_e164\": \"+49301234567\", "
        "\"place\": \"Berlin\", \"number_type\": \"fixed_line\"},\n"
        "  {\"start\": \"2026-03-06T09:00:00-01:30\", \"connect\": null, \"end\": null, \"direction\": \"out\", "
        "\"controller\": 0, \"b_channel\": 0, \"own\": \"4712\", \"remote\": \"0800\\u000a1\", \"redirect\": \"\", "
        "\"name\": \"\", \"service_code\": null, \"service\": \"\", \"seconds\": 0, \"ring_seconds\": null, "
        "\"cause_value\": null, \"cause_location\": null, \"cause\": \"\", \"cleared_by\": \"\", \"aoc_units\": null, "
        "\"premium\": false, \"in_log\": false, \"monitor\": \"\", \"remote_e164\": null, \"place\": null, "
        "\"number_type\": null}\n"
        "]\n";
    EXPECT_EQ(formatCalls(Format::Json, twoCalls(), kEnglish), expected);
    // Without calls the brackets close on the same line, and the result is still a valid array.
    EXPECT_EQ(formatCalls(Format::Json, {}, kEnglish), "[]\n");
}

TEST(ReportOutput, CallsAsAlignedText) {
    auto calls = twoCalls();
    // A number without a line break keeps the expected table at one line per call.
    calls[1].remote = "0800";
    // Widths count characters, not bytes: the name has 14 characters but 15 bytes in UTF-8, and
    // the next column starts after 14 plus two blanks. Durations are aligned to the right, and a
    // row whose last column is empty ends without trailing blanks.
    const std::string expected =
        "Start                Dir  Own   Remote      Name            Duration  Cause\n"
        "2026-03-05 14:07:02  in   4711  0301234567  Müller, \"Hans\"   0:01:05  3490 aufgelegt\n"
        "2026-03-06 09:00:00  out  4712  0800                         0:00:00\n";
    EXPECT_EQ(formatCalls(Format::Text, calls, kEnglish), expected);
}

// Without a name the Name column of text and html shows the place, in brackets; a name wins.
TEST(ReportOutput, ACallWithoutANameShowsItsPlace) {
    auto calls = twoCalls();
    calls[1].remote = "0401234";
    calls[1].place = "Hamburg";
    const std::string expected =
        "Start                Dir  Own   Remote      Name            Duration  Cause\n"
        "2026-03-05 14:07:02  in   4711  0301234567  Müller, \"Hans\"   0:01:05  3490 aufgelegt\n"
        "2026-03-06 09:00:00  out  4712  0401234     (Hamburg)        0:00:00\n";
    EXPECT_EQ(formatCalls(Format::Text, calls, kEnglish), expected);
    // The place can carry markup too, so it must be escaped inside the brackets that the formatter
    // adds.
    calls[1].place = "<i>Hamburg</i>";
    const std::string page = formatCalls(Format::Html, calls, kEnglish);
    EXPECT_NE(page.find("<td>0401234</td><td>(&lt;i&gt;Hamburg&lt;/i&gt;)</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>Müller, &quot;Hans&quot;</td>"), std::string::npos) << page;
    // The first call has both a name and the place Berlin. Its name takes the column, and the
    // place must not turn up anywhere else on the page.
    EXPECT_EQ(page.find("Berlin"), std::string::npos) << page;
}

// The calls of a site's server: a Monitor column once they come from more than one monitor.
TEST(ReportOutput, CallsOfSeveralMonitorsNameTheirMonitor) {
    auto calls = twoCalls();
    calls[1].remote = "0800";
    calls[0].monitor = "house-a";
    calls[1].monitor = "house-a";
    // One shared monitor is not enough for the column, even though both calls name it.
    EXPECT_EQ(formatCalls(Format::Text, calls, kEnglish).find("house-a"), std::string::npos);
    calls[1].monitor = "lab:/var/lib/linovex";
    // Cause is no longer the last column, so it is now padded, also in the row where it is empty.
    const std::string expected =
        "Start                Dir  Own   Remote      Name            Duration  Cause           Monitor\n"
        "2026-03-05 14:07:02  in   4711  0301234567  Müller, \"Hans\"   0:01:05  3490 aufgelegt  house-a\n"
        "2026-03-06 09:00:00  out  4712  0800                         0:00:00                  lab:/var/lib/linovex\n";
    EXPECT_EQ(formatCalls(Format::Text, calls, kEnglish), expected);
    // The page too, the name as text.
    calls[1].monitor = "<b>lab</b>";
    const std::string page = formatCalls(Format::Html, calls, kEnglish);
    EXPECT_NE(page.find("<th>Cause</th><th>Monitor</th></tr>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>3490 aufgelegt</td><td>house-a</td></tr>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td></td><td>&lt;b&gt;lab&lt;/b&gt;</td></tr>"), std::string::npos) << page;
    // With one monitor again, the word must be gone from the whole page, not just from the table's
    // heading.
    calls[1].monitor = "house-a";
    EXPECT_EQ(formatCalls(Format::Html, calls, kEnglish).find("Monitor"), std::string::npos);
}

TEST(ReportOutput, JsonStringsAreValidWhateverTheBytes) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Each byte that is not valid UTF-8 becomes its own U+FFFD: the cut sequence e2 82 gives two
    // of them, not one. Valid sequences pass through unescaped. When adding cases, mind that a C++
    // hex escape swallows every hex digit after it; the l following \xfc ends that one, but a
    // letter from a to f would not.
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
    // An empty field stays empty and gets no pair of quotes.
    EXPECT_EQ(csvField(""), "");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // The break inside the quotes is kept byte for byte.
    EXPECT_EQ(csvField("two\r\nlines"), "\"two\r\nlines\"");
}

// The dates straddle New Year so that day, week and month group the same calls differently. An ISO
// week belongs to the year of its Thursday, here 31 December 2026, which is why Friday 1 January
// still counts to 2026-W53.
std::vector<HistoryCall> weekOfCalls() {
    auto make = [](const char* start, bool incoming, const char* own, std::int64_t seconds) {
        HistoryCall c;
        c.start = start;
        c.incoming = incoming;
        c.own = own;
        c.seconds = seconds;
        // With 0 seconds connect stays empty, and the incoming call left that way is the one the
        // summaries count as missed.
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
    // Days without calls get no row here, so 2 and 3 January are absent. The two calls of 1
    // January add up to 3725 + 60 = 3785 seconds, shown as 1:03:05.
    EXPECT_EQ(formatSummary(Format::Text, SummaryKind::Day, summarize(SummaryKind::Day, calls), kEnglish),
              "Day         Calls  In  Out  Missed  Duration\n"
              "2026-12-31      1   1    0       1   0:00:00\n"
              "2027-01-01      2   1    1       0   1:03:05\n"
              "2027-01-04      1   0    1       0   0:00:05\n");
    // The first row joins calls from both calendar years: three calls with 0 + 3725 + 60 seconds.
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Week, summarize(SummaryKind::Week, calls), kEnglish),
              "week,calls,incoming,outgoing,missed,seconds\r\n"
              "2026-W53,3,2,1,1,3785\r\n"
              "2027-W01,1,0,1,0,5\r\n");
    // Grouped by the own number: 4711 has three calls with 0 + 60 + 5 = 65 seconds.
    EXPECT_EQ(formatSummary(Format::Json, SummaryKind::Msn, summarize(SummaryKind::Msn, calls), kEnglish),
              "[\n"
              "  {\"msn\": \"4711\", \"calls\": 3, \"incoming\": 1, \"outgoing\": 2, \"missed\": 1, \"seconds\": 65},\n"
              "  {\"msn\": \"4712\", \"calls\": 1, \"incoming\": 1, \"outgoing\": 0, \"missed\": 0, \"seconds\": 3725}\n"
              "]\n");
    // Hours are taken together across all days and sorted by hour, so 23 comes last although its
    // call was the earliest.
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Hour, summarize(SummaryKind::Hour, calls), kEnglish),
              "hour,calls,incoming,outgoing,missed,seconds\r\n"
              "08,1,1,0,0,3725\r\n"
              "09,1,0,1,0,60\r\n"
              "10,1,0,1,0,5\r\n"
              "23,1,1,0,1,0\r\n");
    // January holds the other three calls: 3725 + 60 + 5 = 3790 seconds.
    EXPECT_EQ(formatSummary(Format::Csv, SummaryKind::Month, summarize(SummaryKind::Month, calls), kEnglish),
              "month,calls,incoming,outgoing,missed,seconds\r\n"
              "2026-12,1,1,0,1,0\r\n"
              "2027-01,3,1,2,0,3790\r\n");
}


TEST(ReportLocale, GermanOrEnglishByTheEnvironment) {
    struct Case {
        const char *lcAll, *lcTime, *lcMessages, *lang;
        bool germanDates, germanTexts;
    };
    // LC_ALL outranks the rest, as the Austrian row shows against three American settings. Below
    // it, LC_TIME decides dates and LC_MESSAGES decides words, each falling back to LANG, so the
    // two flags can differ. The language alone counts: the country and a missing charset change
    // nothing.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", true, true},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", false, false},
        {nullptr, nullptr, nullptr, nullptr, false, false},  // C: English
        {"de_AT.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8", true, true},
        {"", "de_CH.UTF-8", nullptr, "en_US.UTF-8", true, false},  // dates by LC_TIME, words by LANG
        {nullptr, nullptr, "de_DE", "C", false, true},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so an unset variable is shown as a
        // dash.
        SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + " " + (c.lcTime ? c.lcTime : "-"));
        const ReportLocale l = reportLocale(c.lcAll, c.lcTime, c.lcMessages, c.lang);
        EXPECT_EQ(l.germanDates, c.germanDates);
        EXPECT_EQ(l.germanTexts, c.germanTexts);
    }
    const ReportLocale de{true, true};
    const ReportLocale en{};
    EXPECT_EQ(localDate(de, "2027-01-04"), "04.01.2027");
    EXPECT_EQ(localDate(en, "2027-01-04"), "2027-01-04");
    EXPECT_EQ(localDateTime(de, "2027-01-04T08:05:09"), "04.01.2027 08:05:09");
    EXPECT_EQ(localMonth(de, "2027-01"), "01.2027");
    EXPECT_EQ(localCount(de, 1234567), "1.234.567");
    EXPECT_EQ(localCount(en, 1234567), "1,234,567");
    // Grouping begins with the fourth digit: 999 stays bare, and 1000 gets its separator.
    EXPECT_EQ(localCount(en, 999), "999");
    EXPECT_EQ(localCount(de, 1000), "1.000");
}

TEST(ReportOutput, GermanTextHasGermanDatesCaptionsAndNumbers) {
    const ReportLocale de{true, true};
    auto calls = twoCalls();
    calls[1].remote = "0800";
    // Column widths follow the translated captions: Richtung is wider than its values and sets its
    // column, while Dauer is shorter than 0:01:05 and is set to the right above it.
    EXPECT_EQ(formatCalls(Format::Text, calls, de),
              "Beginn               Richtung  Eigene  Gegenstelle  Name"  "              Dauer  Ursache\n"
              "05.03.2026 14:07:02  kommend   4711    0301234567   Müller, \"Hans\"  0:01:05  3490 aufgelegt\n"
              "06.03.2026 09:00:00  gehend    4712    0800" "                         0:00:00\n");
    // A row filled by hand reaches counts large enough for separators; missed keeps its default
    // and prints as 0. The 36000 seconds become 10:00:00.
    std::vector<SummaryRow> months(1);
    months[0].key = "2027-01";
    months[0].calls = 12345;
    months[0].incoming = 12000;
    months[0].outgoing = 345;
    months[0].seconds = 36000;
    EXPECT_EQ(formatSummary(Format::Text, SummaryKind::Month, months, de),
              "Monat    Anrufe  Kommend  Gehend  Verpasst     Dauer\n"
              "01.2027  12.345   12.000     345         0  10:00:00\n");
}

TEST(ReportOutput, HtmlShowsEveryTextOfTheLineAsText) {
    auto calls = twoCalls();
    calls[0].name = "<script>alert(\"x\")</script>";
    calls[0].cause = "<img src=x onerror=alert(1)>";
    calls[1].own = "47'11&";
    // Both odd bytes must come out as U+FFFD in the page. This differs from jsonString, which
    // writes a control character as an escape.
    calls[1].remote = std::string("08\x01\xfc", 4);  // a control character and a lone Windows-1252 byte
    const std::string page = formatCalls(Format::Html, calls, ReportLocale{true, true});
    EXPECT_NE(page.find("<td>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(1)&gt;</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>47&#39;11&amp;</td><td>08\xEF\xBF\xBD\xEF\xBF\xBD</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td>05.03.2026 14:07:02</td><td>kommend</td><td>4711</td><td>0301234567</td>"),
              std::string::npos)
        << page;
    // No script anywhere, none allowed, and nothing loaded from outside.
    std::string lower = page;
    // Lower case lets the searches below catch markup in whatever case it is spelled. The cast is
    // needed because tolower is undefined for negative char values, which UTF-8 bytes can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<img"), std::string::npos);
    // The hostile cause legitimately leaves src=x on the page as text. Both searches agree only if
    // the first src= found is that one.
    EXPECT_EQ(lower.find("src="), lower.find("src=x"));
    EXPECT_EQ(lower.find("href"), std::string::npos);
    // The policy lets inline styles through and nothing else, so a browser would refuse a script
    // even if one got into the page.
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
    EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
}

TEST(ReportOutput, TheChartStacksEachDaysCallsToScale) {
    // Four calls over five days; the busiest day has two calls, so the plot's 200 units
    // reach 2 and a call is 100 high. Five days share the width at 28 each, bars 21 wide.
    const std::string svg = svgDayChart(summarize(SummaryKind::Day, weekOfCalls()), ReportLocale{true, true});
    // Bars are centred in their slots: the first starts at 64 + (28 - 21) / 2 = 67.5, the fifth at
    // 67.5 + 4 * 28 = 179.5. The baseline is y 240, so one call spans 140 to 240 and an outgoing
    // call stacked on it spans 40 to 140. Missed is red, answered green, outgoing blue. A part
    // with no calls draws no rectangle, but an empty day keeps its group and title.
    const std::vector<std::string> bars = {
        "<g class=\"day\"><title>31.12.2026: Anrufe 1, kommend 1 (verpasst 1), gehend 0</title>"
        "<rect x=\"67.5\" y=\"140\" width=\"21\" height=\"100\" fill=\"#c62828\"/></g>",
        "<g class=\"day\"><title>01.01.2027: Anrufe 2, kommend 1 (verpasst 0), gehend 1</title>"
        "<rect x=\"95.5\" y=\"140\" width=\"21\" height=\"100\" fill=\"#2e7d32\"/>"
        "<rect x=\"95.5\" y=\"40\" width=\"21\" height=\"100\" fill=\"#1565c0\"/></g>",
        "<g class=\"day\"><title>02.01.2027: Anrufe 0, kommend 0 (verpasst 0), gehend 0</title></g>",
        "<g class=\"day\"><title>03.01.2027: Anrufe 0, kommend 0 (verpasst 0), gehend 0</title></g>",
        "<g class=\"day\"><title>04.01.2027: Anrufe 1, kommend 0 (verpasst 0), gehend 1</title>"
        "<rect x=\"179.5\" y=\"140\" width=\"21\" height=\"100\" fill=\"#1565c0\"/></g>",
    };
    std::size_t at = 0;
    for (const std::string& bar : bars) {
        // Each search starts at the previous hit, which also proves that the days are in order. A
        // miss has to end the test, since npos is no usable start for the next search.
        at = svg.find(bar, at);
        ASSERT_NE(at, std::string::npos) << bar << "\n" << svg;
    }
    EXPECT_EQ(count(svg, "<g class=\"day\">"), 5U);
    // Value lines at 0, 1 and 2 calls; the legend and both axes are named.
    EXPECT_NE(svg.find("<line x1=\"64\" y1=\"240\" x2=\"204\" y2=\"240\" stroke=\"#444\"/>"), std::string::npos);
    // The lines end at 64 + 5 * 28 = 204, the width of the five days.
    EXPECT_NE(svg.find("<line x1=\"64\" y1=\"140\" x2=\"204\" y2=\"140\" stroke=\"#ddd\"/>"), std::string::npos);
    EXPECT_NE(svg.find("<line x1=\"64\" y1=\"40\" x2=\"204\" y2=\"40\" stroke=\"#ddd\"/>"), std::string::npos);
    // The angle brackets demand an element's whole text; a bare Anrufe would already be found in
    // the bars' titles.
    for (const char* word : {">kommend, angenommen<", ">kommend, verpasst<", ">gehend<", ">Anrufe<", ">Tag<", ">31.12.<"}) {
        EXPECT_NE(svg.find(word), std::string::npos) << word;
    }
}

TEST(ReportOutput, HtmlSummaryHasItsTableWithTotalsAndTheChartOfDays) {
    const auto calls = weekOfCalls();
    // The table is grouped by week but the chart needs single days, so the day summary is passed
    // as a further argument.
    const std::string page = formatSummary(Format::Html, SummaryKind::Week, summarize(SummaryKind::Week, calls),
                                           kEnglish, summarize(SummaryKind::Day, calls));
    EXPECT_NE(page.find("<tr><td>2026-W53</td><td class=\"n\">3</td><td class=\"n\">2</td><td class=\"n\">1</td>"
                        "<td class=\"n\">1</td><td class=\"n\">1:03:05</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr class=\"total\"><td>Total</td><td class=\"n\">4</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p class=\"totals\">2026-12-31 \xE2\x80\x93 2027-01-04: 4 calls"), std::string::npos) << page;
    // Only three days have calls; the chart fills in the two between them.
    EXPECT_EQ(count(page, "<g class=\"day\">"), 5U);
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
}

}  // namespace
}  // namespace linovex::report
