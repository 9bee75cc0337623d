#include "util/ini_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "util/files.h"
#include "util/text.h"

namespace linovex {

namespace {

// One line of an INI text: where it lies and what it is.
struct IniLine {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed, quotes kept
    std::size_t begin = 0;   // offset of the line's first byte
    std::size_t end = 0;     // offset behind its line end
};

// Calls visit(line) for every line of text, in order, until visit returns false.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a UTF-8 mark is not part of the first line
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        const std::size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view raw = trimBlanks(text.substr(pos, eol - pos));
        IniLine line;
        line.begin = pos;
        line.end = next;
        if (!raw.empty() && raw.front() == '[') {
            const std::size_t close = raw.find(']');
            line.kind = IniLine::Kind::Section;
            line.name = trimBlanks(raw.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else if (!raw.empty() && raw.front() != ';') {
            const std::size_t eq = raw.find('=');
            if (eq != std::string_view::npos) {
                line.kind = IniLine::Kind::Key;
                line.name = trimBlanks(raw.substr(0, eq));
                line.value = trimBlanks(raw.substr(eq + 1));
            }
        }
        if (!visit(line)) return;
        pos = next;
    }
}

// Calls visit(line) for the key lines of the first occurrence of section, in file order,
// until visit returns false.
template <typename Visit>
void forEachKeyOf(std::string_view text, std::string_view section, Visit&& visit) {
    bool inSection = false;
    forEachLine(text, [&](const IniLine& line) {
        if (line.kind == IniLine::Kind::Section) {
            if (inSection) return false;
            inSection = equalsNoCase(line.name, section);
            return true;
        }
        return !inSection || line.kind != IniLine::Kind::Key || visit(line);
    });
}

std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Where a key lies (or would go) in a text.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t keyBegin = 0, keyEnd = 0;  // the key's line
    std::size_t sectionEnd = 0;            // behind the section's last non-blank line
};

KeyPlace locate(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    forEachLine(text, [&](const IniLine& line) {
        if (line.kind == IniLine::Kind::Section) {
            if (inSection) return false;  // only the first occurrence of a section counts
            inSection = equalsNoCase(line.name, section);
            if (inSection) {
                place.sectionFound = true;
                place.sectionEnd = line.end;
            }
            return true;
        }
        if (!inSection) return true;
        if (!trimBlanks(text.substr(line.begin, line.end - line.begin)).empty()) place.sectionEnd = line.end;
        if (line.kind == IniLine::Kind::Key && !place.keyFound && equalsNoCase(line.name, key)) {
            place.keyFound = true;
            place.keyBegin = line.begin;
            place.keyEnd = line.end;
        }
        return true;
    });
    return place;
}

std::string_view lineEndOf(std::string_view text) { return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n"; }

}  // namespace

namespace ini {

std::optional<std::string> findIn(std::string_view text, std::string_view section, std::string_view key) {
    std::optional<std::string> result;
    forEachKeyOf(text, section, [&](const IniLine& line) {
        if (!equalsNoCase(line.name, key)) return true;
        result = unquote(line.value);
        return false;
    });
    return result;
}

std::vector<std::string> sectionKeysIn(std::string_view text, std::string_view section) {
    std::vector<std::string> keys;
    forEachKeyOf(text, section, [&](const IniLine& line) {
        keys.emplace_back(line.name);
        return true;
    });
    return keys;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view eol = lineEndOf(text);
    std::string entry = std::string(key) + "=" + std::string(value) + std::string(eol);
    const KeyPlace place = locate(text, section, key);
    std::string out(text);
    if (place.keyFound) {
        // Keep the old line's own ending (or none when it was the last line without one).
        const std::string_view old = text.substr(place.keyBegin, place.keyEnd - place.keyBegin);
        if (old.empty() || old.back() != '\n') entry.resize(entry.size() - eol.size());
        out.replace(place.keyBegin, place.keyEnd - place.keyBegin, entry);
    } else if (place.sectionFound) {
        std::string insert = entry;
        if (place.sectionEnd > 0 && text[place.sectionEnd - 1] != '\n') insert = std::string(eol) + insert;
        out.insert(place.sectionEnd, insert);
    } else {
        if (!out.empty() && out.back() != '\n') out += eol;
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "[" + string.
        out += '[';
        out += section;
        out += ']';
        out += eol;
        out += entry;
    }
    return out;
}

std::optional<std::string> find(const std::string& path, std::string_view section, std::string_view key) {
    std::string text;
    if (!readWholeFile(resolveNoCase(path), text)) return std::nullopt;
    return findIn(text, section, key);
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view def) {
    auto value = find(path, section, key);
    return value ? *value : std::string(def);
}

long readInt(const std::string& path, std::string_view section, std::string_view key, long def) {
    auto value = find(path, section, key);
    if (!value) return def;
    return parseLeadingInt(*value);
}

std::vector<std::string> sectionKeys(const std::string& path, std::string_view section) {
    std::string text;
    if (!readWholeFile(resolveNoCase(path), text)) return {};
    return sectionKeysIn(text, section);
}

bool writeString(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    const std::string real = resolveNoCase(path);
    std::string text;
    // Only a missing file starts empty: one that exists but cannot be read (no permission, no
    // regular file) must not be replaced by a file holding this key alone.
    if (!readWholeFile(real, text) && errno != ENOENT) return false;
    return replaceFileAtomically(real, withValue(text, section, key, value));
}

}  // namespace ini

namespace profile {

std::string path() {
    if (const char* p = std::getenv("LINOVEX_PROFILE"); p != nullptr && *p != '\0') return p;
    std::string base = xdgBaseFolder("XDG_CONFIG_HOME", ".config");
    if (base.empty()) base = ".config";
    return base + "/linovex/profile.ini";
}

std::optional<std::string> find(std::string_view section, std::string_view key) { return ini::find(path(), section, key); }

std::string readString(std::string_view section, std::string_view key, std::string_view def) {
    return ini::readString(path(), section, key, def);
}

long readInt(std::string_view section, std::string_view key, long def) { return ini::readInt(path(), section, key, def); }

bool readFlag(std::string_view section, std::string_view key, bool def) {
    auto value = find(section, key);
    if (!value) return def;
    return !value->empty() && value->front() == '1';
}

bool writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string p = path();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
    return ini::writeString(p, section, key, value);
}

bool writeFlag(std::string_view section, std::string_view key, bool on) { return writeString(section, key, on ? "1" : "0"); }

}  // namespace profile

}  // namespace linovex
