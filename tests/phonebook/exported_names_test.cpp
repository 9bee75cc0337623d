#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "phonebook/phone_book.h"

namespace {

// Other programs call the phone book and prefix helpers by name from the shared library.
TEST(PhoneBookExports, NamesInTheSharedLibrary) {
    void* library = ::dlopen(LINOVEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const char* name : {"LCR_StripProvider", "LCR_TestProvider", "NRLISTRead", "NRLISTFree", "NRLISTCheck",
                             "NRLISTSearch", "NRLISTSearchExact", "NummernFilter", "GetAmtsKennziffer"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(::dlsym(library, name), nullptr);
    }
    // A name from the library behaves as the one linked in.
    auto* filter = reinterpret_cast<char* (*)(char*)>(::dlsym(library, "NummernFilter"));
    ASSERT_NE(filter, nullptr);
    char number[] = "+49 (30) 123-45";
    EXPECT_STREQ(filter(number), "493012345");
    ::dlclose(library);
}

}  // namespace
