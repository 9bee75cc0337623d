/*
 * Turns the bytes of a contacts file, vCard or CSV, into entries of name, number, kind and line,
 * and gathers what it could not use as problems with line numbers. looksLikeVCard tells which
 * reader fits. For vCards, physical lines are joined to logical ones and parsed as properties, and
 * a Card collects names and numbers until its END line turns them into entries. For CSV, the
 * separator is taken from the first line, the text is split into records, and columns are chosen
 * by their titles. Nothing is kept between calls, and numbers stay text: ContactBook decides
 * whether they are valid.
 */
#include "numbers/contact_files.h"

#include <algorithm>
#include <array>
#include <optional>

#include "util/text.h"

namespace linovex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && equalsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The mark would otherwise stick to the first word, and neither "BEGIN" nor the first CSV title
// would be recognised.
std::string_view withoutByteOrderMark(std::string_view s) {
    return s.starts_with(kByteOrderMark) ? s.substr(kByteOrderMark.size()) : s;
}

// Text as UTF-8: as it stands when it is UTF-8, else read as Windows-1252 (a file written by
// an older program), so a name never carries broken sequences on.
std::string asUtf8(std::string_view s) {
    // Only the verdict of decodeUtf8 counts here. The string is judged as a whole: "M\xFCller" is
    // no UTF-8, so all of it is read as Windows-1252 and gives "Müller".
    std::u32string ignored;
    return decodeUtf8(s, ignored) ? std::string(s) : cp1252ToUtf8(s);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Yields bytes, not characters: "=C3=BC" becomes the two bytes C3 BC, which are "ü" once read as
// UTF-8. An '=' without two hex digits behind it stays as it is.
std::string decodeQuotedPrintable(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size()) {
            const int high = hexValue(s[i + 1]);
            const int low = hexValue(s[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// vCard text values escape ',', ';', '\' and line breaks with a backslash.
std::string unescapeText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            // An escaped line break becomes a blank, so a name stays on one line; any other
            // escaped character stands for itself, as in "Meier\, Co". A backslash at the very end
            // is kept.
            out.push_back(next == 'n' || next == 'N' ? ' ' : next);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The components of a structured value (N), split at unescaped ';'.
std::vector<std::string> components(std::string_view s) {
    // Starts with one part, so the result is never empty. Escapes are copied with their backslash
    // for unescapeText to resolve after the split: "Meier\;Co;Eva" gives "Meier\;Co" and "Eva".
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            parts.back() += s[i];
            parts.back() += s[++i];
        } else if (s[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += s[i];
        }
    }
    return parts;
}

// One logical line of a vCard: "group.NAME;PARAM=a,b;FLAG:value".
struct Property {
    std::string name;                                        // upper case, without group
    std::vector<std::pair<std::string, std::string>> params;  // names upper case; a bare flag has name "TYPE"
    std::string value;
};

// Splits at the first ':' outside quotes, then the head at each ';' outside quotes. For
// item1.TEL;TYPE="work,voice";PREF:+49 30 1 the name is TEL, the params are TYPE "work,voice" and
// TYPE "pref", and the value is "+49 30 1". Returns nothing when there is no such ':'.
std::optional<Property> parseProperty(std::string_view line) {
    std::size_t colon = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    Property p;
    p.value = std::string(line.substr(colon + 1));
    std::string_view head = line.substr(0, colon);
    std::vector<std::string_view> pieces;
    quoted = false;
    std::size_t start = 0;
    // Runs one step past the end to push the last piece, so pieces has at least one element even
    // for an empty head and pieces.front() below is valid.
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            pieces.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string_view name = trimBlanks(pieces.front());
    if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    for (const char c : name) p.name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string_view piece = trimBlanks(pieces[i]);
        const auto eq = piece.find('=');
        std::string key = eq == std::string_view::npos ? std::string("TYPE") : lower(piece.substr(0, eq));
        for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        std::string value(eq == std::string_view::npos ? piece : piece.substr(eq + 1));
        std::erase(value, '"');
        p.params.emplace_back(std::move(key), lower(value));
    }
    return p;
}

// Joins the values of a repeated parameter: TYPE=work and TYPE=cell give "work,cell". The key must
// be given in upper case; the values come back in lower case, and "" means the parameter is
// absent.
std::string param(const Property& p, std::string_view key) {
    std::string joined;
    for (const auto& [k, v] : p.params) {
        if (k != key) continue;
        if (!joined.empty()) joined += ',';
        joined += v;
    }
    return joined;
}

// The property's value as UTF-8 text: quoted-printable and the character set decoded.
std::string textValue(const Property& p) {
    std::string raw = p.value;
    // Quoted-printable has to be undone first, since the character set describes the bytes it
    // encodes. A named set other than UTF-8 is read as Windows-1252; with none named, asUtf8
    // judges by the bytes.
    if (param(p, "ENCODING") == "quoted-printable") raw = decodeQuotedPrintable(raw);
    const std::string charset = param(p, "CHARSET");
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") return cp1252ToUtf8(raw);
    return asUtf8(raw);
}

// The card being read. fn and n still hold their backslash escapes, and the entries in tels get
// their name when the card ends, because FN may follow TEL.
struct Card {
    std::size_t line = 0;
    std::string fn;
    std::string n;
    std::vector<ContactEntry> tels;
};

// Physical lines with their numbers; CRLF, LF and a lone CR all end one.
struct PhysicalLine {
    // A view into the text given to physicalLines, which must outlive it.
    std::string_view text;
    std::size_t number = 0;
};

std::vector<PhysicalLine> physicalLines(std::string_view s) {
    std::vector<PhysicalLine> lines;
    std::size_t number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n' || s[i] == '\r') {
            // Empty lines are kept, but a line end at the very end adds no further line:
            // "a\r\nb\n" gives "a" as 1 and "b" as 2.
            if (i < s.size() || start < s.size()) lines.push_back({s.substr(start, i - start), number});
            // Takes CRLF as one end. Counted as two it would put the numbers out and insert an
            // empty line, which would break off a folded line.
            if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') ++i;
            start = i + 1;
            ++number;
        }
    }
    return lines;
}

}  // namespace

