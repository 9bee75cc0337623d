// Where the handbook and the language files are found: beside the program, in their folder
// beside it (the build tree's copy, an installed share/linovex), then in the installed data
// folder; and the help folder start-up picks for the chosen language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/runtime/data_folders.h"
#include "app/runtime/monitor_setup.h"
#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "temp_dir.h"

namespace linovex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(DataFolders, ProgramThenItsKindThenBesideTheExecutableThenInstalled) {
    using Folders = std::vector<std::string>;
    EXPECT_EQ(dataFolders("/opt/lx/", "/opt/lx/", kHelpData, "/usr/share/linovex"),
              (Folders{"/opt/lx/", "/opt/lx/help/", "/usr/share/linovex/help/"}));
    EXPECT_EQ(dataFolders("/tmp/demo", "/src/build/src/app/", kLanguageData, "/usr/local/share/linovex/"),
              (Folders{"/tmp/demo/", "/tmp/demo/lang/", "/src/build/src/app/lang/", "/usr/local/share/linovex/lang/"}));
    // An installed program: its program folder is the installed data folder.
    EXPECT_EQ(dataFolders("/usr/share/linovex/", "/usr/bin/", kHelpData, "/usr/share/linovex"),
              (Folders{"/usr/share/linovex/", "/usr/share/linovex/help/", "/usr/bin/help/"}));
    EXPECT_EQ(dataFolders("", "", kHelpData, ""), (Folders{"./", "./help/"}));
}

TEST(FolderHolding, FirstFolderWithAnOrdinaryFile) {
    TempDir dir;
    for (const char* folder : {"a", "b", "c", "d/LINOVEX.HTM"}) std::filesystem::create_directories(dir.file(folder));
    dir.write("b/linovex.htm", "<html>");
    dir.write("c/LINOVEX.HTM", "<html>");
    dir.write("c/LINOVEXE.HTM", "<html>");
    std::filesystem::create_symlink(dir.file("c/LINOVEX.HTM"), dir.file("a/LINOVEXE.HTM"));
    const std::vector<std::string> folders{dir.file("d/"), dir.file("a/"), dir.file("b/"), dir.file("c/")};
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {"a folder of that name is skipped; the name in another case found", "LINOVEX.HTM", dir.file("b/")},
        {"a link to an ordinary file counts", "LINOVEXE.HTM", dir.file("a/")},
        {"missing everywhere", "LINOVEXF.HTM", ""},
        {"empty name", "", ""},
        {"a name reaching into a folder", "../c/LINOVEX.HTM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderHolding(folders, c.file), c.expected);
    }
}

TEST(HelpFolder, TheFolderHoldingTheHandbookOfTheChosenLanguage) {
    TempDir dir;
    ScopedEnv profile("LINOVEX_PROFILE", dir.file("none.ini"));
    ScopedEnv lcAll("LC_ALL", "en_GB.UTF-8");
    std::filesystem::create_directories(dir.file("bin/help"));
    std::filesystem::create_directories(dir.file("bin/lang"));
    dir.write("bin/help/LINOVEX.HTM", "<html>");

    // German: the handbook in the help folder beside the program.
    EXPECT_EQ(setUpProcessValues(dir.file("bin/linovex"), std::nullopt).helpFolder, dir.file("bin/help/"));
    EXPECT_FALSE(LS_isActive());

    // English from the language folder beside the program, with its own handbook.
    dir.write("bin/lang/English.LX", "[Common]\r\nHelp=E\r\n");
    dir.write("bin/help/LINOVEXE.HTM", "<html>");
    EXPECT_EQ(setUpProcessValues(dir.file("bin/linovex"), std::nullopt).helpFolder, dir.file("bin/help/"));
    EXPECT_TRUE(LS_isActive());
    EXPECT_STREQ(LS_Help("LINOVEX.HTM"), "LINOVEXE.HTM");

    // --folder moves the program folder away: the data beside the executable is still found.
    std::filesystem::create_directories(dir.file("demo"));
    EXPECT_EQ(setUpProcessValues(dir.file("bin/linovex"), dir.file("demo")).helpFolder, dir.file("bin/help/"));
    EXPECT_TRUE(LS_isActive());

    // No English handbook anywhere: the program's folder, which the missing-file box names.
    std::filesystem::remove(dir.file("bin/help/LINOVEXE.HTM"));
    EXPECT_EQ(setUpProcessValues(dir.file("bin/linovex"), std::nullopt).helpFolder, dir.file("bin/"));
    lang::resetLanguageStoreForTests();
}

}  // namespace
}  // namespace linovex
