/*
 * Checks how a caller's number is looked up in the phone book and which call action is built for
 * callers it does not hold. NRLISTSearch first removes a call-by-call prefix, then asks the memory
 * of the chosen slot, and walks the list only if the slot has no answer. The result is 2 for an
 * equal number, 1 for a partial match or an equal second number, and 0 for none; slot 0 accepts
 * only equal numbers. Reading a phone book empties the slots, so tests that change the book must
 * read it before they search again.
 */
#include <cstring>
#include <string>

#include "phone_book_fixture.h"

namespace linovex::testing {
namespace {

using PhoneBookSearchTest = PhoneBookTest;

TEST_F(PhoneBookSearchTest, ExactAndPartialMatches) {
    writeBook({
        {"Zentrale", "0301234", 0xFF, ""},
        {"Kurz", "0301", 0xFF, ""},
        {"Kurz zwei", "0301", 0xFF, ""},
        {"Anna", "0401234567", 0xFF, ""},
        {"Lang", "04012345678", 0xFF, ""},
    });
    read();
    struct Case {
        const char* name;
        const char* number;
        int slot;
        int result;
        const char* found;
    };
    // An entry matches partially when the whole entry is the beginning of the number searched.
    // "0301234567" begins with both "0301" and "0301234", and the seven characters beat the four
    // although Kurz could also match. For "03019" both Kurz entries match with four characters,
    // and the earlier one is kept.
    const Case cases[] = {
        {"exact", "0401234567", 1, 2, "Anna"},
        {"exact in slot 0", "0301", 0, 2, "Kurz"},
        {"extension of a main number", "0301234567", 1, 1, "Zentrale"},
        {"longest partial wins, wherever it stands", "03012349", 1, 1, "Zentrale"},
        {"earliest of equal partials wins", "03019", 1, 1, "Kurz"},
        {"partial does not count in slot 0", "0301234567", 0, 0, ""},
        {"entry longer than the number is no match", "040123456", 1, 0, ""},
        {"nothing in common", "0891", 1, 0, ""},
        {"empty number", "", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found f = search(c.number, c.slot);
        EXPECT_EQ(f.result, c.result);
        // The search starts with "junk" in the name buffer, so an expected "" shows that a miss
        // clears it.
        EXPECT_EQ(f.name, c.found);
    }
}

TEST_F(PhoneBookSearchTest, SecondNumberMatchesOnlyWhenEqualAndTheLastOneWins) {
    setLineAccessDigit("0");
    writeBook({
        {"Anna", "0891", 1, "301234"},  // second number becomes 0301234
        {"Bert", "0892", 0, "0301234"},
        {"Carl", "0893", 2, "04099"},
    });
    read();
    // All characters agree, yet the result is 1: the value 2 is kept for the entry's main number.
    EXPECT_EQ(search("0301234").result, 1);
    EXPECT_EQ(search("0301234").name, "Bert") << "a later equal second number replaces the best match";
    EXPECT_EQ(search("04099").name, "Carl");
    EXPECT_EQ(search("040991").result, 0) << "second numbers never match as a beginning";
    // Slot 0 ignores second numbers as it ignores partial matches.
    EXPECT_EQ(search("0301234", 0).result, 0);
}

TEST_F(PhoneBookSearchTest, TypeOneSecondNumberWithLineAccessDigit) {
    setLineAccessDigit("0");
    writeBook({{"Anna", "0891", 1, "301234"}});
    read();
    const Found f = search("0301234");
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.name, "Anna");
}

TEST_F(PhoneBookSearchTest, CallByCallPrefixIsRemovedFirst) {
    writeBook({
        {"Anna", "0301234567", 0xFF, ""},
        {"Amt", "00301234567", 0xFF, ""},
    });
    read();
    // No LCR.INI in the folder: the built-in rules.
    EXPECT_EQ(search("010130301234567").name, "Anna");
    // The 0100xx rule takes six characters. Taking only five would leave "80301234567", which
    // matches no entry.
    EXPECT_EQ(search("0100880301234567").name, "Anna");
}

TEST_F(PhoneBookSearchTest, LineAccessDigitStaysInFrontOfTheStrippedNumber) {
    setLineAccessDigit("0");
    writeBook({
        {"Anna", "0301234567", 0xFF, ""},
        {"Amt", "00301234567", 0xFF, ""},
    });
    read();
    // The number is read as 0 + 01013 + 0301234567. The digit is set aside, the prefix is removed
    // behind it, and the digit is put back, which gives "00301234567" and so Amt, not Anna.
    const Found f = search("0010130301234567");
    EXPECT_EQ(f.result, 2);
    EXPECT_EQ(f.name, "Amt");
}

TEST_F(PhoneBookSearchTest, PrefixRulesOfTheSettingsFolder) {
    dir.write("LCR.INI", "[LCR-Detection]\n01019=5\n");
    writeBook({{"Anna", "0301234567", 0xFF, ""}, {"Roh", "01013030123", 0xFF, ""}});
    read();
    EXPECT_EQ(search("010190301234567").name, "Anna");
    // The built-in rules would leave "030123", which neither entry matches. Finding Roh shows that
    // they are off while LCR.INI has keys.
    EXPECT_EQ(search("01013030123").name, "Roh") << "a prefix LCR.INI does not name stays";
}

TEST_F(PhoneBookSearchTest, RememberedMissReturnsAtOnceUntilTheNextRead) {
    writeBook({{"Anna", "0301234", 0xFF, ""}});
    read();
    EXPECT_EQ(search("0409").result, 0);

    // The same number again, now with a list that holds it: the slot answers without a walk.
    NRLIST other{};
    std::strcpy(other.name, "Other");
    std::strcpy(other.number, "0409");
    char name[NRLIST_NAME_SIZE] = "junk";
    // The list passed here does hold the number, so a result of 0 can only come from slot 1.
    EXPECT_EQ(NRLISTSearch(0, folder().c_str(), folder().c_str(), &other, "0409", name, nullptr, nullptr, false, 1), 0);
    EXPECT_STREQ(name, "");
    // The other slot remembers nothing of it.
    EXPECT_EQ(NRLISTSearch(0, folder().c_str(), folder().c_str(), &other, "0409", name, nullptr, nullptr, false, 0), 2);
    EXPECT_STREQ(name, "Other");

    writeBook({{"Anna", "0301234", 0xFF, ""}, {"Neu", "0409", 0xFF, ""}});
    // The read empties the slots. Otherwise the remembered miss would hide the new entry Neu.
    read();
    EXPECT_EQ(search("0409").result, 2);
    EXPECT_EQ(search("0409").name, "Neu");
}

TEST_F(PhoneBookSearchTest, RememberedHitNeedsNoList) {
    writeBook({{"Anna", "0301234", 0xFF, ""}});
    read();
    // This search leaves the hit, with its name, in slot 1 for the call below.
    EXPECT_EQ(search("0301234").result, 2);
    char name[NRLIST_NAME_SIZE] = "junk";
    // There is no list to walk, so both the result and the name must come from the slot.
    EXPECT_EQ(NRLISTSearch(0, folder().c_str(), folder().c_str(), nullptr, "0301234", name, nullptr, nullptr, false, 1),
              2);
    EXPECT_STREQ(name, "Anna");
}

TEST_F(PhoneBookSearchTest, LongNumbersAreCutAndNeverOverflow) {
    const std::string thirty = "030123456789012345678901234567";
    const std::string forty = thirty + "8901234567";
    writeBook({{"Lang", thirty, 0xFF, ""}});
    read();
    // The second round meets the slots as the first one left them and must give the same answers.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Found f = search(forty);
        EXPECT_EQ(f.result, 1);
        EXPECT_EQ(f.name, "Lang");
        EXPECT_EQ(search(forty, 0).result, 0);  // a remembered miss of 31 characters
    }
}

// A miss longer than the slot's field is not remembered cut: the entry of its first 30
// digits is still found afterwards.
TEST_F(PhoneBookSearchTest, TooLongMissDoesNotHideAnEntry) {
    const std::string thirty = "030123456789012345678901234567";
    writeBook({{"Lang", thirty, 0xFF, ""}});
    read();
    // In slot 0 the 31-character number is a miss, in slot 1 a partial match. If the slot kept
    // only the first 30 characters of that miss, the next search for exactly those 30 would be
    // answered with 0.
    for (const int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(search(thirty + "8", slot).result, slot == 0 ? 0 : 1);
        const Found f = search(thirty, slot);
        EXPECT_EQ(f.result, 2);
        EXPECT_EQ(f.name, "Lang");
    }
    // A miss that fits is still remembered.
    EXPECT_EQ(search("0409", 0).result, 0);
    NRLIST other{};
    std::strcpy(other.name, "Other");
    std::strcpy(other.number, "0409");
    char name[NRLIST_NAME_SIZE] = "junk";
    EXPECT_EQ(NRLISTSearch(0, folder().c_str(), folder().c_str(), &other, "0409", name, nullptr, nullptr, false, 0), 0);
}

TEST_F(PhoneBookSearchTest, EntriesWithoutTerminatorsFromOtherPrograms) {
    // Zeroing the node also sets its next pointer to null, which ends the walk after this one
    // entry.
    NRLIST node{};
    std::memset(node.name, 'N', sizeof node.name);
    std::memset(node.number, '7', sizeof node.number);
    std::memset(node.secondNumber, '8', sizeof node.secondNumber);
    char name[NRLIST_NAME_SIZE] = "junk";
    const std::string number(NRLIST_NUMBER_SIZE, '7');  // the whole field without terminator
    // The comparison has to stop at the end of the field, since no terminator stops it there.
    EXPECT_TRUE(NRLISTSearchExact(0, nullptr, &node, number.c_str(), name, nullptr, nullptr, false, 1));
    // One character of the name is given up so that the terminator fits into the caller's buffer.
    EXPECT_EQ(std::string(name), std::string(NRLIST_NAME_SIZE - 1, 'N'));
}

TEST_F(PhoneBookSearchTest, BadArguments) {
    writeBook({{"Anna", "0301234", 0xFF, ""}});
    read();
    for (int slot : {-1, 2, 1000}) {
        SCOPED_TRACE(slot);
        const Found f = search("0301234", slot);
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(f.name, "");
    }
    // The action is wanted but has no buffer, and number and name are null as well. Each of these
    // must be tolerated.
    EXPECT_EQ(NRLISTSearch(0, nullptr, nullptr, list, nullptr, nullptr, nullptr, nullptr, true, 1), 0);
    EXPECT_EQ(NRLISTSearch(0, nullptr, nullptr, list, "0301234", nullptr, nullptr, nullptr, true, 1), 2);
}

// The call action for callers not in the phone book.
class CallActionTest : public PhoneBookTest {
protected:
    void SetUp() override {
        // The base class comes first: it clears the slots and the remembered digit before the read
        // below.
        PhoneBookTest::SetUp();
        // The fixture points LINOVEX_PROFILE at this file, so the searches take their action
        // template from here.
        dir.write("profile.ini", "[Orbalink]\nAnrufAktion=notify.exe &nr &msn ch&ch\n");
        writeBook({{"Anna", "0301234", 0xFF, ""}});
        read();
    }
    int searchWithAction(const char* number, int channel, const char* own, bool withAction) {
        return NRLISTSearch(channel, folder().c_str(), folder().c_str(), list, number, name, own, action, withAction, 1);
    }
    char name[NRLIST_NAME_SIZE] = "junk";
    // The start value tells an action that was left alone from one that was emptied.
    char action[NRLIST_ACTION_SIZE] = "untouched";
};

TEST_F(CallActionTest, PlaceholdersFilledForUnknownCallers) {
    struct Case {
        const char* name;
        const char* number;
        int channel;
        const char* own;
        const char* expected;
    };
    // Each case needs a number of its own, because a remembered miss builds no action. The channel
    // is shown one higher than it is passed, so 0 becomes CH1. A null own number is replaced by
    // nothing, which leaves two blanks before CH2.
    const Case cases[] = {
        {"as configured", "0409", 0, "5551", "NOTIFY.EXE 0409 5551 CH1"},
        {"second channel, no own number", "0408", 1, nullptr, "NOTIFY.EXE 0408  CH2"},
        {"number after prefix removal", "010190407", 0, "5551", "NOTIFY.EXE 0407 5551 CH1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searchWithAction(c.number, c.channel, c.own, true), 0);
        EXPECT_STREQ(action, c.expected);
    }
}

TEST_F(CallActionTest, AllPlaceholdersAndUpperCase) {
    // The template is looked up at the time of the search, so rewriting the file after SetUp takes
    // effect. &na leaves nothing for an unknown caller, and &ch is replaced at both places.
    dir.write("profile.ini", "[Orbalink]\nAnrufAktion=x&na&nr+&msn/&ch+&ch \xFC\n");
    EXPECT_EQ(searchWithAction("0409", 4, "77", true), 0);
    EXPECT_STREQ(action, "X0409+77/5+5 \xFC") << "only ASCII letters change case";
}

TEST_F(CallActionTest, PartialMatchesStillGetTheAction) {
    // Only a result of 2 suppresses the action. A partial match delivers both the name and the
    // action, with the full number searched.
    EXPECT_EQ(searchWithAction("0301234567", 0, "5551", true), 1);
    EXPECT_STREQ(name, "Anna");
    EXPECT_STREQ(action, "NOTIFY.EXE 0301234567 5551 CH1");
}

TEST_F(CallActionTest, LeftAloneOnHitsEmptiedWhenNotWanted) {
    EXPECT_EQ(searchWithAction("0301234", 0, "5551", true), 2);
    EXPECT_STREQ(action, "untouched");
    // A miss found by walking the list does touch the buffer: if no action is wanted, it is
    // emptied.
    EXPECT_EQ(searchWithAction("0409", 0, "5551", false), 0);
    EXPECT_STREQ(action, "");
    std::strcpy(action, "untouched");
    EXPECT_EQ(searchWithAction("0409", 0, "5551", true), 0) << "a remembered miss builds no action";
    EXPECT_STREQ(action, "untouched");
    EXPECT_FALSE(NRLISTSearchExact(0, nullptr, nullptr, "0409", name, "5551", action, true, 1));
    EXPECT_STREQ(action, "untouched") << "an empty list touches nothing";
}

TEST_F(CallActionTest, NeverLongerThanItsBuffer) {
    dir.write("profile.ini", "[Orbalink]\nAnrufAktion=" + std::string(300, 'a') + "&nr\n");
    const std::string longNumber(100, '9');
    // NRLISTSearchExact is called directly here. It does not answer from a remembered miss, so the
    // same number can be searched repeatedly and the action is built each time.
    EXPECT_FALSE(NRLISTSearchExact(0, nullptr, list, longNumber.c_str(), name, longNumber.c_str(), action, true, 1));
    EXPECT_EQ(std::strlen(action), NRLIST_ACTION_SIZE - 1u);
    EXPECT_EQ(std::string(action), std::string(NRLIST_ACTION_SIZE - 1, 'A'));

    dir.write("profile.ini", "[Orbalink]\nAnrufAktion=run &nr &msn\n");
    const std::string fits(250, '5');  // "RUN 0409 " and 250 characters: 259
    EXPECT_FALSE(NRLISTSearchExact(0, nullptr, list, "0409", name, fits.c_str(), action, true, 1));
    EXPECT_EQ(std::string(action), "RUN 0409 " + fits);
    // One character more would make 9 + 251 = 260, which leaves no room for the terminator. The
    // placeholder then stays whole instead of being filled with a cut number, and appears as &MSN
    // because upper case is applied to the entire text.
    const std::string tooLong(251, '5');
    EXPECT_FALSE(NRLISTSearchExact(0, nullptr, list, "0409", name, tooLong.c_str(), action, true, 1));
    EXPECT_STREQ(action, "RUN 0409 &MSN") << "a replacement that does not fit stays unreplaced";
}

TEST_F(CallActionTest, NoActionConfigured) {
    dir.write("profile.ini", "");
    EXPECT_EQ(searchWithAction("0409", 0, "5551", true), 0);
    // Without a configured action the buffer is emptied, not left as it was.
    EXPECT_STREQ(action, "");
}

}  // namespace
}  // namespace linovex::testing
