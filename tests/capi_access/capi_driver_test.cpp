#include <gtest/gtest.h>

#include "capi/access/capi_driver.h"
#include "temp_dir.h"

namespace linovex::capi {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(FindCapiDriver, MissingEverywhere) {
    TempDir empty;
    const DriverSearch search{{empty.path(), empty.path() + "sub"}, "libcapi20-absent.so.3", true};
    EXPECT_FALSE(FindCapiDriver(search).has_value());
    SystemCapiDriverSource source(search);
    EXPECT_FALSE(source.FindCapiDriver());
    EXPECT_EQ(source.load(), nullptr);
}

TEST(FindCapiDriver, FoldersInOrderThenTheLoader) {
    TempDir first;
    TempDir second;
    second.write("libfake.so.3", "x");
    EXPECT_EQ(FindCapiDriver({{first.path(), second.path()}, "libfake.so.3", false}), second.file("libfake.so.3"));
    first.write("libfake.so.3", "x");
    EXPECT_EQ(FindCapiDriver({{first.path(), second.path()}, "libfake.so.3", false}), first.file("libfake.so.3"));
    // A folder of that name is no driver file.
    TempDir third;
    third.write("placeholder", "");
    EXPECT_FALSE(FindCapiDriver({{third.path().substr(0, third.path().size() - 1) + "/.."}, "", false}).has_value());
    // Not in any folder, but the loader knows it.
    EXPECT_EQ(FindCapiDriver({{first.path()}, "libc.so.6", true}), "libc.so.6");
}

TEST(FindCapiDriver, EnvironmentNamesAnotherFile) {
    TempDir folder;
    {
        ScopedEnv env(kCapiLibraryVariable, folder.file("libcapi20.so.3"));
        const DriverSearch search = defaultDriverSearch();
        EXPECT_EQ(search.folders, std::vector<std::string>{folder.path().substr(0, folder.path().size() - 1)});
        EXPECT_FALSE(search.loaderSearchPath);
        EXPECT_FALSE(FindCapiDriver(search).has_value());
    }
    const DriverSearch standard = defaultDriverSearch();
    ASSERT_EQ(standard.folders.size(), 3u);
    EXPECT_EQ(standard.folders[1], "/usr/lib");
    EXPECT_EQ(standard.folders[2], "/lib");
    EXPECT_EQ(standard.fileName, "libcapi20.so.3");
}

// A file that is no loadable library, or a library without the entry points, is refused
// without a crash.
TEST(LoadCapiDriver, UnusableFilesAreRefused) {
    TempDir folder;
    EXPECT_EQ(loadCapiDriver(folder.write("libcapi20.so.3", "not a library")), nullptr);
    EXPECT_EQ(loadCapiDriver("libm.so.6"), nullptr);
    EXPECT_EQ(loadCapiDriver(folder.file("missing.so")), nullptr);
}

TEST(LoadCapiDriver, TheInstalledLibraryHasAllEntryPoints) {
    const auto path = FindCapiDriver(defaultDriverSearch());
    if (!path) GTEST_SKIP() << "libcapi20 is not installed";
    const auto driver = loadCapiDriver(*path);
    ASSERT_NE(driver, nullptr);
    const CapiFunctions& f = driver->functions();
    EXPECT_TRUE(f.registerApplication) << "registerApplication";
    EXPECT_TRUE(f.release) << "release";
    EXPECT_TRUE(f.putMessage) << "putMessage";
    EXPECT_TRUE(f.getMessage) << "getMessage";
    EXPECT_TRUE(f.waitForMessage) << "waitForMessage";
    EXPECT_TRUE(f.getManufacturer) << "getManufacturer";
    EXPECT_TRUE(f.getVersion) << "getVersion";
    EXPECT_TRUE(f.getProfile) << "getProfile";
    EXPECT_TRUE(f.isInstalled) << "isInstalled";
    EXPECT_TRUE(f.fileNo) << "fileNo";
}

}  // namespace
}  // namespace linovex::capi
