/*
 * Holds the contacts of each configured file in memory, keyed by E.164 number or number prefix,
 * and looks callers up there. check() limits how often load() runs; load() passes each File of
 * state_ to readFile, which compares the file's time and size with the last read, parses it when
 * they differ and replaces the whole File. state_ keeps the order given to setFiles, and find()
 * relies on that order for precedence. After setFiles the book is empty until a load has run.
 */
#include "numbers/contact_book.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "numbers/contact_files.h"
#include "util/files.h"
#include "util/text.h"

namespace linovex {

namespace {

// Problems said by line for each file read; the rest only counted.
constexpr std::size_t kProblemsSaid = 5;

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Pieces that are blank are dropped: " a.csv ; ;b.vcf" gives "a.csv" and "b.vcf". Without a
// further ';' the piece runs to the end of value, and start then lies one beyond it, which ends
// the loop.
std::vector<std::string> splitContactFiles(std::string_view value) {
    std::vector<std::string> files;
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto end = std::min(value.find(';', start), value.size());
        const std::string_view one = trimBlanks(value.substr(start, end - start));
        if (!one.empty()) files.emplace_back(one);
        start = end + 1;
    }
    return files;
}

ContactBook::ContactBook(const NumberReader& reader) : reader_(reader) {}

void ContactBook::setFiles(std::vector<std::string> files) {
    files_ = std::move(files);
    state_.clear();
    for (const std::string& path : files_) {
        File f;
        f.path = path;
        state_.push_back(std::move(f));
    }
}

std::vector<std::string> ContactBook::check(std::uint32_t tickMs) {
    // The unsigned difference stays right when the tick count wraps: with lastCheck_ 4294967000
    // and tickMs 4704 it is 296 + 4704 = 5000, so the files are looked at. checkedOnce_ lets the
    // first call through whatever its tick.
    if (checkedOnce_ && static_cast<std::uint32_t>(tickMs - lastCheck_) < kContactCheckMs) return {};
    checkedOnce_ = true;
    lastCheck_ = tickMs;
    return load();
}

std::vector<std::string> ContactBook::load() {
    std::vector<std::string> said;
    for (File& f : state_) {
        std::vector<std::string> lines = readFile(f);
        said.insert(said.end(), lines.begin(), lines.end());
    }
    return said;
}

std::vector<std::string> ContactBook::readFile(File& f) {
    struct stat st{};
    const bool present = ::stat(f.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!present) {
        // True on the first look as well, so a missing file is said once and then stays quiet
        // until it has been read again.
        const bool wasThere = !f.read || f.present;
        const bool first = !f.read;
        File gone;
        gone.path = f.path;
        gone.read = true;
        f = std::move(gone);
        if (wasThere) return {"contacts file " + f.path + (first ? " cannot be read" : " is gone")};
        return {};
    }
    // f.present is part of the test because a failed read leaves it false: such a file is tried
    // again at each load, even with time and size unchanged.
    if (f.read && f.present && f.size == static_cast<std::int64_t>(st.st_size) && f.mtime.tv_sec == st.st_mtim.tv_sec &&
        f.mtime.tv_nsec == st.st_mtim.tv_nsec) {
        return {};
    }
    File fresh;
    fresh.path = f.path;
    fresh.read = true;
    fresh.present = true;
    fresh.mtime = st.st_mtim;
    fresh.size = static_cast<std::int64_t>(st.st_size);
    std::string content;
    // One byte more than the limit is asked for, so that a file of exactly the limit can be told
    // from a larger one.
    if (!readWholeFile(f.path, content, kMaxContactFileBytes + 1)) {
        fresh.present = false;
        f = std::move(fresh);
        return {"contacts file " + f.path + " cannot be read"};
    }
    std::vector<std::string> said;
    if (content.size() > kMaxContactFileBytes) {
        content.resize(kMaxContactFileBytes);
        said.push_back("contacts file " + f.path + " is larger than " + std::to_string(kMaxContactFileBytes) +
                       " bytes: only its start is read");
    }
    ContactFileContent parsed = looksLikeVCard(fileName(f.path), content) ? readVCards(content) : readContactsCsv(content);
    for (ContactEntry& e : parsed.entries) {
        std::string_view number = trimBlanks(e.number);
        const bool prefix = number.ends_with('*');
        if (prefix) number.remove_suffix(1);
        // number is a view into e.number, so the key has to be made before e.number is moved into
        // the table. The '*' is cut from the view alone; the stored text keeps it.
        const std::string key = prefix ? reader_.e164PrefixOf(number) : reader_.e164Of(number);
        if (key.empty()) {
            parsed.problems.push_back({e.line, "a number that is none: " + escapeUnprintable(e.number)});
            continue;
        }
        auto& table = prefix ? fresh.prefixes : fresh.exact;
        // The first entry of a number in the file wins, as it would in a list read top down.
        if (table.try_emplace(key, Stored{std::move(e.name), std::move(e.number), e.line}).second && prefix) {
            fresh.longestPrefix = std::max(fresh.longestPrefix, key.size());
        }
    }
    // Numbers refused above were added behind the parser's own problems; sorting brings both into
    // line order before the first few are said.
    std::sort(parsed.problems.begin(), parsed.problems.end(),
              [](const ContactProblem& a, const ContactProblem& b) { return a.line < b.line; });
    fresh.problems = parsed.problems.size();
    for (std::size_t i = 0; i < parsed.problems.size() && i < kProblemsSaid; ++i) {
        said.push_back(f.path + ":" + std::to_string(parsed.problems[i].line) + ": " + parsed.problems[i].what);
    }
    if (!parsed.problems.empty()) {
        said.push_back("contacts file " + f.path + ": " + std::to_string(parsed.problems.size()) +
                       " entries not read, " + std::to_string(fresh.exact.size() + fresh.prefixes.size()) + " read");
    }
    f = std::move(fresh);
    return said;
}

std::optional<ContactMatch> ContactBook::find(std::string_view e164) const {
    if (e164.empty()) return std::nullopt;
    const std::string key(e164);
    // Exact entries of all files come before any prefix, so an exact entry in the last file beats
    // a prefix in the first.
    for (const File& f : state_) {
        if (const auto it = f.exact.find(key); it != f.exact.end()) {
            return ContactMatch{it->second.name, f.path, it->second.line, it->second.written, false};
        }
    }
    // The longest prefix over all files; between equal lengths the file named first.
    std::optional<ContactMatch> best;
    std::size_t bestLength = 0;
    for (const File& f : state_) {
        // Lengths up to bestLength are not tried, which keeps the earlier file on a tie: after a
        // match of 5 characters, a file whose longestPrefix is 8 is tried at 8, 7 and 6.
        for (std::size_t n = std::min(f.longestPrefix, key.size()); n > bestLength; --n) {
            const auto it = f.prefixes.find(key.substr(0, n));
            if (it == f.prefixes.end()) continue;
            best = ContactMatch{it->second.name, f.path, it->second.line, it->second.written, true};
            bestLength = n;
            break;
        }
    }
    return best;
}

std::size_t ContactBook::size() const {
    std::size_t n = 0;
    // A number held by two files counts twice; repeated within one file it counts once.
    for (const File& f : state_) n += f.exact.size() + f.prefixes.size();
    return n;
}

std::size_t ContactBook::problemCount() const {
    std::size_t n = 0;
    for (const File& f : state_) n += f.problems;
    return n;
}

}  // namespace linovex
