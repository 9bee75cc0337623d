// The shipped English language file, read through the real store: every text the monitor
// asks for has an English entry, its printf directives match the German text's, and the file
// names no text the monitor never asks for (a mistyped number would leave a text German).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capi/capi_texts.h"
#include "isdn/code_texts.h"
#include "lang/builtin_texts.h"
#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "lang/lang_text_rules.h"
#include "language_store_fixture.h"
#include "util/files.h"
#include "util/text.h"

namespace linovex::testing {
namespace {

struct AskedText {
    int section;
    int number;
    std::string german;
};

// Every text fetched with a section and a number: the built-in table and the CAPI tables
// (rows with a fixed technical name are never fetched).
std::vector<AskedText> askedTexts() {
    std::vector<AskedText> asked;
    for (const BuiltInText& t : texts::kAll) asked.push_back({t.section, t.number, t.text});
    for (const auto table : {capiInfoTable(), causeTable(), cipServiceTable()}) {
        for (const CapiTextRow& row : table) {
            if (row.textNumber != kFixedText) asked.push_back({kSectionCapi, row.textNumber, row.text});
        }
    }
    asked.push_back({kSectionCapi, kUnknownInfoTextNumber, kUnknownInfoText});
    return asked;
}

// The printf directives of a text in order ("%%" is none), e.g. "%s", "%-5d", "%lu".
std::vector<std::string> directives(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t pos = text.find('%'); pos != std::string::npos; pos = text.find('%', pos)) {
        if (pos + 1 < text.size() && text[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        const std::size_t end = text.find_first_of("diouxXeEfgGcspn", pos + 1);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        found.push_back(text.substr(pos, stop - pos));
        pos = stop;
    }
    return found;
}

std::string lower(std::string text) {
    for (char& c : text) c = asciiLower(c);
    return text;
}

// The keys of each section of an initialisation file, section and key names in lower case
// (they compare without regard to case).
std::map<std::string, std::set<std::string>> keysBySection(const std::string& content) {
    std::map<std::string, std::set<std::string>> keys;
    std::istringstream in(content);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            section = lower(line.substr(1, line.find(']') - 1));
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            keys[section].insert(lower(line.substr(0, eq)));
        }
    }
    return keys;
}

class ShippedEnglish : public LanguageStoreTest {
protected:
    void SetUp() override {
        LanguageStoreTest::SetUp();
        ASSERT_TRUE(LS_init(LINOVEX_SHIPPED_LANGUAGES, "LX", "English", false));
    }
};

TEST_F(ShippedEnglish, EveryTextHasAnEnglishEntryWithTheSameDirectives) {
    EXPECT_STREQ(LS_Help(fetchText(texts::kHelpFileName)), "LINOVEXE.HTM");
    for (const AskedText& t : askedTexts()) {
        SCOPED_TRACE(std::string(lang::sectionName(t.section)) + " " + lang::textKey(t.number) + " " + t.german);
        std::string english;
        ASSERT_TRUE(lang::readLanguageValue(lang::sectionName(t.section), lang::textKey(t.number), english));
        lang::decodeEscapes(english);
        EXPECT_TRUE(t.german.empty() || !english.empty());
        EXPECT_EQ(directives(english), directives(t.german));
        EXPECT_EQ(english.find('\0'), std::string::npos);
    }
}

TEST_F(ShippedEnglish, NamesNoTextTheMonitorNeverAsksFor) {
    std::set<std::pair<std::string, std::string>> asked{{"common", "help"}};
    for (const AskedText& t : askedTexts()) {
        asked.insert({lower(std::string(lang::sectionName(t.section))), lower(lang::textKey(t.number))});
    }
    std::string content;
    ASSERT_TRUE(readWholeFile(std::string(LINOVEX_SHIPPED_LANGUAGES) + "English.LX", content));
    for (const auto& [section, keys] : keysBySection(content)) {
        for (const std::string& key : keys) {
            EXPECT_TRUE(asked.count({section, key}) > 0) << "[" << section << "] " << key;
        }
    }
}

TEST(PrintfDirectives, FoundInOrder) {
    EXPECT_EQ(directives("%s calls %-5d times, 100%% sure, %lu"), (std::vector<std::string>{"%s", "%-5d", "%lu"}));
    EXPECT_TRUE(directives("no directives").empty());
}

}  // namespace
}  // namespace linovex::testing
