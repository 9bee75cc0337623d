#include "capi/registration_texts.h"

#include "lang/lang_store.h"

namespace linovex::capi {
namespace {

// Text numbers and built-in German texts of the start-up errors.
constexpr int kErrorCaptionNumber = 1;  // section common
constexpr const char* kErrorCaption = "Fehler";
constexpr int kNotInstalledNumber = 1;  // section ZEL
constexpr const char* kNotInstalled = "CAPI 2.0 ist nicht installiert!";
constexpr int kWrongManufacturerNumber = 2;
constexpr const char* kWrongManufacturer =
    "Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n.";
constexpr int kRegistrationFailedNumber = 3;
constexpr const char* kRegistrationFailed = "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode";

std::string zelText(int number, const char* builtIn) {
    return LSS(kSectionZel, number, builtIn, kResultBuffer1, kColonKeep, false);
}

}  // namespace

std::string capiErrorCaption() {
    return LSS(kSectionCommon, kErrorCaptionNumber, kErrorCaption, kResultBuffer2, kColonKeep, false);
}
std::string notInstalledText() { return zelText(kNotInstalledNumber, kNotInstalled); }
std::string wrongManufacturerText() { return zelText(kWrongManufacturerNumber, kWrongManufacturer); }
std::string registrationFailedText() { return zelText(kRegistrationFailedNumber, kRegistrationFailed); }

}  // namespace linovex::capi
