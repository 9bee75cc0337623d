#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "temp_dir.h"
#include "util/files.h"

namespace {

using linovex::testing::TempDir;

TEST(FileExist, OrdinaryFilesOnlyWithWildcardsAndWithoutCase) {
    TempDir dir;
    dir.write("TELBOOK.DAT", "x");
    dir.write("Deutsch.lx", "");
    std::filesystem::create_directory(dir.file("folder.lx"));
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);  // without the final '/'
    struct Case {
        const char* name;
        std::string path;
        const char* file;
        bool expected;
    };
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
        {"missing", dir.file("LINOVEX.TXT"), nullptr, false},
        {"missing folder", dir.file("none/x"), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FILE_Exist(c.path.c_str(), c.file), c.expected);
    }
}

TEST(FileGetSize, SizeOrZero) {
    TempDir dir;
    dir.write("TRACE.TXT", std::string(300001, 'x'));
    EXPECT_EQ(FILE_GetSize(dir.file("TRACE.TXT").c_str()), 300001u);
    EXPECT_EQ(FILE_GetSize(dir.file("trace.txt").c_str()), 300001u);
    EXPECT_EQ(FILE_GetSize(dir.file("none").c_str()), 0u);
    EXPECT_EQ(FILE_GetSize(dir.path().c_str()), 0u);
}

std::string readAll(std::FILE* f) {
    std::string s;
    char buffer[64];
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
    f = FILE_fopen(dir.file("log").c_str(), "at", false);
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(dir.read("log"), "one\ntwo\n");

    f = FILE_fopen(dir.file("log").c_str(), "wb", false);  // truncates
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(dir.read("log"), "");
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("log").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // a created file is writable
}

TEST(FileFopen, ExclusiveOpeningDeniesOthers) {
    TempDir dir;
    dir.write("telbook.dat", "x");
    std::FILE* holder = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", true);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false), nullptr);
    std::fclose(holder);
    std::FILE* a = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false);
    std::FILE* b = FILE_fopen(dir.file("telbook.dat").c_str(), "rb", false);  // shared readers
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    std::fclose(a);
    std::fclose(b);
}

}  // namespace
