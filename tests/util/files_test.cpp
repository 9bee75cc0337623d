/*
 * Exercises the file helpers on real files: finding names with wildcards, sizes, stream modes with
 * Windows-style sharing, and the refusal of what is not a regular file. Each test works in a
 * TempDir of its own, so no file passes from one test to the next. Calls that could hang on a FIFO
 * or an endless device run through finishesWithin with a limit of 10 and must come back as Passed.
 * Streams are closed before a later open of the same file unless the clash itself is under test,
 * because an open stream can refuse the next one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "irregular_files.h"
#include "temp_dir.h"
#include "util/files.h"

namespace {

using linovex::testing::finishesWithin;
using linovex::testing::RunOutcome;
using linovex::testing::TempDir;

TEST(FileExist, OrdinaryFilesOnlyWithWildcardsAndWithoutCase) {
    TempDir dir;
    dir.write("TELBOOK.DAT", "x");
    dir.write("Deutsch.lx", "");
    dir.write("a[1].txt", "");
    std::filesystem::create_directory(dir.file("folder.lx"));
    // Kept apart from dir so that a match of *.* here can come only from README, a name without a
    // point.
    TempDir plain;  // names without a point only
    plain.write("README", "");
    // path() ends in '/', so cutting one character gives the bare folder; the rows below try both
    // forms together with a separate name.
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);  // without the final '/'
    struct Case {
        const char* name;
        std::string path;
        // Null leaves the path to stand alone.
        const char* file;
        bool expected;
    };
    // The bracket rows tell literal names from glob patterns: as a character set, a[1].* would ask
    // for a1.something and miss a[1].txt, yet the row expects a match.
    const Case cases[] = {
        {"exact", dir.file("TELBOOK.DAT"), nullptr, true},
        {"other case", dir.file("telbook.dat"), nullptr, true},
        {"folder and name, separator inserted", folder, "telbook.dat", true},
        {"folder path ending in a separator", dir.path(), "TELBOOK.DAT", true},
        {"empty name means the path alone", dir.file("TELBOOK.DAT"), "", true},
        {"a folder is not a file", folder, nullptr, false},
        {"wildcard matches a file", dir.file("*.LX"), nullptr, true},
        {"wildcard matching only a folder", dir.file("folder.*"), nullptr, false},
        {"star dot star", dir.file("*.*"), nullptr, true},
        {"star dot star also matches names without a point", plain.file("*.*"), nullptr, true},
        {"name dot star", dir.file("telbook.*"), nullptr, true},
        {"name dot star, other case", dir.file("TELBOOK.*"), nullptr, true},
        {"question mark and dot star", dir.file("t?lbook.*"), nullptr, true},
        {"dot star needs the point", plain.file("README.*"), nullptr, false},
        {"bracket stands for itself", dir.file("a[1].*"), nullptr, true},
        {"bracket is no character set", dir.file("a[0-9].*"), nullptr, false},
        {"bracket name matches itself only", dir.file("a1.*"), nullptr, false},
        {"missing", dir.file("LINOVEX.TXT"), nullptr, false},
        {"missing folder", dir.file("none/x"), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FILE_Exist(c.path.c_str(), c.file), c.expected);
    }
}

// A missing file and a folder both give 0, so a caller cannot tell either from an empty file by
// size alone. 300001 does not fit into 16 bits; a size cut to that width would come out as 37857.
TEST(FileGetSize, SizeOrZero) {
    TempDir dir;
    dir.write("TRACE.TXT", std::string(300001, 'x'));
    EXPECT_EQ(FILE_GetSize(dir.file("TRACE.TXT").c_str()), 300001u);
    EXPECT_EQ(FILE_GetSize(dir.file("trace.txt").c_str()), 300001u);
    EXPECT_EQ(FILE_GetSize(dir.file("none").c_str()), 0u);
    EXPECT_EQ(FILE_GetSize(dir.path().c_str()), 0u);
}

// Returns the whole content from the start, wherever the stream stood, and leaves the stream open
// for the caller.
std::string readAll(std::FILE* f) {
    std::string s;
    char buffer[64];
    // C requires a flush or a repositioning between writing and reading on one stream; rewind does
    // this, so the function may follow fputs directly.
    std::rewind(f);
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) s.append(buffer, n);
    return s;
}

TEST(FileFopen, ModesAsOnWindows) {
    TempDir dir;
    EXPECT_EQ(FILE_fopen(dir.file("missing").c_str(), "rb", false), nullptr);
    EXPECT_EQ(FILE_fopen(dir.file("missing").c_str(), "w+", false), nullptr);  // "+" never creates

    dir.write("book", "content");
    std::FILE* f = FILE_fopen(dir.file("BOOK").c_str(), "w+", false);  // read and write, no truncate
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "content");
    std::fclose(f);

    f = FILE_fopen(dir.file("log").c_str(), "a", false);
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    std::fclose(f);
    // The first stream had to be closed before this, since an append open lets others read but not
    // write.
    f = FILE_fopen(dir.file("log").c_str(), "at", false);
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(dir.read("log"), "one\ntwo\n");

    f = FILE_fopen(dir.file("log").c_str(), "wb", false);  // truncates
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(dir.read("log"), "");
    // The file was first made by the append open further up, so these permissions come from that
    // creation.
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("log").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // a created file is writable
}

// In standard C, "a+" creates a missing file; here it needs an existing one, like the other "+"
// modes. Writes still go to the end: "hello" plus "X" reads back as "helloX".
TEST(FileFopen, AppendPlusKeepsTheContent) {
    TempDir dir;
    dir.write("log", "hello");
    std::FILE* f = FILE_fopen(dir.file("log").c_str(), "a+", false);
    ASSERT_NE(f, nullptr);
    std::fputs("X", f);
    EXPECT_EQ(readAll(f), "helloX");
    std::fclose(f);
    EXPECT_EQ(dir.read("log"), "helloX");
    EXPECT_EQ(FILE_fopen(dir.file("none").c_str(), "a+", false), nullptr) << "\"+\" never creates";
}

// Every pair of opens the sharing table knows, against the Windows rule: a second open
// succeeds when its access is allowed by the first one's sharing and the first one's access
// is allowed by its own sharing.
TEST(FileFopen, SharingTableForEveryPair) {
    // Single bits, so that access and sharing can be compared with masks.
    enum : unsigned { Read = 1, Write = 2 };
    struct Way {
        const char* name;
        const char* mode;
        bool exclusive;
        // What this open does with the file itself.
        unsigned access;
        // What this open lets others do while it lasts; 0 shuts everyone out.
        unsigned othersMay;
    };
    // The exclusive flag changes the outcome for "+" and "r" only: the rows for "a" and "w" have
    // the same rights with and without it.
    const Way ways[] = {
        {"+ exclusive", "r+b", true, Read | Write, 0},
        {"+", "r+b", false, Read | Write, Read | Write},
        {"a+", "a+", false, Read | Write, Read | Write},
        {"r exclusive", "rb", true, Read, 0},
        {"r", "rb", false, Read, Read | Write},
        {"a exclusive", "ab", true, Write, Read},
        {"a", "a", false, Write, Read},
        {"w exclusive", "wb", true, Write, 0},
        {"w", "w", false, Write, 0},
    };
    TempDir dir;
    const std::string path = dir.write("shared", "data");
    for (const Way& first : ways) {
        for (const Way& second : ways) {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            // An open is refused when it needs a bit the other does not share. "r" then "a": Write
            // is within Read|Write and Read is within Read, so both masks give 0 and the pair is
            // allowed. "a" then "a": Write & ~Read leaves 2, so the second is refused.
            const bool allowed = (second.access & ~first.othersMay) == 0 && (first.access & ~second.othersMay) == 0;
            // Rows with "w" empty the file, which does no harm here because only the success of
            // the opens is checked. Both streams are closed at the end of each round; one left
            // open would refuse the first open of a later pair.
            std::FILE* a = FILE_fopen(path.c_str(), first.mode, first.exclusive);
            ASSERT_NE(a, nullptr);
            std::FILE* b = FILE_fopen(path.c_str(), second.mode, second.exclusive);
            EXPECT_EQ(b != nullptr, allowed);
            if (b != nullptr) std::fclose(b);
            std::fclose(a);
        }
    }
}

TEST(FileFopen, ExclusiveOpeningDeniesOthers) {
    TempDir dir;
    dir.write("telbook.dat", "x");
    std::FILE* holder = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", true);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false), nullptr);
    // The denial lasts as long as the stream, so the two shared opens below need this close.
    std::fclose(holder);
    std::FILE* a = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false);
    std::FILE* b = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false);  // shared readers
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    std::fclose(a);
    std::fclose(b);
}

// A FIFO, a device or a folder in a file's place counts as a file that cannot be opened: the
// open neither waits for a writer nor reads endless bytes.
TEST(RegularFilesOnly, FifosDevicesAndFoldersAreRefusedAtOnce) {
    TempDir dir;
    ASSERT_TRUE(linovex::testing::makeFifo(dir.file("fifo")));
    ASSERT_TRUE(linovex::testing::linkToZeroDevice(dir.file("zero")));
    std::filesystem::create_directory(dir.file("folder"));
    for (const char* name : {"fifo", "zero", "folder"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        EXPECT_EQ(finishesWithin(10,
                                 [&] {
                                     std::string bytes;
                                     // Cleared so that EINVAL must come from this call. The &&
                                     // chain runs from left to right, which reads errno before the
                                     // later calls can change it.
                                     errno = 0;
                                     return linovex::openRegularFile(path, O_RDONLY) == -1 && errno == EINVAL &&
                                            !linovex::readWholeFile(path, bytes) && bytes.empty() &&
                                            FILE_fopen(path.c_str(), "rb", false) == nullptr &&
                                            FILE_fopen(path.c_str(), "r+b", false) == nullptr;
                                 }),
                  RunOutcome::Passed);
        // Writers: the appends of the call log and the trace, and the stream modes that write.
        EXPECT_EQ(finishesWithin(10,
                                 [&] {
                                     // NotOpened shows that the append ended at the open, before
                                     // any byte was written.
                                     return linovex::appendToFile(path, "line\r\n") == linovex::AppendResult::NotOpened &&
                                            FILE_fopen(path.c_str(), "a", false) == nullptr &&
                                            FILE_fopen(path.c_str(), "wb", false) == nullptr;
                                 }),
                  RunOutcome::Passed);
    }
    // Checked after the writers, since a "wb" that removed and recreated the name would leave a
    // regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo"))) << "nothing was put in its place";
}

TEST(RegularFilesOnly, ReadsAreBoundedAndDescriptorsBlockAgain) {
    TempDir dir;
    const std::string path = dir.write("LCR.INI", "0123456789");
    std::string bytes;
    // Reaching the limit is no failure: the call returns true with the first 4 of the 10 bytes, so
    // a caller cannot see from the result that the text was cut.
    EXPECT_TRUE(linovex::readWholeFile(path, bytes, 4));
    EXPECT_EQ(bytes, "0123");
    const int fd = linovex::openRegularFile(path, O_RDONLY);
    ASSERT_GE(fd, 0);
    // The caller gets an ordinary blocking descriptor, and the next check wants it closed on exec
    // so that started programs do not inherit it.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::lseek(fd, 6, SEEK_SET), 6);
    // bytes still holds "0123" from the read above; the exact "6789" shows that the old content is
    // replaced, not extended.
    EXPECT_TRUE(linovex::readOpenFile(fd, bytes));
    EXPECT_EQ(bytes, "6789") << "from the position to the end";
    ::close(fd);

    const int created = linovex::openRegularFile(dir.file("LINOVEX.TXT"), O_WRONLY | O_CREAT | O_APPEND);
    ASSERT_GE(created, 0);
    EXPECT_TRUE(linovex::writeAll(created, "line\r\n"));
    ::close(created);
    // Opens the existing file anew and must add behind the first line.
    EXPECT_EQ(linovex::appendToFile(dir.file("LINOVEX.TXT"), "next\r\n"), linovex::AppendResult::Written);
    EXPECT_EQ(dir.read("LINOVEX.TXT"), "line\r\nnext\r\n");
}

}  // namespace
