// The locale decides the language when neither the installation nor the user names one; the
// language file is looked for in several folders in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "lang/language_choice.h"
#include "language_store_fixture.h"

namespace linovex::testing {
namespace {

TEST(MessagesLocale, FirstSetOfLcAllLcMessagesLang) {
    EXPECT_EQ(messagesLocale("fr_FR.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"), "fr_FR.UTF-8");
    EXPECT_EQ(messagesLocale("", "en_GB.UTF-8", "de_DE.UTF-8"), "en_GB.UTF-8");
    EXPECT_EQ(messagesLocale(nullptr, nullptr, "de_AT@euro"), "de_AT@euro");
    EXPECT_EQ(messagesLocale(nullptr, "", ""), "");
}

TEST(LanguageOfLocale, ByTheLanguageCode) {
    struct Case {
        const char* locale;
        const char* language;
        bool german;
    };
    const Case cases[] = {
        {"en_GB.UTF-8", "English", false}, {"en", "English", false},       {"EN_us", "English", false},
        {"fr_CH@euro", "French", false},   {"nb_NO.UTF-8", "Norwegian", false}, {"nn_NO", "Norwegian", false},
        {"de_DE.UTF-8", "", true},         {"de_CH", "", true},            {"de", "", true},
        {"C", "", false},                  {"C.UTF-8", "", false},         {"POSIX", "", false},
        {"", "", false},                   {"eo.UTF-8", "", false},        {"english", "", false},
        {"dee_DE", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(languageOfLocale(c.locale), c.language);
        EXPECT_EQ(isGermanLocale(c.locale), c.german);
    }
}

struct StartCase {
    const char* name;
    const char* orbalinkIni;               // ORBALINK.INI of the program folder, null: none
    const char* profile;                   // the user profile, null: none
    const char* locale;
    std::vector<std::string> programFiles; // language files beside the program
    std::vector<std::string> dataFiles;    // language files in the data folder
    const char* expected;                  // the text of [ZEL] 5, the file's own name; "frei": built-in
    const char* code;                      // languageCodeInUse afterwards
};

class StartLanguageStore : public LanguageStoreTest {};

TEST_F(StartLanguageStore, SettingsThenLocaleThenBuiltIn) {
    const StartCase cases[] = {
        {"English locale, English installed", nullptr, nullptr, "en_US.UTF-8", {}, {"English.LX"}, "English.LX", "en"},
        {"file name in another case", nullptr, nullptr, "en_US.UTF-8", {}, {"english.lx"}, "english.lx", "en"},
        {"German locale keeps the built-in texts", nullptr, nullptr, "de_DE.UTF-8", {}, {"English.LX"}, "frei", "de"},
        {"no locale keeps the built-in texts", nullptr, nullptr, "", {"French.LX"}, {"English.LX"}, "frei", "de"},
        {"French locale, only English installed", nullptr, nullptr, "fr_FR.UTF-8", {}, {"English.LX"}, "frei", "de"},
        {"the program's folder first", nullptr, nullptr, "en_GB", {"English.LX"}, {"English.LX"}, "prog/English.LX",
         "en"},
        {"the profile names a language", nullptr, "[Kestrova]\nLanguage=French\n", "en_GB", {}, {"French.LX", "English.LX"},
         "French.LX", "fr"},
        {"the profile keeps German", nullptr, "[Kestrova]\nLanguage=<deutsch>\n", "en_GB", {}, {"English.LX"}, "frei",
         "de"},
        {"the profile names a missing file", nullptr, "[Kestrova]\nLanguage=Klingon\n", "en_GB", {}, {"English.LX"},
         "frei", "de"},
        {"the installation names a language", "[Common]\nLanguage=French\n", nullptr, "en_GB", {},
         {"French.LX", "English.LX"}, "French.LX", "fr"},
        {"the installation's <deutsch> leaves the choice open", "[Common]\nLanguage=<deutsch>\n", nullptr, "en_GB", {},
         {"English.LX"}, "English.LX", "en"},
        {"a language the table lacks has no code", nullptr, "[Kestrova]\nLanguage=Plattdeutsch\n", "en_GB", {},
         {"Plattdeutsch.LX"}, "Plattdeutsch.LX", ""},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        lang::resetLanguageStoreForTests();
        TempDir program;
        TempDir data;
        TempDir profileDir;
        ScopedEnv profile("LINOVEX_PROFILE", profileDir.file("profile.ini"));
        if (c.orbalinkIni != nullptr) program.write("ORBALINK.INI", c.orbalinkIni);
        if (c.profile != nullptr) profileDir.write("profile.ini", c.profile);
        for (const std::string& f : c.programFiles) program.write(f, "[ZEL]\r\n5=prog/" + f + "\r\n");
        for (const std::string& f : c.dataFiles) data.write(f, "[ZEL]\r\n5=" + f + "\r\n");

        const bool active = startLanguageStore(program.path(), {program.path(), data.path()}, c.locale);
        EXPECT_EQ(active, std::string(c.expected) != "frei");
        EXPECT_STREQ(LSS(kSectionZel, 5, "frei", kResultBuffer1, kColonKeep, false), c.expected);
        EXPECT_EQ(languageCodeInUse(), c.code);
    }
}

TEST_F(StartLanguageStore, AStoreInUseIsLeftWhenNoFileIsFound) {
    useLanguageFile("[ZEL]\n5=idle\n");
    EXPECT_FALSE(startLanguageStore(folder.path(), {folder.path()}, "de_DE.UTF-8"));
    EXPECT_FALSE(LS_isActive());
}

}  // namespace
}  // namespace linovex::testing
