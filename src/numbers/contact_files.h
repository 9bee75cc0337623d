#pragma once
// The readers of contact files: vCard (3.0 and 4.0, and the 2.1 habits phones still write)
// and CSV with a header row. Both take the file's bytes and give its entries with the line
// each began on; what cannot be read is a problem with its line, never the end of the read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linovex {

// ContactEntry: one number of a contact. name is UTF-8; number as the file writes it.
struct ContactEntry {
    std::string name;
    std::string number;
    std::string kind;  // vCard: the TEL's types as written ("cell,voice"); CSV: the column's header
    std::size_t line = 0;  // 1-based, of the TEL line (vCard) or of the record (CSV)
};

struct ContactProblem {
    std::size_t line = 0;
    std::string what;  // English, e.g. "a line longer than 8192 bytes"
};

struct ContactFileContent {
    std::vector<ContactEntry> entries;
    std::vector<ContactProblem> problems;
};

// kMaxContactLine: the longest logical line (vCard, after unfolding) or record (CSV) taken.
inline constexpr std::size_t kMaxContactLine = 8192;
// kMaxContactEntries: the most entries one file gives; the rest is one problem.
inline constexpr std::size_t kMaxContactEntries = 100000;

// looksLikeVCard: by the name's extension ".vcf"/".vcard" (any case), else by content
// starting with "BEGIN:VCARD" (after a byte-order mark and blank lines).
bool looksLikeVCard(std::string_view fileName, std::string_view content);

// readVCards: every TEL of every card, named by FN, else by N ("Given Family"). Folded lines
// are unfolded; ENCODING=QUOTED-PRINTABLE (with its soft line breaks) and CHARSET are decoded;
// text that is not UTF-8 is read as Windows-1252. A card without a name, a TEL without digits,
// a card not ended, a line too long are problems.
ContactFileContent readVCards(std::string_view content);

// readContactsCsv: RFC 4180 records (quoted fields with "" and line breaks, CRLF or LF); the
// separator is the one of ',', ';' and TAB the header row holds most of. The header row names
// the columns, compared without regard to case and blanks around them:
//   name:   "name", "anzeigename", "display name", "full name", "kontakt", "contact";
//           without one, "first name"/"vorname" and "last name"/"nachname" joined.
//   number: "number", "nummer", "telefon", "telefonnummer", "phone", "phone number", "tel",
//           "mobile", "mobil", "handy", and every header beginning with "phone" or "telefon"
//           that says no "type" or "label" ("Phone 1 - Value").
// Every number column of a record gives an entry; an empty one is skipped. A file without a
// name or number column is one problem (line 1).
ContactFileContent readContactsCsv(std::string_view content);

}  // namespace linovex