bool looksLikeVCard(std::string_view fileName, std::string_view content) {
    // The file name's ending settles it; other names are judged by whether the content begins with
    // a card, so cards in a file named .txt are found too.
    if (endsWithNoCase(fileName, ".vcf") || endsWithNoCase(fileName, ".vcard")) return true;
    std::string_view s = withoutByteOrderMark(content);
    while (!s.empty() && (s.front() == '\r' || s.front() == '\n' || s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return startsWithNoCase(s, "BEGIN:VCARD");
}

ContactFileContent readVCards(std::string_view content) {
    ContactFileContent out;
    const std::vector<PhysicalLine> lines = physicalLines(withoutByteOrderMark(content));
    Card current;
    Card* card = nullptr;  // &current while a card is open
    auto problem = [&out](std::size_t line, std::string what) { out.problems.push_back({line, std::move(what)}); };
    auto finishCard = [&]() {
        std::string name(trimBlanks(unescapeText(card->fn)));
        if (name.empty() && !card->n.empty()) {
            const std::vector<std::string> parts = components(card->n);
            std::string joined;
            // N: family; given; additional; prefixes; suffixes. People say the given name first.
            for (const std::size_t k : {std::size_t{3}, std::size_t{1}, std::size_t{2}, std::size_t{0}, std::size_t{4}}) {
                // A value may have fewer than five components. "Meier;Eva;;Dr." is taken in the
                // order 3, 1, 2, 0, 4: "Dr.", "Eva", an empty one skipped, "Meier", and no
                // component 4, which gives "Dr. Eva Meier".
                if (k >= parts.size()) continue;
                const std::string part(trimBlanks(unescapeText(parts[k])));
                if (part.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += part;
            }
            name = joined;
        }
        if (name.empty()) {
            // A card without a name matters only when it has numbers to lose; the problem carries
            // the line of its BEGIN.
            if (!card->tels.empty()) problem(card->line, "a card without a name (FN or N)");
        } else {
            for (ContactEntry& tel : card->tels) {
                // The limit holds for the whole file, not for one card. The break leaves the
                // card's remaining numbers out with a single problem.
                if (out.entries.size() >= kMaxContactEntries) {
                    problem(tel.line, "more entries than the file may give");
                    break;
                }
                tel.name = name;
                out.entries.push_back(std::move(tel));
            }
        }
        card = nullptr;
    };

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = lines[i].number;
        std::string logical(lines[i].text);
        bool tooLong = logical.size() > kMaxContactLine;
        // Soft breaks are followed only where the line names this encoding: a base64 value may end
        // in '=' too, and would otherwise swallow the property after it.
        const bool quotedPrintable = logical.find("QUOTED-PRINTABLE") != std::string::npos ||
                                     logical.find("quoted-printable") != std::string::npos;
        // Folded lines go on with a blank; quoted-printable values (2.1) with a soft break "=".
        while (i + 1 < lines.size()) {
            const std::string_view next = lines[i + 1].text;
            if (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
                // Only the first blank belongs to the fold: "FN:Eva Mei" followed by " er" becomes
                // "FN:Eva Meier".
                if (!tooLong) logical += next.substr(1);
            } else if (quotedPrintable && !logical.empty() && logical.back() == '=') {
                if (!tooLong) {
                    // The '=' of the break goes before the next line is added: "M=C3=" and
                    // "=BCller" join to "M=C3=BCller", which decodes to "Müller".
                    logical.pop_back();
                    logical += next;
                }
            } else {
                break;
            }
            // Once over the limit no more text is added, but lines beginning with a blank are
            // still consumed, so the rest of a long folded value is not taken for properties of
            // its own.
            tooLong = tooLong || logical.size() > kMaxContactLine;
            ++i;
        }
        if (tooLong) {
            problem(number, "a line longer than " + std::to_string(kMaxContactLine) + " bytes");
            continue;
        }
        if (trimBlanks(logical).empty()) continue;
        const std::optional<Property> p = parseProperty(logical);
        if (!p) {
            if (card) problem(number, "a line without ':'");
            continue;
        }
        if (p->name == "BEGIN" && equalsNoCase(trimBlanks(p->value), "VCARD")) {
            // A new BEGIN drops the open card together with its numbers and reports it at the line
            // where it began.
            if (card) {
                problem(card->line, "a card not ended (END:VCARD)");
            }
            current = Card{};
            current.line = number;
            card = &current;
            continue;
        }
        // Properties count only inside a card; after an END, card is null until the next BEGIN.
        if (!card) continue;  // text between cards
        if (p->name == "END" && equalsNoCase(trimBlanks(p->value), "VCARD")) {
            finishCard();
        } else if (p->name == "FN") {
            card->fn = textValue(*p);
        } else if (p->name == "N") {
            card->n = textValue(*p);
        } else if (p->name == "TEL") {
            std::string value(trimBlanks(textValue(*p)));
            // 4.0 writes the number as a tel: URI, perhaps with parameters (";ext=12").
            if (startsWithNoCase(value, "tel:")) value.erase(0, 4);
            if (const auto semicolon = value.find(';'); semicolon != std::string::npos) value.erase(semicolon);
            // Asks for a single digit and no more; ContactBook refuses what has digits but forms
            // no number.
            if (std::none_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                problem(number, "a TEL without digits");
                continue;
            }
            ContactEntry entry;
            entry.number = std::move(value);
            entry.kind = param(*p, "TYPE");
            entry.line = number;
            card->tels.push_back(std::move(entry));
        }
    }
    // Entries are made at END alone, so a card cut off by the end of the content adds none of its
    // numbers.
    if (card) problem(card->line, "a card not ended (END:VCARD)");
    return out;
}

namespace {

// One CSV record's fields and the line it began on.
struct CsvRecord {
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool tooLong = false;
};

// Splits the text into records and notes the line each began on, counting line breaks within
// quoted fields. Blank lines come out as records with one empty field, which the caller skips.
// Records finished before an unclosed quote are still returned.
std::vector<CsvRecord> csvRecords(std::string_view s, char separator, std::vector<ContactProblem>& problems) {
    std::vector<CsvRecord> records;
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        CsvRecord record;
        record.line = line;
        record.fields.emplace_back();
        std::size_t length = 0;
        bool ended = false;
        while (i < s.size() && !ended) {
            std::string& field = record.fields.back();
            // A quote opens a quoted field only while the field is empty; further in it is an
            // ordinary character. Text after the closing quote is added to the same field.
            if (s[i] == '"' && field.empty()) {
                // A quoted field: "" is a quote, line breaks belong to the field.
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    if (s[i] == '"') {
                        // A doubled quote stands for one: "Eva ""Evi"" Meier" in the file gives
                        // Eva "Evi" Meier.
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (s[i] == '\n') ++line;
                    // length runs over all fields of the record. Bytes beyond the limit are
                    // counted but not stored, and the count later sets tooLong.
                    if (++length <= kMaxContactLine) field += s[i];
                    ++i;
                }
                if (!closed) {
                    // The open field has taken everything up to the end of the content, so there
                    // is nothing left to split and this record is dropped.
                    problems.push_back({record.line, "a quoted field not closed"});
                    return records;
                }
                continue;
            }
            const char c = s[i++];
            if (c == separator) {
                record.fields.emplace_back();
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && i < s.size() && s[i] == '\n') ++i;
                ++line;
                ended = true;
            } else if (++length <= kMaxContactLine) {
                field += c;
            }
        }
        record.tooLong = length > kMaxContactLine;
        records.push_back(std::move(record));
    }
    return records;
}

char csvSeparator(std::string_view s) {
    const std::string_view header = s.substr(0, s.find_first_of("\r\n"));
    constexpr std::array kCandidates{',', ';', '\t'};
    char best = ',';
    std::ptrdiff_t most = 0;
    for (const char c : kCandidates) {
        const auto n = std::count(header.begin(), header.end(), c);
        // Strictly more is needed to replace the best, so a tie goes to the earlier candidate and
        // a header without any of them gets ','. "Name;Telefon;Mobil" has two ';' and no ',', so
        // ';' is taken.
        if (n > most) most = n, best = c;
    }
    return best;
}

bool oneOf(const std::string& header, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return header == n; });
}

