#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phonebook/phone_book.h"
#include "phonebook/provider_prefix.h"
#include "telbook_builder.h"
#include "temp_dir.h"

namespace linovex::testing {

// A fresh process state for every test: own profile, no remembered line-access
// digit, empty search slots, the prefix switch back at "LCR.INI decides", and a folder that
// serves as phone book and settings folder.
class PhoneBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        NRLISTFree(NRLISTRead(nullptr, nullptr, nullptr, nullptr, nullptr));  // empties the slots
        forgetAmtsKennziffer();
        resetLcrBuiltInRules();
    }
    void TearDown() override {
        NRLISTFree(list);
    }

    std::string folder() const { return dir.path(); }
    void writeBook(const std::vector<TelbookEntry>& entries) const { dir.write("telbook.dat", telbookFile(entries)); }
    void setLineAccessDigit(const std::string& value) const {
        dir.write("sms.ini", "[Telefon]\r\nAmt=" + value + "\r\n");
    }
    // read: (re)reads the folder's phone book into list.
    void read() { list = NRLISTRead(folder().c_str(), folder().c_str(), list, &date, &time); }

    struct Found {
        int result;
        std::string name;
    };
    // search: NRLISTSearch as the monitor calls it (channel 0, no action).
    Found search(const std::string& number, int slot = 1) {
        char name[NRLIST_NAME_SIZE] = "junk";
        const int result = NRLISTSearch(0, folder().c_str(), folder().c_str(), list, number.c_str(), name, "5551",
                                        nullptr, false, slot);
        return {result, name};
    }

    TempDir dir;
    ScopedEnv profileFile{"LINOVEX_PROFILE", dir.file("profile.ini")};
    NRLIST* list = nullptr;
    std::uint16_t date = 0xFFFF;
    std::uint16_t time = 0xFFFF;
};

// names: the names of the list in order.
inline std::vector<std::string> names(const NRLIST* list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) out.emplace_back(list->name);
    return out;
}

}  // namespace linovex::testing
