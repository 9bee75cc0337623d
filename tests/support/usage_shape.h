#pragma once
// Checks of a usage text's shape that hold for every program: each option on a line of its own.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace linovex::testing {

// expectOptionsOnLinesOfTheirOwn: each of the options starts exactly one line ("  --name" or
// "  -h, --name"), and no line runs text and an option together ("...in section Linovex  --x").
inline void expectOptionsOnLinesOfTheirOwn(const std::string& usage, const std::vector<std::string>& options) {
    std::vector<std::string> lines;
    std::istringstream in(usage);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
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
}

}  // namespace linovex::testing
