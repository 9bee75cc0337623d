// linovex-report --lookup's text, written out by hand: a number named by the phone book, one
// named by a contact's prefix entry, and one nothing names.
#include <gtest/gtest.h>

#include <string>

#include "report_lookup.h"
#include "temp_dir.h"

namespace linovex::report {
namespace {

// Compares the whole text lookupText returns for four numbers, all looked up in one
// NumberDirectory with country DE and a contacts file of two entries. The contacts have to be
// loaded before the first lookup, and load must return nothing.
TEST(ReportLookup, WhatMatchedAndWhy) {
    testing::TempDir dir;
    const std::string contacts = dir.write("office.csv", "Name,Number\nAnna,030 1234567\nFirma,+49 40 1234*\n");
    NumberSettings settings;
    settings.country = "DE";
    settings.contacts = {contacts};
    NumberDirectory numbers(settings, "de");
    ASSERT_TRUE(numbers.contacts().load().empty());
    // Declared before first, which points to it. The list therefore reads Other, then Muster K,
    // and the match is reported as entry 2.
    NRLIST second{"Muster K", "0301234567", "", nullptr};
    NRLIST first{"Other", "0409999999", "", &second};

    EXPECT_EQ(lookupText("0301234567", numbers, &first, "/pb/telbook.dat"),
              "number:     0301234567\n"
              "E.164:      +49301234567\n"
              "place:      Berlin\n"
              "type:       fixed_line\n"
              "phone book: Muster K (/pb/telbook.dat, entry 2)\n"
              "contacts:   Anna (" + contacts + ", line 2: 030 1234567)\n"
              "shown:      Muster K\n");
    EXPECT_EQ(lookupText("0401234555", numbers, nullptr, ""),
              "number:     0401234555\n"
              "E.164:      +49401234555\n"
              "place:      Hamburg\n"
              "type:       fixed_line\n"
              "phone book: none\n"
              "contacts:   Firma (" + contacts + ", line 3: +49 40 1234*, a prefix)\n"
              "shown:      Firma\n");
    EXPECT_EQ(lookupText("015112345678", numbers, &first, "/pb/telbook.dat"),
              "number:     015112345678\n"
              "E.164:      +4915112345678\n"
              "place:      none\n"
              "type:       mobile\n"
              "phone book: none\n"
              "contacts:   none\n"
              "shown:      none\n");
    // Two digits give no E.164 form, and place and type then read none as well.
    EXPECT_EQ(lookupText("21", numbers, nullptr, ""),
              "number:     21\nE.164:      none\nplace:      none\ntype:       none\nphone book: none\n"
              "contacts:   none\nshown:      none\n");
}

}  // namespace
}  // namespace linovex::report
