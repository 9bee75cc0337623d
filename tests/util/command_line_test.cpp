/*
 * Checks the command-line reader in three layers: scanArguments turns arguments into tokens or one
 * error, parseArguments applies a table of rows to a settings struct, and usageText lays the same
 * kind of table out as help. The scan cases are compared as text through render, which looks each
 * token's row up in kRows, so scan and render must use the same table. The usage tests also feed
 * the shared usage checks bad texts, to prove that those checks fail when they should.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <sstream>
#include <string>
#include <vector>

#include "usage_shape.h"
#include "util/command_line.h"

namespace linovex::testing {
namespace {

using cli::OptionRow;

// Tokens refer to these rows by index, and the heading takes an index too: --record is row 3, not
// 2. The heading sits in the middle so that a scan which skipped it when counting would render the
// wrong name.
const OptionRow kRows[] = {
    {"--port", "P", "listen on port P"},
    {"--loop", "", "start again after the end"},
    cli::heading("Output:"),
    {"--record", "FILE", "write what was received to FILE"},
    {"--help", "", "this text", true, "-h"},
};

// The tokens as "name=value" (a switch: "name"), an operand as "@value", joined by '|'.
std::string render(const cli::Scan& scan) {
    std::string out;
    for (const cli::Token& t : scan.tokens) {
        if (!out.empty()) out += '|';
        // kOperand marks a token that belongs to no row, so it has to be ruled out before t.row is
        // used as an index into kRows.
        if (t.row == cli::kOperand) {
            out += "@" + t.value;
        } else {
            out += std::string(kRows[t.row].name);
            // The "=" depends on the row, not on the value, so an option that lost its value would
            // show as "--port=" and not pass for a switch.
            if (!kRows[t.row].valueName.empty()) out += "=" + t.value;
        }
    }
    return out;
}

TEST(CommandLine, Scan) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* tokens;
        const char* error;
    };
    // The dash rules meet here: "-" alone is an operand, "-x" is an unknown option, and "-5" is
    // accepted as the value of --port while "--loop" in the same place is not. An alias yields the
    // token of its row, so "-h" renders as "--help".
    const Case cases[] = {
        // Switches, values and operands, in command-line order.
        {"nothing", {}, "", ""},
        {"switch", {"--loop"}, "--loop", ""},
        {"value in the next argument", {"--port", "1012", "--loop"}, "--port=1012|--loop", ""},
        {"value after =", {"--port=1012"}, "--port=1012", ""},
        {"value holding =", {"--record", "a=b"}, "--record=a=b", ""},
        {"repeated option", {"--port", "1", "--port", "2"}, "--port=1|--port=2", ""},
        {"operands", {"frames", "--loop", "-"}, "@frames|--loop|@-", ""},
        {"a value with one dash is a value", {"--port", "-5"}, "--port=-5", ""},
        {"alias", {"-h"}, "--help", ""},
        {"reading ends after --help", {"--help", "--bogus", "--port"}, "--help", ""},
        // Missing values: at the end, empty, or an option in the value's place.
        {"value missing at the end", {"--loop", "--port"}, "", "--port needs a value"},
        {"option in the value's place", {"--port", "--loop"}, "", "--port needs a value"},
        {"empty value", {"--port", ""}, "", "--port needs a value"},
        {"empty value after =", {"--port="}, "", "--port needs a value"},
        // Unknown options and values for switches.
        {"unknown option", {"--loop", "--bogus"}, "", "unknown option \"--bogus\""},
        {"unknown option with a value", {"--bogus=1"}, "", "unknown option \"--bogus\""},
        {"unknown short option", {"-x"}, "", "unknown option \"-x\""},
        {"a heading is no option", {"--"}, "", "unknown option \"--\""},
        {"value for a switch", {"--loop=1"}, "", "--loop takes no value"},
        {"value for an alias-only spelling", {"-h=1"}, "", "unknown option \"-h=1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cli::Scan scan = cli::scanArguments(c.args, kRows);
        EXPECT_EQ(scan.error, c.error);
        // Tokens are compared only after a scan without error. The empty token text in the failing
        // cases is therefore a filler and promises nothing about what such a scan leaves in its
        // tokens.
        if (scan.error.empty()) {
            EXPECT_EQ(render(scan), c.tokens);
        }
    }
}

struct Settings {
    int port = 0;
    bool loop = false;
};

// Each row pairs an option with the function that stores its value, and the function's result says
// whether to go on. The heading has no function. The --loop row returns the assignment itself,
// which is true and so counts as success.
const cli::Option<Settings> kSettings[] = {
    {{"--port", "P", "listen on port P"},
     [](Settings& s, const std::string& v, std::string& e) {
         // The comma sets the error text first and then returns false. Checking for digits
         // beforehand keeps a text such as "x1" from reaching std::stoi, which would throw instead
         // of reporting an error.
         if (v.find_first_not_of("0123456789") != std::string::npos) return e = "--port needs digits", false;
         s.port = std::stoi(v);
         return true;
     }},
    {cli::heading("Play:")},
    {{"--loop", "", "start again"}, [](Settings& s, const std::string&, std::string&) { return s.loop = true; }},
};

// The rows apply themselves in order; a value's own error stops the reading.
TEST(CommandLine, ParseAppliesTheRows) {
    Settings s;
    std::vector<std::string> operands;
    std::string error;
    // Port 7 is given first and 8 later in the other spelling, so the 8 expected below shows that
    // rows run in command-line order and the last one wins. The operands keep their order although
    // options stand between them.
    ASSERT_TRUE(cli::parseArguments<Settings>(std::vector<std::string>{"a", "--port", "7", "b", "--loop", "--port=8"},
                                              kSettings, s, operands, error))
        << error;
    EXPECT_EQ(s.port, 8);
    EXPECT_TRUE(s.loop);
    EXPECT_EQ(operands, (std::vector<std::string>{"a", "b"}));

    Settings bad;
    // The value passes the scan, since "x1" is neither empty nor an option; the refusal comes from
    // the row's own function, whose text must arrive unchanged in error.
    EXPECT_FALSE(cli::parseArguments<Settings>(std::vector<std::string>{"--loop", "--port", "x1"}, kSettings, bad,
                                               operands, error));
    EXPECT_EQ(error, "--port needs digits");
}

TEST(CommandLine, UsageHasEveryOptionOnALineOfItsOwn) {
    const OptionRow rows[] = {
        {"--port", "P", "listen on port P"},
        // Long enough to be wrapped, with a line break of its own and an option named in it.
        {"--record", "FILE",
         "write every message received from a client to FILE, one per line, stamped with the seconds since the "
         "start\nnotes on answers as \"# ...\" lines; see also --port"},
        cli::heading("Output:"),
        // A name that leaves no room before the column: the description goes below it.
        {"--capi-version", "A,B,C,D", "CAPI major, minor, manufacturer major, minor"},
        {"--event-format", "json", "JSON Lines instead"},
        {"--help", "", "this text", true, "-h"},
        {"--quiet", "", ""},
    };
    // Descriptions start at column 24 and lines end by column 60. After "client to FILE, one per
    // line," a line is 24 + 29 = 53 long, and " stamped" would make it 61, so the word wraps. "
    // --capi-version A,B,C,D" fills exactly 24 columns, which leaves no gap and pushes its
    // description to the next line.
    const std::string usage = cli::usageText("usage: tool [options]\n", rows, "The end.\n", {24, 60});
    expectOptionsOnLinesOfTheirOwn(usage, {"--port", "--record", "--capi-version", "--event-format", "--help",
                                           "--quiet"});
    EXPECT_EQ(usage,
              "usage: tool [options]\n"
              "  --port P              listen on port P\n"
              "  --record FILE         write every message received from a\n"
              "                        client to FILE, one per line,\n"
              "                        stamped with the seconds since the\n"
              "                        start\n"
              "                        notes on answers as \"# ...\" lines;\n"
              "                        see also --port\n"
              "Output:\n"
              "  --capi-version A,B,C,D\n"
              "                        CAPI major, minor, manufacturer\n"
              "                        major, minor\n"
              "  --event-format json   JSON Lines instead\n"
              "  -h, --help            this text\n"
              "  --quiet\n"
              "The end.\n");
    std::istringstream lines(usage);
    // The limit is checked on its own as well, so a changed expected text above cannot let an
    // overlong line slip in.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 60u) << line;
}

// The check of the usage lines finds an option they leave out, also behind a longer name.
TEST(CommandLine, UsageLinesNameEveryOptionOfTheEntries) {
    const OptionRow rows[] = {
        {"--port", "P", "listen on port P"},
        {"--record", "FILE", "write what comes in to FILE"},
        {"--help", "", "this text", true, "-h"},
    };
    // Both spellings, "--port P" and "--record=FILE", count as named, and so does --help on the
    // second usage line. The closing text may mention --quiet, which has no row, without failing
    // the check.
    expectUsageLinesNameEveryOption(
        cli::usageText("usage: tool [--port P] [--record=FILE]\n       tool --help\n", rows, "See --quiet.\n"));
    // EXPECT_NONFATAL_FAILURE passes only if the statement fails exactly once with this text in
    // the message. The entry for --record further down must not count as a mention in the usage
    // lines.
    EXPECT_NONFATAL_FAILURE(
        expectUsageLinesNameEveryOption(cli::usageText("usage: tool [--port P] [options] | --help\n", rows, "")),
        "--record is missing from the usage lines");
    // "--port-range" begins with "--port", so a plain substring search would wrongly find the
    // option here.
    EXPECT_NONFATAL_FAILURE(
        expectUsageLinesNameEveryOption(cli::usageText("usage: tool [--port-range P] [--record FILE] | --help\n", rows, "")),
        "--port is missing from the usage lines");
    // The other direction: the table has a --record entry that the caller's list leaves out, so a
    // new option cannot be added without the test's list following.
    EXPECT_NONFATAL_FAILURE(expectOptionsOnLinesOfTheirOwn(cli::usageText("usage: tool\n", rows, ""), {"--port", "--help"}),
                            "--record has an entry but is not among the options the test knows");
}

}  // namespace
}  // namespace linovex::testing
