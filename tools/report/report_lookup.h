#pragma once
// linovex-report --lookup: what the monitor shows for a number and why.
#include <string>
#include <string_view>

#include "numbers/number_directory.h"
#include "phonebook/phone_book.h"

namespace linovex::report {

// lookupText: the number as the line would show it, read by numbers: its E.164 form, place
// and kind, the phone-book entry that names it (its place in phoneBookPath, counted from 1)
// and the contact entry (file and line), and the name the monitor shows, one "label: value"
// line each; "none" where nothing matched. phoneBook may be null (no phone book). Text is
// UTF-8.
std::string lookupText(std::string_view number, NumberDirectory& numbers, const NRLIST* phoneBook,
                       const std::string& phoneBookPath);

}  // namespace linovex::report
