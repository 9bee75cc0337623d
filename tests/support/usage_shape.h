#pragma once
// Checks of a usage text's shape that hold for every program: each option on a line of its own,
// and the usage lines at its head naming every option that has an entry below them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace linovex::testing {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// kEntry: the start of an option's entry, "  --name" or "  -h, --name" (the long name captured).
inline const std::regex kEntry(R"(^  (?:-[a-zA-Z], )?(--[a-z][a-z0-9-]*)(?: |$))");

// expectOptionsOnLinesOfTheirOwn: each of the options (the program's whole table) starts
// exactly one line, no entry names an option outside them, and no line runs text and an
// option together ("...in section Linovex  --x").
inline void expectOptionsOnLinesOfTheirOwn(const std::string& usage, const std::vector<std::string>& options) {
    const std::vector<std::string> lines = linesOf(usage);
    const std::regex runTogether(R"(\S {2,}-)");
    for (const std::string& line : lines) {
        EXPECT_FALSE(std::regex_search(line, runTogether)) << "two things on one line: " << line;
    }
    for (const std::string& option : options) {
        int starts = 0;
        for (const std::string& line : lines) {
            const std::regex entry("^  (-[a-zA-Z], )?" + option + "( |$)");
            starts += std::regex_search(line, entry) ? 1 : 0;
        }
        EXPECT_EQ(starts, 1) << option << " in\n" << usage;
    }
    std::smatch entry;
    for (const std::string& line : lines) {
        if (!std::regex_search(line, entry, kEntry)) continue;
        EXPECT_NE(std::find(options.begin(), options.end(), entry[1].str()), options.end())
            << entry[1] << " has an entry but is not among the options the test knows";
    }
}

// expectUsageLinesNameEveryOption: every option with an entry ("  --name ...") is named in the
// lines above the first entry (the usage lines: "usage: tool [--name VALUE] ..."), as a word of
// its own ("[--name", "--name]", "| --name"), not only as part of a longer name.
inline void expectUsageLinesNameEveryOption(const std::string& usage) {
    const std::vector<std::string> lines = linesOf(usage);
    std::string head;
    std::vector<std::string> entries;
    std::smatch entry;
    for (const std::string& line : lines) {
        if (std::regex_search(line, entry, kEntry)) entries.push_back(entry[1].str());
        else if (entries.empty()) head += line + "\n";
    }
    ASSERT_FALSE(entries.empty()) << usage;
    for (const std::string& option : entries) {
        const std::regex named("(^|[\\s\\[|(])" + option + "(?=[\\s\\]|=)]|$)");
        EXPECT_TRUE(std::regex_search(head, named)) << option << " is missing from the usage lines:\n" << head;
    }
}

}  // namespace linovex::testing
