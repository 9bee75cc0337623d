#include "phonebook/provider_prefix.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace linovex {

namespace {

constexpr std::string_view kLcrFileName = "LCR.INI";
constexpr std::string_view kDetectionSection = "LCR-Detection";
// The profile call that lists the keys fills a buffer of this many characters (every key
// followed by its terminator); keys that would not fit are not seen.
constexpr std::size_t kKeyListCapacity = 19999;
// A key's value is read into a buffer of 99 characters before it is taken as a number.
constexpr std::size_t kValueChars = 99;

struct BuiltInRule {
    std::string_view prefix;
    std::size_t removed;  // also the length the number must exceed
};
// Applied one after the other: 0100xx first, then 010xx on what is left.
constexpr BuiltInRule kBuiltInRules[] = {{"0100", 6}, {"010", 5}};

// One-way: set by the first folder whose LCR.INI names no detection key.
bool LcrBuiltInRules = false;

std::vector<std::string> detectionKeys(const std::string& path) {
    std::vector<std::string> keys = ini::sectionKeys(path, kDetectionSection);
    std::size_t used = 0;
    std::size_t kept = 0;
    for (; kept < keys.size(); ++kept) {
        const std::size_t need = keys[kept].size() + 1;
        // The list ends in a second terminator, so one character stays free.
        if (used + need >= kKeyListCapacity) break;
        used += need;
    }
    keys.resize(kept);
    // A key without a name would begin every number; the profile list cannot even carry it.
    std::erase_if(keys, [](const std::string& k) { return k.empty(); });
    return keys;
}

// removedCount: the key's value as a count of characters; text that is no number, and a
// negative number, remove nothing.
std::size_t removedCount(const std::string& path, const std::string& key) {
    const std::string value = ini::readString(path, kDetectionSection, key, "");
    const long n = parseLeadingInt(std::string_view(value).substr(0, kValueChars));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool startsWith(std::string_view number, std::string_view prefix) {
    return number.substr(0, prefix.size()) == prefix;
}

// matchingKeyCount: for the first key that begins the number and removes fewer characters
// than the number has, how many it removes; nothing when no key matches.
std::optional<std::size_t> matchingKeyCount(const std::string& path, const std::vector<std::string>& keys,
                                            std::string_view number) {
    for (const std::string& key : keys) {
        if (!startsWith(number, key)) continue;
        const std::size_t n = removedCount(path, key);
        if (number.size() > n) return n;
    }
    return std::nullopt;
}

void removeLeading(char* number, std::size_t count) {
    const std::size_t len = std::strlen(number);
    std::memmove(number, number + count, len - count + 1);
}

std::string lcrPath(const char* folder) { return joinPath(folder, std::string(kLcrFileName)); }

}  // namespace

void resetLcrBuiltInRules() { LcrBuiltInRules = false; }

}  // namespace linovex

char* LCR_StripProvider(char* number, const char* folder) {
    using namespace linovex;
    if (number == nullptr) return nullptr;
    if (folder != nullptr && !LcrBuiltInRules) {
        const std::string path = lcrPath(folder);
        const std::vector<std::string> keys = detectionKeys(path);
        if (!keys.empty()) {
            if (const auto n = matchingKeyCount(path, keys, number)) removeLeading(number, *n);
            return number;
        }
        LcrBuiltInRules = true;
    }
    if (LcrBuiltInRules) {
        for (const BuiltInRule& rule : kBuiltInRules) {
            const std::string_view current(number);
            if (startsWith(current, rule.prefix) && current.size() > rule.removed) removeLeading(number, rule.removed);
        }
    }
    return number;
}

bool LCR_TestProvider(const char* number, const char* folder) {
    using namespace linovex;
    if (number == nullptr) return false;
    const std::string_view text(number);
    if (folder != nullptr) {
        const std::string path = lcrPath(folder);
        const std::vector<std::string> keys = detectionKeys(path);
        if (!keys.empty()) return matchingKeyCount(path, keys, text).has_value();
    }
    for (const BuiltInRule& rule : kBuiltInRules) {
        if (startsWith(text, rule.prefix) && text.size() > rule.removed) return true;
    }
    return false;
}
