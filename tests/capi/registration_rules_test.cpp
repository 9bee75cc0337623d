#include <gtest/gtest.h>

#include "capi/registration_rules.h"
#include "capi/registration_texts.h"
#include "capi_test_support.h"
#include "lang/lang_store.h"
#include "lang/lang_store_internal.h"
#include "temp_dir.h"

namespace linovex::capi {
namespace {

TEST(RegistrationRules, OnlyCapi20IsAccepted) {
    EXPECT_TRUE(isCapiVersionAccepted(reduceVersion(2, 0, 3, 1)));
    EXPECT_FALSE(isCapiVersionAccepted(reduceVersion(2, 1, 3, 1)));
    EXPECT_FALSE(isCapiVersionAccepted(reduceVersion(1, 1, 3, 1)));
    // Only the low 16 bits count.
    EXPECT_TRUE(isCapiVersionAccepted(reduceVersion(0x00010002, 0x00020000, 0, 0)));
}

TEST(RegistrationRules, VariantAndVersionText) {
    struct Case {
        const char* manufacturer;
        std::uint32_t major;
        std::uint32_t minor;
        TraceVariant variant;
        const char* status;
        bool accepted;
    };
    const Case cases[] = {
        {"AVM Berlin", 3, 0x11, TraceVariant::Avm, "AVM Berlin Capi 2.0 (V0.311)", true},
        {"AVM GmbH", 0x25, 0x07, TraceVariant::Avm, "AVM GmbH Capi 2.0 (V2.507)", true},
        {"Berkom GmbH", 3, 1, TraceVariant::Berkom, "Berkom GmbH Capi 2.0 (V3.1)", true},
        {"Gerdes AG", 3, 0x11, TraceVariant::Avm, "Gerdes AG Capi 2.0 (V3.17)", true},
        {"Formula-n", 12, 4, TraceVariant::Avm, "Formula-n Capi 2.0 (V12.4)", true},
        // Only in capitals: accepted, but the AVM form and the split numbers.
        {"BERKOM", 3, 0x11, TraceVariant::Avm, "BERKOM Capi 2.0 (V0.311)", true},
        {"Simulated ISDN AG", 3, 1, TraceVariant::Avm, "Simulated ISDN AG Capi 2.0 (V0.301)", false},
        {"", 0, 0, TraceVariant::Avm, " Capi 2.0 (V0.000)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manufacturer);
        const DriverVersion version = reduceVersion(2, 0, c.major, c.minor);
        EXPECT_EQ(traceVariantFor(c.manufacturer), c.variant);
        const std::string status = statusText(c.manufacturer, version);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(isDriverAccepted(status), c.accepted);
    }
}

TEST(RegistrationRules, StatusTextFitsItsBuffer) {
    const std::string longName(120, 'A');
    const std::string status = statusText(longName, reduceVersion(2, 0, 1, 1));
    EXPECT_EQ(status.size(), kStatusTextCapacity - 1);
}

TEST(RegistrationRules, ControllerCountIsCappedAt8) {
    struct Case {
        testing::Bytes profile;
        int installed;
        int capped;
    };
    const Case cases[] = {
        {{0x01, 0x00}, 1, 1}, {{0x08, 0x00}, 8, 8}, {{0x0C, 0x00}, 12, 8}, {{0x00, 0x01}, 256, 8},
        {{0x00, 0x00}, 0, 0}, {{0x05}, 0, 0},
    };
    for (const auto& c : cases) {
        const ControllerCounts counts = controllerCountsFromProfile(c.profile);
        EXPECT_EQ(counts.installed, c.installed);
        EXPECT_EQ(counts.capped, c.capped);
    }
}

TEST(RegistrationRules, RefusedRegistrationText) {
    EXPECT_EQ(registrationErrorText(registrationFailedText(), 0x1001),
              "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode 1001h");
    EXPECT_EQ(registrationErrorText("x", 0x10AB), "x 10ABh");
}

}  // namespace
}  // namespace linovex::capi

// The start-up error texts come from the language store when a language file is in use.
namespace linovex::capi {
namespace {

TEST(RegistrationTexts, BuiltInAndFromTheLanguageFile) {
    lang::resetLanguageStoreForTests();
    EXPECT_EQ(capiErrorCaption(), "Fehler");
    EXPECT_EQ(notInstalledText(), "CAPI 2.0 ist nicht installiert!");

    testing::TempDir folder;
    folder.write("english.LX", "[common]\r\n1=Error\r\n[ZEL]\r\n1=CAPI 2.0 is not installed!\r\n"
                               "3=Registration failed!\\nError code\r\n");
    ASSERT_TRUE(LS_init(folder.path().c_str(), "LX", "english", false));
    EXPECT_EQ(capiErrorCaption(), "Error");
    EXPECT_EQ(notInstalledText(), "CAPI 2.0 is not installed!");
    EXPECT_EQ(wrongManufacturerText(),
              "Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n.");
    EXPECT_EQ(registrationErrorText(registrationFailedText(), 0x1008), "Registration failed!\nError code 1008h");
    lang::resetLanguageStoreForTests();
}

}  // namespace
}  // namespace linovex::capi
