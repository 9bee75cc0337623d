// The Hooks section: the splitting of a command line and the profile's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hooks/hook_settings.h"
#include "temp_profile.h"

namespace linovex::hooks {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

TEST(SplitArguments, BlanksSplitAndDoubleQuotesGroup) {
    struct Case {
        const char* name;
        const char* text;
        Words words;
    };
    const Case cases[] = {
        {"one word", "notify-send", {"notify-send"}},
        {"blanks and tabs, repeated, at both ends", " \tcurl  -s\t\t-X POST  ", {"curl", "-s", "-X", "POST"}},
        {"a quoted blank stays", "notify-send \"Incoming call\" now", {"notify-send", "Incoming call", "now"}},
        {"quotes inside a word join", "a\"b c\"d", {"ab cd"}},
        {"an empty pair is an empty word", "prog \"\" x", {"prog", "", "x"}},
        {"nothing else is special", "echo $HOME 'a b' \\ ; `x` *", {"echo", "$HOME", "'a", "b'", "\\", ";", "`x`", "*"}},
        {"a backslash does not escape a quote", "a\\\" b\"", {"a\\ b"}},
        {"empty", "", {}},
        {"only blanks", "   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto words = splitArguments(c.text, error);
        ASSERT_TRUE(words.has_value()) << error;
        EXPECT_EQ(*words, c.words);
    }
}

// Each text has an odd number of double quotes, so the last one opens a group that nothing closes.
// The result is then no list at all, not the words found so far.
TEST(SplitArguments, AnOpenQuoteIsRefused) {
    for (const char* text : {"notify-send \"Incoming", "\"", "a \"b\" \"c"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(splitArguments(text, error).has_value());
        EXPECT_NE(error.find("double quote"), std::string::npos) << error;
    }
}

TEST(ReadHookSettings, TheProfilesKeysAndWhatIsRefused) {
    testing::TempProfile profile;
    profile.write(
        "[Hooks]\n"
        "Ring=notify-send \"Incoming call\" -t 5000\n"
        "Missed=/usr/bin/logger missed\n"
        "Connect=broken \"quote\n"
        "Msn= 4711 ,, 0815,\n"
        "Timeout=5\n");
    std::vector<std::string> warnings;
    const HookSettings settings = readHookSettings(warnings);
    EXPECT_TRUE(settings.any());
    EXPECT_EQ(settings.program(HookEvent::Ring), (Words{"notify-send", "Incoming call", "-t", "5000"}));
    EXPECT_EQ(settings.program(HookEvent::Missed), (Words{"/usr/bin/logger", "missed"}));
    // A command line that cannot be split leaves its own event without a program; the other keys
    // stay in force.
    EXPECT_TRUE(settings.program(HookEvent::Connect).empty());
    // A key that is not there also means no program, but brings no warning: the only one below is
    // for Connect.
    EXPECT_TRUE(settings.program(HookEvent::Call).empty());
    // Splitting " 4711 ,, 0815," at the commas gives two empty pieces, which are dropped, and two
    // numbers, which lose their blanks.
    EXPECT_EQ(settings.msns, (Words{"4711", "0815"}));
    EXPECT_EQ(settings.timeout, 5s);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Connect=broken \"quote is not used: a double quote is not closed"), std::string::npos)
        << warnings[0];
}

TEST(ReadHookSettings, NoSectionRunsNothingAndABadTimeoutKeepsThirtySeconds) {
    testing::TempProfile profile;
    std::vector<std::string> warnings;
    // Read before anything is written to the profile, so these are the defaults.
    HookSettings settings = readHookSettings(warnings);
    EXPECT_FALSE(settings.any());
    EXPECT_TRUE(settings.msns.empty());
    EXPECT_EQ(settings.timeout, 30s);
    EXPECT_TRUE(warnings.empty());
    // Zero, a word, a number with text behind it, a negative number and one just above 3600 are
    // each refused with a warning, and the default stays.
    for (const char* timeout : {"0", "abc", "5s", "-3", "3601"}) {
        SCOPED_TRACE(timeout);
        profile.write(std::string("[Hooks]\nRing=x\nTimeout=") + timeout + "\n");
        // The same list is used for every value, so it is emptied to count the warnings of this
        // one alone.
        warnings.clear();
        settings = readHookSettings(warnings);
        EXPECT_EQ(settings.timeout, 30s);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("Timeout="), std::string::npos) << warnings[0];
    }
}

}  // namespace
}  // namespace linovex::hooks
