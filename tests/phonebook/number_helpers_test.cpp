/*
 * Checks how typed numbers are stripped to dialable characters and how the line-access digit is
 * read, remembered and applied. The digit comes from the settings folder's sms.ini or gateway.ini
 * and then lives in process-wide memory for 30000 ticks. Direct queries, the exported function and
 * the phone book read share that memory, so a test that needs a fresh reading must either forget
 * it or move the tick far enough.
 */
#include <string>

#include "phone_book_fixture.h"

namespace linovex::testing {
namespace {

TEST(NummernFilterTest, KeepsDialCharacters) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // In "--12" the first minus stays because it stands at index 0, and the second is dropped,
    // which leaves "-12".
    const Case cases[] = {
        {"+49 (30) 123-45", "493012345"},
        {"-12a3", "-123"},
        {"*31#;0", "*31#;0"},
        {"--12", "-12"},
        {"a-12", "12"},  // the minus counts only as the text's own first character
        {"0301\xFC\xFF\x01 ", "0301"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char buffer[64] = {};
        // copy() writes no terminator. The zeroed buffer supplies it, and the limit of 63
        // characters keeps the last byte zero.
        std::string(c.input).copy(buffer, sizeof buffer - 1);
        // Both sides are char pointers, so this compares addresses: the filter works in place and
        // returns its argument.
        EXPECT_EQ(NummernFilter(buffer), buffer);
        EXPECT_STREQ(buffer, c.expected);
    }
    EXPECT_EQ(NummernFilter(nullptr), nullptr);
}

using LineAccessDigitTest = PhoneBookTest;

TEST_F(LineAccessDigitTest, ReadFromSmsOrGatewaySettings) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        bool gateway;
        char expected;
    };
    // The junk case passes its length of 15 because its leading zero byte would otherwise end the
    // text at once.
    const Case cases[] = {
        {"sms.ini", "sms.ini", "[Telefon]\nAmt=0\n", false, '0'},
        {"first character only", "sms.ini", "[Telefon]\nAmt=97\n", false, '9'},
        {"blanks around the value", "SMS.INI", "[telefon]\r\namt =  8 \r\n", false, '8'},
        {"gateway.ini", "gateway.ini", "[Telefon]\nAmt=7\n", true, '7'},
        {"gateway flag ignores sms.ini", "sms.ini", "[Telefon]\nAmt=0\n", true, '\0'},
        {"empty value", "sms.ini", "[Telefon]\nAmt=\n", false, '\0'},
        {"missing key", "sms.ini", "[Telefon]\nNetz=0\n", false, '\0'},
        {"other section", "sms.ini", "[Fax]\nAmt=0\n", false, '\0'},
        {"no file", "none.ini", "", false, '\0'},
        {"binary junk", "sms.ini", std::string("\x00\xFF[Telefon\n\x80=\x01\n", 15), false, '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir settings;
        settings.write(c.file, c.content);
        // Without this the digit of the previous case would be returned, since a new folder alone
        // causes no new reading.
        forgetAmtsKennziffer();
        EXPECT_EQ(GetAmtsKennziffer(settings.path().c_str(), c.gateway), c.expected);
    }
    forgetAmtsKennziffer();
    EXPECT_EQ(GetAmtsKennziffer(nullptr, false), '\0');
}

TEST_F(LineAccessDigitTest, RememberedForThirtySecondsOfTickCount) {
    const auto digitAt = [this](std::uint32_t tick) { return lineAccessDigitAt(folder().c_str(), false, tick); };
    setLineAccessDigit("0");
    EXPECT_EQ(digitAt(0), '0') << "the very first reading happens even at tick 0";
    setLineAccessDigit("9");
    EXPECT_EQ(digitAt(29999), '0');
    TempDir elsewhere;
    // The other folder is empty, so a new reading would give '\0'. Getting '0' shows that the
    // memory answered.
    EXPECT_EQ(lineAccessDigitAt(elsewhere.path().c_str(), true, 29999), '0')
        << "folder and switch do not matter meanwhile";
    EXPECT_EQ(digitAt(30000), '9');
    // The 30 s count from the new reading.
    setLineAccessDigit("");
    // The reading at 30000 is 29999 ticks old here and expires at 30000 + 30000 = 60000.
    EXPECT_EQ(digitAt(59999), '9');
    EXPECT_EQ(digitAt(60000), '\0');
    setLineAccessDigit("5");
    EXPECT_EQ(digitAt(60001), '\0') << "an empty reading is remembered too";
}

TEST_F(LineAccessDigitTest, MemorySurvivesTheTickCountWrapping) {
    const auto digitAt = [this](std::uint32_t tick) { return lineAccessDigitAt(folder().c_str(), false, tick); };
    // This is 10000 ticks before the wrap: kFirst + 20000 becomes tick 10000, yet the unsigned
    // difference is still 20000.
    constexpr std::uint32_t kFirst = 0xFFFFFFFFu - 9999u;
    setLineAccessDigit("0");
    EXPECT_EQ(digitAt(kFirst), '0');
    setLineAccessDigit("9");
    EXPECT_EQ(digitAt(kFirst + 20000u), '0');  // past the wrap, 20 s later
    EXPECT_EQ(digitAt(kFirst + 30000u), '9');
}

TEST_F(LineAccessDigitTest, TheExportedFunctionSharesTheMemory) {
    setLineAccessDigit("0");
    EXPECT_EQ(GetAmtsKennziffer(folder().c_str(), false), '0');
    setLineAccessDigit("9");
    EXPECT_EQ(GetAmtsKennziffer(folder().c_str(), false), '0') << "a test takes far less than 30 s";
    forgetAmtsKennziffer();
    EXPECT_EQ(GetAmtsKennziffer(folder().c_str(), false), '9');
}

TEST_F(LineAccessDigitTest, PhoneBookReadUsesTheRememberedDigit) {
    setLineAccessDigit("0");
    // Type 1 gives the entry a second number; the digit is put before it, so "301234" is read as
    // "0301234".
    writeBook({{"Anna", "0891", 1, "301234"}});
    read();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->secondNumber, "0301234");
    setLineAccessDigit("9");
    read();  // within 30 s: still 0
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->secondNumber, "0301234");
    forgetAmtsKennziffer();  // as 30 s later
    read();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->secondNumber, "9301234");
}

}  // namespace
}  // namespace linovex::testing
