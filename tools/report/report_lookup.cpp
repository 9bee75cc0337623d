#include "report_lookup.h"

#include <algorithm>

#include "util/text.h"

namespace linovex::report {

namespace {

// Text from a file, shown on a terminal: no control character gets through.
std::string printable(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return s;
}

// line: one labelled line; every value passes printable (file names and places too).
std::string line(const char* label, const std::string& value) {
    std::string out = label;
    out += ':';
    out.append(12 - std::min<std::size_t>(11, out.size()), ' ');
    return out + (value.empty() ? std::string("none") : printable(value)) + "\n";
}

}  // namespace

std::string lookupText(std::string_view number, NumberDirectory& numbers, const NRLIST* phoneBook,
                       const std::string& phoneBookPath) {
    const NumberDescription d = numbers.describe(number);
    std::string out = line("number", escapeUnprintable(number));
    out += line("E.164", d.facts.e164);
    out += line("place", d.facts.place);
    out += line("type", d.facts.type);
    // The phone book's exact entry, as the monitor's search takes it first.
    std::string shown;
    std::string entry;
    std::size_t index = 1;
    for (const NRLIST* n = phoneBook; n != nullptr; n = n->next, ++index) {
        if (number.empty() || number != n->number) continue;
        shown = printable(cp1252ToUtf8(n->name));
        entry = shown + " (" + phoneBookPath + ", entry " + std::to_string(index) + ")";
        break;
    }
    out += line("phone book", entry);
    std::string contact;
    if (d.contact) {
        contact = printable(d.contact->name) + " (" + d.contact->file + ", line " + std::to_string(d.contact->line) + ": " +
                  escapeUnprintable(d.contact->written) + (d.contact->prefix ? ", a prefix" : "") + ")";
        if (shown.empty()) shown = printable(d.contact->name);
    }
    out += line("contacts", contact);
    // Without a name the window shows the place.
    out += line("shown", shown.empty() && !d.facts.place.empty() ? d.facts.place + " (the place)" : shown);
    return out;
}

}  // namespace linovex::report
