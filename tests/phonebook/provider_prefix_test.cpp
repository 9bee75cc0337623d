/*
 * Checks the removal of call-by-call prefixes from the front of a number. The rules come either
 * from the [LCR-Detection] keys of a folder's LCR.INI, tried in file order, or from two built-in
 * rules for 0100xx and 010xx. Stripping with a folder that has no such keys throws a process-wide
 * switch to the built-in rules, and from then on no LCR.INI is consulted. The order of calls
 * within a test therefore matters, and the fixture resets the switch around each test.
 * LCR_TestProvider answers whether a prefix would be removed and leaves the switch alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "phonebook/provider_prefix.h"
#include "temp_dir.h"

namespace linovex::testing {
namespace {

// LCR.INI with keys whose file order matters: 01019 must be tried before 010.
const std::string kOrderFolder = std::string(LINOVEX_TEST_DATA) + "/phonebook/lcr_order/";

// Works on a copy, as stripping changes the buffer it is given. The copy is terminated by the
// zeroed buffer.
std::string strip(std::string number, const char* folder) {
    char buffer[64] = {};
    number.copy(buffer, sizeof buffer - 1);
    const char* result = LCR_StripProvider(buffer, folder);
    EXPECT_EQ(result, buffer) << "the number is shortened in place";
    return buffer;
}

struct StripCase {
    const char* name;
    const char* number;
    const char* expected;
};

class ProviderPrefixTest : public ::testing::Test {
protected:
    void SetUp() override { resetLcrBuiltInRules(); }
    // Resetting here as well keeps a thrown switch from leaking into other tests of the same
    // process.
    void TearDown() override { resetLcrBuiltInRules(); }
    // switchToBuiltInRules: a folder without LCR.INI chooses the built-in rules for good.
    void switchToBuiltInRules() { strip("0", noLcrFolder.path().c_str()); }
    TempDir noLcrFolder;
};

TEST_F(ProviderPrefixTest, BuiltInRules) {
    switchToBuiltInRules();
    // A rule applies only if at least one digit is left behind the prefix, so 0100xx needs seven
    // characters and 010xx needs six. The 0100 rule runs first and the 010 rule then sees the
    // rest: "010012010330" loses six characters to become "010330", then five more to become "0".
    // "010012" is too short for the first rule, and the second leaves "2".
    const StripCase cases[] = {
        {"0100xx", "0100880190123", "0190123"},
        {"010xx", "01019030123", "030123"},
        {"010xx leaving one digit", "010190", "0"},
        {"010xx and nothing behind", "01019", "01019"},
        {"0100xx leaving one digit", "0100123", "3"},
        {"0100 rule then 010 rule on the rest", "010012010330", "0"},
        {"six characters: only the 010 rule fits", "010012", "2"},
        {"short 0100", "0100", "0100"},
        {"no prefix", "030123", "030123"},
        {"empty", "", ""},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip(c.number, nullptr), c.expected);
        EXPECT_EQ(strip(c.number, kOrderFolder.c_str()), c.expected) << "the switch ignores every LCR.INI";
    }
}

TEST_F(ProviderPrefixTest, LcrIniKeysInFileOrder) {
    // The first key that begins the number and has a usable count decides. "0101930123" loses five
    // characters through 01019; had 010 been tried first, it would have lost three. A key whose
    // count exceeds the number's length does not end the search, so "09001234" still loses two
    // characters through a later key.
    const StripCase cases[] = {
        {"first key wins over a later shorter one", "0101930123", "30123"},
        {"second key", "0103312345", "3312345"},
        {"built-in rules are not used while keys exist", "0100880190123", "0880190123"},
        {"value that is no number removes nothing", "0190123", "0190123"},
        {"key removing more than the number has is passed over", "09001234", "001234"},
        {"number equal to its key is not changed", "0137", "0137"},
        {"negative count removes nothing", "01801234", "01801234"},
        {"keys of other sections do not count", "0301234", "0301234"},
        {"no key matches", "040123", "040123"},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip(c.number, kOrderFolder.c_str()), c.expected);
    }
}

TEST_F(ProviderPrefixTest, SingleKeySection) {
    TempDir folder;
    folder.write("LCR.INI", "[LCR-Detection]\n01013=5\n");
    EXPECT_EQ(strip("0101330123", folder.path().c_str()), "30123");
    // One key is enough to keep the built-in rules out, so this 0100xx number stays whole.
    EXPECT_EQ(strip("0100880190123", folder.path().c_str()), "0100880190123");
    EXPECT_EQ(strip("01013", folder.path().c_str()), "01013");
}

TEST_F(ProviderPrefixTest, FileNameMatchesWithoutRegardToCase) {
    TempDir folder;
    // The section name is written in lower case too, so it is matched without regard to case like
    // the file name.
    folder.write("lcr.ini", "[lcr-detection]\n01013=5\n");
    EXPECT_EQ(strip("0101330123", folder.path().c_str()), "30123");
}

TEST_F(ProviderPrefixTest, WithoutFolderBeforeTheSwitchNothingIsRemoved) {
    // With neither a folder nor the switch there is no source of rules, and the number is returned
    // as it came.
    EXPECT_EQ(strip("0100880190123", nullptr), "0100880190123");
    // A folder whose LCR.INI has keys does not throw the switch.
    EXPECT_EQ(strip("0101930123", kOrderFolder.c_str()), "30123");
    EXPECT_EQ(strip("0100880190123", nullptr), "0100880190123");
}

TEST_F(ProviderPrefixTest, EmptyDetectionSectionsThrowTheOneWaySwitch) {
    struct Folder {
        const char* name;
        const char* lcrIni;  // nullptr: no file
    };
    const Folder folders[] = {
        {"no LCR.INI", nullptr},
        {"no detection section", "[Tarife]\n01013=5\n"},
        {"empty detection section", "[LCR-Detection]\n; none yet\n[Tarife]\n01013=5\n"},
    };
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.name);
        // Without the reset the first folder would leave the switch thrown, and the other two
        // would no longer show that they throw it themselves.
        resetLcrBuiltInRules();
        TempDir folder;
        if (f.lcrIni != nullptr) folder.write("LCR.INI", f.lcrIni);
        EXPECT_EQ(strip("01019030123", folder.path().c_str()), "030123");
        // From now on the built-in rules hold for every folder and for no folder.
        EXPECT_EQ(strip("0101930123", kOrderFolder.c_str()), "30123") << "built-in 010xx, not the key 01019";
        // This number tells the rule sets apart: the key 010 would take three characters and leave
        // "3312345", the built-in rule takes five.
        EXPECT_EQ(strip("0103312345", kOrderFolder.c_str()), "12345") << "built-in 010xx, not the key 010";
        EXPECT_EQ(strip("0100880190123", nullptr), "0190123");
        // Keys added later are never read again.
        folder.write("LCR.INI", "[LCR-Detection]\n0301=2\n");
        // If the new key were read, it would take two characters and leave "01234".
        EXPECT_EQ(strip("0301234", folder.path().c_str()), "0301234");
    }
}

TEST_F(ProviderPrefixTest, NullNumber) {
    EXPECT_EQ(LCR_StripProvider(nullptr, kOrderFolder.c_str()), nullptr);
    EXPECT_FALSE(LCR_TestProvider(nullptr, nullptr));
}

TEST_F(ProviderPrefixTest, TestProvider) {
    TempDir emptyFolder;
    struct TestCase {
        const char* name;
        const char* number;
        const char* folder;
        bool expected;
    };
    // The cases keep only a pointer to the path, so the string itself has to outlive the table.
    const std::string empty = emptyFolder.path();
    // Without a folder the test uses the built-in rules even before the switch is thrown, whereas
    // stripping would remove nothing then.
    const TestCase cases[] = {
        {"built-in 010xx", "0101330123", nullptr, true},
        {"no prefix", "030123", nullptr, false},
        {"built-in 0100xx", "0100123", nullptr, true},
        {"010 and nothing behind", "01019", nullptr, false},
        {"010 with one digit behind", "010012", nullptr, true},
        {"folder without LCR.INI uses the built-in rules", "0101330123", empty.c_str(), true},
        {"key 01019", "0101930123", kOrderFolder.c_str(), true},
        {"key 010 also takes 0100", "0100880190123", kOrderFolder.c_str(), true},
        {"key passed over, later key matches", "09001234", kOrderFolder.c_str(), true},
        {"number equal to its key", "0137", kOrderFolder.c_str(), false},
        {"no key matches", "040123", kOrderFolder.c_str(), false},
    };
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LCR_TestProvider(c.number, c.folder), c.expected);
    }
    // Testing keeps no state: stripping without a folder still removes nothing.
    EXPECT_EQ(strip("0100880190123", nullptr), "0100880190123");
}

TEST_F(ProviderPrefixTest, HostileLcrIni) {
    TempDir folder;
    std::string junk = "[LCR-Detection]\n";
    // The explicit length is needed because the text begins with a zero byte.
    junk += std::string("\x00\xFF\x01=\n", 5);
    // The key 0101 does begin the number stripped below, so it is considered and must be passed
    // over for the later key 01013 to take its five characters.
    junk += "0101=" + std::string(5000, '9') + "\n";  // count far beyond any number
    junk += "=4\n";                                   // a key without a name
    junk += std::string(2 * 1024 * 1024, 'x') + "\n";  // a 2 MB line without '='
    junk += "01013=5\n";
    folder.write("LCR.INI", junk);
    EXPECT_EQ(strip("0101330123", folder.path().c_str()), "30123");
    EXPECT_EQ(strip("0301234", folder.path().c_str()), "0301234") << "the nameless key matches nothing";
}

TEST_F(ProviderPrefixTest, KeysBeyondTheListCapacityAreNotSeen) {
    // 4000 keys of five characters plus terminator fill 24000 characters: those past 19999 are cut.
    TempDir folder;
    std::string ini = "[LCR-Detection]\n";
    // The keys all have five digits and each removes one character, so a missing first digit shows
    // that the key was seen.
    for (int i = 0; i < 4000; ++i) ini += std::to_string(50000 + i) + "=1\n";
    folder.write("LCR.INI", ini);
    EXPECT_EQ(strip("500001", folder.path().c_str()), "00001") << "an early key";
    // 3333 keys of six characters take 19998 and still fit; the next one would end at 20004.
    EXPECT_EQ(strip("533321", folder.path().c_str()), "33321") << "the last key that fits: 53332, the 3333rd";
    EXPECT_EQ(strip("533331", folder.path().c_str()), "533331") << "the first key past the limit";
}

}  // namespace
}  // namespace linovex::testing
