// The book over real files: one contact found by every way of writing its number, the
// longest prefix naming a switchboard's extensions, files read again when they change, and
// what cannot be read said with file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "numbers/contact_book.h"
#include "temp_dir.h"
#include "util/files.h"

namespace linovex {
namespace {

class ContactBookTest : public ::testing::Test {
protected:
    // write: a new file in the place of the old one, as an editor saves it.
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = dir_.file(name);
        EXPECT_TRUE(replaceFileAtomically(path, content));
        return path;
    }

    testing::TempDir dir_;
    const std::string folder_ = dir_.path();
    NumberReader reader_{{.country = "DE", .areaCode = "030", .language = "de"}};
};

TEST_F(ContactBookTest, EveryFormOfANumberFindsItsContact) {
    const std::string vcf = write("people.vcf", "BEGIN:VCARD\nFN:Anna\nTEL:030 1234567\nEND:VCARD\n");
    ContactBook book(reader_);
    book.setFiles({vcf});
    EXPECT_TRUE(book.load().empty());
    for (const char* line : {"0301234567", "0049301234567", "1234567"}) {
        SCOPED_TRACE(line);
        const auto match = book.find(reader_.read(line).e164);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->name, "Anna");
        EXPECT_EQ(match->file, vcf);
        EXPECT_EQ(match->line, 3u);
        EXPECT_EQ(match->written, "030 1234567");
        EXPECT_FALSE(match->prefix);
    }
    EXPECT_FALSE(book.find("").has_value());
    EXPECT_FALSE(book.find("+49301234568").has_value());
}

TEST_F(ContactBookTest, LongestPrefixNamesTheExtensions) {
    const std::string csv = write("office.csv",
                                  "Name;Nummer\nFirma;+49 30 1234*\nEinkauf;+49 30 12345*\nChefin;030 1234500\n");
    ContactBook book(reader_);
    book.setFiles({csv});
    EXPECT_TRUE(book.load().empty());
    EXPECT_EQ(book.find("+49301234999")->name, "Firma");
    EXPECT_EQ(book.find("+49301234567")->name, "Einkauf");
    EXPECT_TRUE(book.find("+49301234567")->prefix);
    EXPECT_EQ(book.find("+49301234500")->name, "Chefin");  // an exact entry before any prefix
    EXPECT_FALSE(book.find("+49301233999").has_value());
}

TEST_F(ContactBookTest, ReadAgainWhenChangedAndProblemsSaid) {
    const std::string csv = write("a.csv", "Name,Number\nAnna,030 1234567\n");
    const std::string missing = folder_ + "none.vcf";
    ContactBook book(reader_);
    book.setFiles(splitContactFiles(" " + csv + " ;; " + missing + ";"));
    ASSERT_EQ(book.files().size(), 2u);
    std::vector<std::string> said = book.check(1000);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(missing), std::string::npos);
    EXPECT_EQ(book.find("+49301234567")->name, "Anna");

    // A changed file (another size) is read at the next check after the interval, not before.
    write("a.csv", "Name,Number\nBert,030 1234567\nnobody,xyz\nCarla,0401234567\n");
    EXPECT_TRUE(book.check(1000 + kContactCheckMs - 1).empty());
    EXPECT_EQ(book.find("+49301234567")->name, "Anna");
    said = book.check(1000 + kContactCheckMs);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], csv + ":3: a number that is none: xyz");
    EXPECT_NE(said[1].find("1 entries not read, 2 read"), std::string::npos) << said[1];
    EXPECT_EQ(book.find("+49301234567")->name, "Bert");
    EXPECT_EQ(book.problemCount(), 1u);
    EXPECT_TRUE(book.load().empty());  // unchanged: neither read nor said again

    // A file that is gone takes its entries with it, said once.
    ASSERT_EQ(::unlink(csv.c_str()), 0);
    EXPECT_EQ(book.load().size(), 1u);
    EXPECT_TRUE(book.load().empty());
    EXPECT_FALSE(book.find("+49301234567").has_value());
}

TEST_F(ContactBookTest, OnlyRegularFilesAndBoundedSize) {
    const std::string fifo = folder_ + "pipe.vcf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ContactBook book(reader_);
    book.setFiles({fifo});
    EXPECT_EQ(book.load().size(), 1u);  // said, and the read did not wait for a writer
    EXPECT_EQ(book.size(), 0u);
}

}  // namespace
}  // namespace linovex