// Expects a trimmed title in lower case. Beside the fixed titles it takes numbered ones such as
// "phone 1 - value", while "phone 1 - type" is refused because that column describes a number and
// holds none.
bool isNumberHeader(const std::string& h) {
    if (oneOf(h, {"number", "nummer", "telefon", "telefonnummer", "phone", "phone number", "tel", "mobile", "mobil",
                  "handy"})) {
        return true;
    }
    const bool phoneLike = h.starts_with("phone") || h.starts_with("telefon");
    return phoneLike && h.find("type") == std::string::npos && h.find("typ") == std::string::npos &&
           h.find("label") == std::string::npos;
}

}  // namespace

ContactFileContent readContactsCsv(std::string_view content) {
    ContactFileContent out;
    const std::string_view s = withoutByteOrderMark(content);
    const std::vector<CsvRecord> records = csvRecords(s, csvSeparator(s), out.problems);
    if (records.empty()) return out;
    std::optional<std::size_t> nameColumn;
    std::optional<std::size_t> firstColumn;
    std::optional<std::size_t> lastColumn;
    std::vector<std::size_t> numberColumns;
    const CsvRecord& header = records.front();
    // The first fitting column serves as name, first name and last name, while every number column
    // is kept. "Vorname;Nachname;Telefon;Mobil" gives first name 0, last name 1 and numbers 2 and
    // 3.
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        const std::string h = lower(trimBlanks(header.fields[k]));
        if (!nameColumn && oneOf(h, {"name", "anzeigename", "display name", "full name", "kontakt", "contact"})) {
            nameColumn = k;
        } else if (!firstColumn && oneOf(h, {"first name", "vorname"})) {
            firstColumn = k;
        } else if (!lastColumn && oneOf(h, {"last name", "nachname"})) {
            lastColumn = k;
        } else if (isNumberHeader(h)) {
            numberColumns.push_back(k);
        }
    }
    if ((!nameColumn && !firstColumn && !lastColumn) || numberColumns.empty()) {
        out.problems.push_back({header.line, "no header naming a name and a number column"});
        return out;
    }
    auto fieldOf = [](const CsvRecord& r, std::optional<std::size_t> k) {
        // A record may be shorter than the header; a column it lacks reads as empty, as does one
        // the header does not have.
        return k && *k < r.fields.size() ? std::string(trimBlanks(r.fields[*k])) : std::string();
    };
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        if (record.fields.size() == 1 && trimBlanks(record.fields[0]).empty()) continue;  // a blank line
        if (record.tooLong) {
            out.problems.push_back({record.line, "a record longer than " + std::to_string(kMaxContactLine) + " bytes"});
            continue;
        }
        std::string name = fieldOf(record, nameColumn);
        // Decided for each record: where the name column is empty or absent, first and last name
        // are joined, with a blank only when both are there.
        if (name.empty()) {
            name = fieldOf(record, firstColumn);
            const std::string last = fieldOf(record, lastColumn);
            if (!name.empty() && !last.empty()) name += ' ';
            name += last;
        }
        name = asUtf8(name);
        for (const std::size_t k : numberColumns) {
            const std::string number = fieldOf(record, k);
            if (number.empty()) continue;
            if (name.empty()) {
                out.problems.push_back({record.line, "a number without a name"});
                // One problem is enough for the record, since its other numbers would lack the
                // name just the same.
                break;
            }
            if (out.entries.size() >= kMaxContactEntries) {
                out.problems.push_back({record.line, "more entries than the file may give"});
                return out;
            }
            // Each number column filled gives an entry of its own under the same name, and the
            // column's title, as the file writes it, becomes the kind.
            out.entries.push_back({name, number, std::string(trimBlanks(header.fields[k])), record.line});
        }
    }
    return out;
}

}  // namespace linovex
