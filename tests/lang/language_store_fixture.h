#pragma once
// A test fixture around the process-wide language store: a fresh program folder, a user
// profile of its own, and a store reset before and after every test.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "temp_dir.h"

namespace linovex::testing {

class LanguageStoreTest : public ::testing::Test {
protected:
    void SetUp() override { lang::resetLanguageStoreForTests(); }
    void TearDown() override { lang::resetLanguageStoreForTests(); }

    // useLanguageFile: writes content as the language file "test.LX" of the program folder
    // and makes the store use it.
    void useLanguageFile(std::string_view content) {
        folder.write("test.LX", content);
        ASSERT_TRUE(LS_init(folder.path().c_str(), "LX", "test", true));
    }

    TempDir folder;
    TempDir home;
    ScopedEnv profileEnv{"LINOVEX_PROFILE", home.file("profile.ini")};
};

}  // namespace linovex::testing
