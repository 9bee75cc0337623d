/*
 * Checks how telbook.dat becomes a linked list and when it is read again. Most tests write a file
 * into the fixture's folder, read it into the fixture's list and compare the nodes. NRLISTRead
 * replaces the list unconditionally and reports the file's packed date and time; NRLISTCheck takes
 * that stamp back and reads only if the file's stamp now differs. A stamp of zero stands for a
 * file that was missing or could not be opened, so the next check tries again. Both calls may free
 * the list they are given, so the returned pointer must replace the old one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "phone_book_fixture.h"
#include "irregular_files.h"

namespace linovex::testing {
namespace {

// setModified: gives the file a local modification time.
void setModified(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies on that day. A fixed 0
    // would shift the local hour of summer dates, and the expected packed times with it.
    t.tm_isdst = -1;
    // The first element is the access time and the second the modification time; the stamp under
    // test comes from the second.
    const timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    // A fatal assertion leaves only this helper, and it needs a function that returns void.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Holds copies as strings, so that comparisons go by content and the expected values can be
// written as plain literals.
struct Node {
    std::string name, number, secondNumber;
};
std::vector<Node> nodes(const NRLIST* list) {
    std::vector<Node> out;
    for (; list != nullptr; list = list->next) out.push_back({list->name, list->number, list->secondNumber});
    return out;
}

using PhoneBookReadTest = PhoneBookTest;

TEST_F(PhoneBookReadTest, RecordFields) {
    setLineAccessDigit("0");
    const std::string thirty = "123456789012345678901234567890";
    const std::string forty = thirty + "1234567890";
    // The third value is the record type, which decides the fate of the second number: types 0 and
    // 2 keep it, type 1 puts the line-access digit in front, and type 3 drops it. The number ends
    // at the first F, so "030F123" gives "030". Both numbers also lose characters that cannot be
    // dialled. Whether a record is skipped depends on the number before filtering: "" is skipped,
    // while "abc" stays as an entry with an empty number. For Emil the cut to 30 comes before the
    // digit is added, so 31 characters result.
    writeBook({
        {"Anna", "0301234567F", 0, "0401"},
        {"Bert", "+49 (30) 123-45", 1, "301234"},
        {"Carl", "030F123", 2, "(040) 99"},
        {"Dora", "0302", 3, "0403"},  // other types have no second number
        {"", "", 0, "0404"},           // no number: skipped
        {"M\xFC" "ller & S\xF6hne", "0305", 0xFF, ""},
        {"Emil", "-0306", 1, forty},  // second number cut to 30, digit in front
        {thirty, thirty, 0, forty},   // fields without any terminator
        {"Fine", "abc", 0, "0407"},    // a number that filters to nothing is still an entry
    });
    read();
    const std::vector<Node> got = nodes(list);
    const std::vector<Node> expected = {
        {"Anna", "0301234567", "0401"},
        {"Bert", "493012345", "0301234"},
        {"Carl", "030", "04099"},
        {"Dora", "0302", ""},
        {"M\xFC" "ller & S\xF6hne", "0305", ""},
        {"Emil", "-0306", "0" + thirty},
        {thirty, thirty, thirty},
        {"Fine", "", "0407"},
    };
    // Fatal, because the loop below indexes both vectors by the size of one.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].number, expected[i].number);
        EXPECT_EQ(got[i].secondNumber, expected[i].secondNumber);
    }
}

TEST_F(PhoneBookReadTest, LineAccessDigitOnlyForTypeOneWhenSet) {
    writeBook({{"Anna", "0301", 1, "301234"}});
    // The fixture has cleared the remembered digit, so this read looks for the settings file,
    // finds none and leaves the second number as stored.
    read();  // no sms.ini
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->secondNumber, "301234");
}

TEST_F(PhoneBookReadTest, BrokenAndUnusualFiles) {
    const std::string record = telbookRecord({"Anna", "0301", 0, ""});
    struct FileCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> names;
    };
    // Only complete records count, so a cut or surplus tail is dropped and the records before it
    // remain. All-zero records have an empty number and are skipped. Records of 0xFF bytes have a
    // number field that is not empty, so they stay as entries with 30-character names.
    const FileCase cases[] = {
        {"empty file", "", {}},
        {"127 bytes", record.substr(0, 127), {}},
        {"truncated last record", record + telbookRecord({"Bert", "0302", 0, ""}).substr(0, 100), {"Anna"}},
        {"one byte over", record + "\x01", {"Anna"}},
        {"all zero", std::string(3 * kTelbookRecordSize, '\0'), {}},
        {"all 0xFF", std::string(2 * kTelbookRecordSize, '\xFF'), {std::string(30, '\xFF'), std::string(30, '\xFF')}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("telbook.dat", c.bytes);
        read();
        EXPECT_EQ(names(list), c.names);
        // Zero is reserved for a file that is not there, so even an empty file must yield a real
        // date.
        EXPECT_NE(date, 0) << "the file exists, so it has a date";
    }
}

TEST_F(PhoneBookReadTest, ManyRecordsKeepFileOrder) {
    std::vector<TelbookEntry> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back({"N" + std::to_string(i), "0" + std::to_string(i), 0, ""});
    writeBook(entries);
    read();
    const std::vector<std::string> got = names(list);
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_EQ(got.front(), "N0");
    EXPECT_EQ(got[2500], "N2500");
    EXPECT_EQ(got.back(), "N4999");
}

TEST_F(PhoneBookReadTest, MissingFileGivesNoListAndZeroStamp) {
    writeBook({{"Anna", "0301", 0, ""}});
    read();
    ASSERT_NE(list, nullptr);
    ::unlink(dir.file("telbook.dat").c_str());
    read();  // frees the old list (the sanitizer build checks for leaks)
    EXPECT_EQ(list, nullptr);
    // The read must overwrite the stamp of the earlier successful read. If that stayed, the caller
    // would hold no list together with a stamp that claims one.
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
}

TEST_F(PhoneBookReadTest, UpperCaseFileNameIsFound) {
    dir.write("TELBOOK.DAT", telbookFile({{"Anna", "0301", 0, ""}}));
    read();
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});
}

TEST_F(PhoneBookReadTest, PackedDosDateAndTimeOfModification) {
    writeBook({{"Anna", "0301", 0, ""}});
    // The odd second is deliberate: 11 / 2 gives 5, so seconds 10 and 11 share one packed time.
    setModified(dir.file("telbook.dat"), 2024, 5, 6, 17, 30, 11);
    read();
    // Date: year-1980 in bits 9-15, month in 5-8, day in 0-4: 44<<9 | 5<<5 | 6.
    EXPECT_EQ(date, 22694);
    // Time: hour in bits 11-15, minute in 5-10, seconds/2 in 0-4: 17<<11 | 30<<5 | 5.
    EXPECT_EQ(time, 35781);
}

TEST_F(PhoneBookReadTest, DatesOutsideThePackedRangeStillCountAsAFile) {
    writeBook({{"Anna", "0301", 0, ""}});
    setModified(dir.file("telbook.dat"), 1975, 3, 1, 12, 0, 0);
    std::uint16_t d = 0, t = 0;  // as after a missing file
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});
    // The value is 0 + 32 + 1 = 33. It must not be 0, or the check above would take the file for
    // one still missing and read nothing.
    EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1) << "1 January 1980, the first packed date";
    EXPECT_EQ(t, 0);

    writeBook({{"Bert", "0302", 0, ""}});
    setModified(dir.file("telbook.dat"), 2110, 3, 1, 12, 0, 0);
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(names(list), std::vector<std::string>{"Bert"});
    // The value is 65024 + 384 + 31 = 65439. Without the clamp, 2110 - 1980 = 130 would not fit
    // into the seven bits of the year.
    EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31) << "31 December 2107, the last packed date";
    EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);
}

TEST_F(PhoneBookReadTest, CheckReadsOnceUntilTheFileChanges) {
    writeBook({{"Anna", "0301", 0, ""}});
    setModified(dir.file("telbook.dat"), 2024, 5, 6, 17, 30, 0);
    // A zero stamp matches no existing file, so the first check is bound to read.
    std::uint16_t d = 0, t = 0;
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});
    EXPECT_EQ(t, (17 << 11) | (30 << 5));

    // New content with the same stamp is not read.
    writeBook({{"Bert", "0302", 0, ""}});
    // Writing the file gave it a new modification time, so the old one has to be put back to make
    // the stamps equal.
    setModified(dir.file("telbook.dat"), 2024, 5, 6, 17, 30, 0);
    const NRLIST* before = list;
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(list, before);
    // A freed address can be handed out again, so an equal pointer alone would not prove that
    // nothing was read.
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});

    // A new time is.
    setModified(dir.file("telbook.dat"), 2024, 5, 6, 17, 32, 0);
    // The packed time goes from 35776 to 35840 while the date stays the same, so the time alone
    // must be enough to trigger a read.
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(names(list), std::vector<std::string>{"Bert"});
    EXPECT_EQ(t, (17 << 11) | (32 << 5));

    // So is a new date at the same time of day.
    writeBook({{"Carl", "0303", 0, ""}});
    setModified(dir.file("telbook.dat"), 2024, 5, 7, 17, 32, 0);
    // Here the time is equal and only the date differs, which fails if the check compares the time
    // alone.
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(names(list), std::vector<std::string>{"Carl"});
    EXPECT_EQ(d, (44 << 9) | (5 << 5) | 7);

    // A vanished file leaves the list as it is.
    ::unlink(dir.file("telbook.dat").c_str());
    before = list;
    // This differs from NRLISTRead, which drops the list when the file is missing. A check keeps
    // the last known entries.
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &d, &t);
    EXPECT_EQ(list, before);
    EXPECT_EQ(names(list), std::vector<std::string>{"Carl"});
}

TEST_F(PhoneBookReadTest, FileThatCannotBeOpenedIsTriedAgainAtTheNextCheck) {
    writeBook({{"Anna", "0301", 0, ""}});
    const int holder = ::open(dir.file("telbook.dat").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so it also conflicts with a second open
    // in the same process. That lets one test play both the writer and the reader.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);  // the writer holds it exclusively
    read();
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
    ::close(holder);
    // Closing the holder released the lock. The failed read left a zero stamp, so this check sees
    // a difference although the file itself never changed.
    list = NRLISTCheck(folder().c_str(), folder().c_str(), list, &date, &time);
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});
    EXPECT_NE(date, 0);
}

// A FIFO or an endless device in the phone book's or the settings file's place is a file that
// cannot be opened: no wait for a writer, no endless reading.
TEST_F(PhoneBookReadTest, FifosAndDevicesAreNoPhoneBook) {
    struct Case {
        const char* name;
        const char* file;
        bool fifo;
    };
    const Case cases[] = {
        {"telbook.dat is a FIFO", "telbook.dat", true},
        {"telbook.dat is /dev/zero", "TELBOOK.DAT", false},
        {"sms.ini is a FIFO", "sms.ini", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // Type 1 makes the read ask for the line-access digit, which is what leads it to the FIFO
        // in place of sms.ini.
        if (std::string(c.file) == "sms.ini") folder.write("telbook.dat", telbookRecord({"Anna", "0301", 1, "5"}));
        ASSERT_TRUE(c.fifo ? makeFifo(folder.file(c.file)) : linkToZeroDevice(folder.file(c.file)));
        const bool bookReadable = std::string(c.file) == "sms.ini";
        // The limit turns a read that would block or run forever into a failed case instead of a
        // hung test run.
        EXPECT_EQ(finishesWithin(10,
                                 [&] {
                                     // A remembered digit would answer without opening sms.ini,
                                     // and the FIFO would never be tried.
                                     forgetAmtsKennziffer();
                                     // Starting at 1 shows that the zeros expected for an
                                     // unreadable book were really written by the read.
                                     std::uint16_t d = 1, t = 1;
                                     NRLIST* got = NRLISTRead(folder.path().c_str(), folder.path().c_str(), nullptr,
                                                              &d, &t);
                                     const std::vector<std::string> expected =
                                         bookReadable ? std::vector<std::string>{"Anna"} : std::vector<std::string>{};
                                     // Without the settings file there is no line-access digit.
                                     const bool ok = names(got) == expected &&
                                                     (got == nullptr || std::string(got->secondNumber) == "5") &&
                                                     (bookReadable || (d == 0 && t == 0));
                                     // The check must not hang either. It takes over the list, so
                                     // its result is freed and the old pointer is not.
                                     NRLIST* again = NRLISTCheck(folder.path().c_str(), folder.path().c_str(), got,
                                                                 &d, &t);
                                     NRLISTFree(again);
                                     return ok;
                                 }),
                  RunOutcome::Passed);
    }
}

TEST_F(PhoneBookReadTest, NullArguments) {
    writeBook({{"Anna", "0301", 0, ""}});
    list = NRLISTRead(folder().c_str(), folder().c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(names(list), std::vector<std::string>{"Anna"});
    // Without a stamp to compare, the check hands the list back unchanged.
    EXPECT_EQ(NRLISTCheck(folder().c_str(), folder().c_str(), list, nullptr, nullptr), list);
    // The old list is passed as null on purpose: the fixture's list stays valid and is freed once,
    // in TearDown.
    EXPECT_EQ(NRLISTRead(nullptr, nullptr, nullptr, &date, &time), nullptr);
    EXPECT_EQ(date, 0);
    NRLISTFree(nullptr);
}

}  // namespace
}  // namespace linovex::testing
