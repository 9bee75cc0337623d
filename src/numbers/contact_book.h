#pragma once
// ContactBook: the contacts of the files the profile names (key "Contacts", ';' between
// files), each number in E.164 once loaded, so that "030 1234567", "+49 30 1234567" and
// "0049301234567" find the same contact. An entry ending in '*' ("+49301234*") names every
// number it begins, the longest such entry winning. Files are read again when their time or
// size changes; what cannot be read is counted and said, never the end of the monitor.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "numbers/number_reader.h"

namespace linovex {

// ContactMatch: which entry named a number.
struct ContactMatch {
    std::string name;     // UTF-8
    std::string file;     // as the profile names it
    std::size_t line = 0;
    std::string written;  // the number as the file writes it
    bool prefix = false;  // an entry ending in '*'
};

// kMaxContactFileBytes: the most of one contact file read: some 20,000 cards, read in well
// under a second, so a check never holds the engine up for long.
inline constexpr std::size_t kMaxContactFileBytes = std::size_t{4} * 1024 * 1024;
// kContactCheckMs: how often check() looks at the files' times at most.
inline constexpr std::uint32_t kContactCheckMs = 5000;

// splitContactFiles: the files of the profile's value, blanks around each and empty ones dropped.
std::vector<std::string> splitContactFiles(std::string_view value);

class ContactBook {
public:
    // The reader gives the E.164 forms; it must outlive the book.
    explicit ContactBook(const NumberReader& reader);

    // setFiles: the files from now on (read at the next check or load).
    void setFiles(std::vector<std::string> files);
    const std::vector<std::string>& files() const { return files_; }

    // load: reads every file whose time or size differs from the last read (all of them the
    // first time); a file that is gone or no regular file empties its entries. Returns what
    // to say: per file read, its problems (the first few with their lines) and a count, UTF-8
    // lines without line end; nothing when all was well.
    std::vector<std::string> load();
    // check: load() when kContactCheckMs passed since the last look (tickMs: a tick count in
    // milliseconds, wrapping), else nothing.
    std::vector<std::string> check(std::uint32_t tickMs);

    // find: the entry for an E.164 number: an exact one, else the longest prefix entry;
    // nothing for "" or no match. Files named first win between equal entries.
    std::optional<ContactMatch> find(std::string_view e164) const;

    std::size_t size() const;  // entries held
    // problemCount: malformed entries of the last reads of all files.
    std::size_t problemCount() const;

private:
    struct Stored {
        std::string name;
        std::string written;
        std::size_t line = 0;
    };
    struct File {
        std::string path;
        bool read = false;  // looked at once
        bool present = false;
        std::timespec mtime{};
        std::int64_t size = -1;
        std::unordered_map<std::string, Stored> exact;   // by E.164
        std::unordered_map<std::string, Stored> prefixes;  // by E.164 prefix
        std::size_t longestPrefix = 0;
        std::size_t problems = 0;
    };

    std::vector<std::string> readFile(File& file);

    const NumberReader& reader_;
    std::vector<std::string> files_;
    std::vector<File> state_;
    bool checkedOnce_ = false;
    std::uint32_t lastCheck_ = 0;
};

}  // namespace linovex
