#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "irregular_files.h"
#include "temp_dir.h"
#include "util/instance_lock.h"

namespace {

using linovex::InstanceLock;
using linovex::InstanceLockResult;
using linovex::testing::ScopedEnv;
using linovex::testing::TempDir;

// One monitor per log folder: the same folder, however it is written, is refused while the
// first holds it; another folder is not; the lock goes with its holder.
TEST(InstanceLock, OnePerLogFolder) {
    TempDir runtime;
    TempDir logs;
    std::filesystem::create_directory(logs.file("a"));
    std::filesystem::create_directory(logs.file("b"));
    ASSERT_EQ(::symlink(logs.file("a").c_str(), logs.file("link").c_str()), 0);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path());

    auto first = std::make_unique<InstanceLock>();
    ASSERT_EQ(first->take(logs.path() + "a/"), InstanceLockResult::Taken);
    struct Case {
        const char* name;
        std::string folder;
        InstanceLockResult expected;
    };
    const Case cases[] = {
        {"the same folder", logs.path() + "a/", InstanceLockResult::HeldElsewhere},
        {"without the final slash", logs.path() + "a", InstanceLockResult::HeldElsewhere},
        {"through . and ..", logs.path() + "b/../a/.", InstanceLockResult::HeldElsewhere},
        {"through a link", logs.path() + "link", InstanceLockResult::HeldElsewhere},
        {"another folder", logs.path() + "b/", InstanceLockResult::Taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceLock second;
        EXPECT_EQ(second.take(c.folder), c.expected);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(runtime.file("linovex.lock")));
    first.reset();
    InstanceLock after;
    EXPECT_EQ(after.take(logs.path() + "a"), InstanceLockResult::Taken);
}

// Without a runtime folder, or with something other than a file in the lock's place, nothing
// is locked and the monitor runs; a FIFO does not hold it up.
TEST(InstanceLock, UnavailableWithoutAUsableRuntimeFolder) {
    TempDir runtime;
    {
        ScopedEnv relative("XDG_RUNTIME_DIR", "run");
        InstanceLock lock;
        EXPECT_EQ(lock.take("/tmp"), InstanceLockResult::Unavailable);
    }
    ASSERT_TRUE(linovex::testing::makeFifo(runtime.file("linovex.lock")));
    EXPECT_EQ(linovex::testing::finishesWithin(10,
                                               [&] {
                                                   InstanceLock lock;
                                                   return lock.take("/tmp", runtime.path()) ==
                                                          InstanceLockResult::Unavailable;
                                               }),
              linovex::testing::RunOutcome::Passed);
}

}  // namespace
