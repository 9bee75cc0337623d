// Golden scenarios: each folder of tests/data/decode holds a frames file, optional extra
// arguments (args), optional fixture files for the program folder, and the outputs the
// replay must produce byte for byte: TRACE.TXT, LINOVEX.TXT and stdout.
#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// LINOVEX_TEST_DATA has to be a string literal supplied by the build. Each direct subfolder of
// decode becomes one test.
const fs::path kScenarioRoot = fs::path(LINOVEX_TEST_DATA) / "decode";
const std::vector<std::string> kOutputs = {"TRACE.TXT", "LINOVEX.TXT", "stdout"};
// Names the copy loop below leaves out. The expected outputs must be among them: once copied into
// the program folder, they would be taken for files the replay wrote.
const std::vector<std::string> kNotFixtures = {"frames", "args", "README", "TRACE.TXT", "LINOVEX.TXT", "stdout"};

// scenarioNames: every folder of the scenario root, whether or not it holds its frames
// file (a folder without one fails below rather than being passed over).
std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    // With the error code, a missing root gives an empty list instead of an exception while the
    // tests are being registered; AreThere then reports the shortage.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kScenarioRoot, ec)) {
        if (entry.is_directory()) names.push_back(entry.path().filename());
    }
    // Directory order is unspecified, so sorting keeps the order of the tests the same on every
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GoldenScenarios, AreThere) {
    EXPECT_GE(scenarioNames().size(), 5u) << "no golden scenarios found in " << kScenarioRoot;
}

// Binary mode keeps carriage returns for the byte comparison. A file that cannot be opened reads
// as empty, so callers check that it exists first.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// splitArguments: one line of arguments as a shell would split it (blanks, double quotes).
std::vector<std::string> splitArguments(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument at all: a "" b gives three arguments, while
    // a run of blanks adds none.
    bool have = false;
    for (const char c : line) {
        if (c == '"') {
            // The quotes themselves are dropped and may stand inside a word: x"a b"y becomes the
            // single argument xa by. There is no escape character.
            inQuotes = !inQuotes;
            have = true;
        } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (have) args.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) args.push_back(current);
    return args;
}

// Drops each newline but keeps a carriage return, so a missing newline at the very end does not
// show in the result.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string visible(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\r') out += "<CR>";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            // The longest text is four characters and the terminator, as in <FF>. The cast keeps a
            // negative char from being widened to more digits.
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned char>(c));
            out += hex;
        } else out += c;
    }
    return out;
}

// describeDifference: the first differing lines with a little context, control bytes shown.
std::string describeDifference(const std::string& expected, const std::string& actual) {
    const auto e = lines(expected);
    const auto a = lines(actual);
    std::size_t first = 0;
    while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
    std::ostringstream out;
    out << "first difference at line " << first + 1 << " (expected " << e.size() << " lines, got " << a.size()
        << ")\n";
    // Up to two equal lines lead in and at most four follow from the difference on: with first =
    // 5, indexes 3 to 8 are shown.
    const std::size_t from = first >= 2 ? first - 2 : 0;
    for (std::size_t i = from; i < first + 4 && (i < e.size() || i < a.size()); ++i) {
        if (i < e.size()) out << (i >= first ? "- " : "  ") << visible(e[i]) << "\n";
        if (i >= first && i < a.size()) out << "+ " << visible(a[i]) << "\n";
    }
    // Texts such as "a\nb" and "a\nb\n" split into the same lines, so only the final newline can
    // be the cause.
    if (e.size() == a.size() && first == e.size()) out << "(only the last line's end differs)\n";
    return out.str();
}

class GoldenDecode : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenDecode, OutputsMatchByteForByte) {
    const fs::path scenario = kScenarioRoot / GetParam();
    ASSERT_TRUE(fs::is_regular_file(scenario / "frames")) << GetParam() << " has no frames file";
    linovex::testing::TempDir dir;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scenario)) {
        const std::string name = entry.path().filename();
        if (std::find(kNotFixtures.begin(), kNotFixtures.end(), name) != kNotFixtures.end()) continue;
        // The name is appended directly, so this relies on path() ending in a separator. Fixture
        // folders are copied with their contents.
        fs::copy(entry.path(), dir.path() + name, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << "cannot copy fixture " << name;
    }
    // The user's own profile must not choose a language for the replay.
    linovex::testing::ScopedEnv profile("LINOVEX_PROFILE", dir.path() + "no-profile.ini");
    std::vector<std::string> args = {(scenario / "frames").string(), "--folder", dir.path()};
    if (fs::exists(scenario / "args")) {
        for (auto& a : splitArguments(readFile(scenario / "args"))) args.push_back(a);
    }
    // Captured standard output gets a folder of its own, apart from the files the replay finds or
    // writes in its program folder.
    linovex::testing::TempDir outputDir;
    const std::string stdoutPath = outputDir.file("stdout");
    ASSERT_EQ(linovex::testing::runDecode(args, dir.path(), stdoutPath), 0);

    for (const auto& output : kOutputs) {
        SCOPED_TRACE(output);
        const fs::path expectedPath = scenario / output;
        const fs::path actualPath = output == "stdout" ? fs::path(stdoutPath) : fs::path(dir.file(output));
        // A scenario without an expected TRACE.TXT or LINOVEX.TXT demands that the file is not
        // written. Standard output is simply not compared then.
        if (!fs::exists(expectedPath)) {
            EXPECT_FALSE(output != "stdout" && fs::exists(actualPath)) << output << " was written but none is expected";
            continue;
        }
        ASSERT_TRUE(fs::exists(actualPath)) << output << " was not written";
        const std::string expected = readFile(expectedPath);
        const std::string actual = readFile(actualPath);
        // Comparing inside EXPECT_TRUE keeps GoogleTest from printing both whole texts. The
        // description is built only on failure, and the remaining outputs are still checked.
        EXPECT_TRUE(expected == actual) << GetParam() << "/" << output << " differs:\n"
                                        << describeDifference(expected, actual);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenDecode, ::testing::ValuesIn(scenarioNames()),
                         [](const ::testing::TestParamInfo<std::string>& scenario) {
                             std::string name = scenario.param;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // busy-line becomes busy_line. Two folders that end up with the same
                             // name would clash.
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

}  // namespace
