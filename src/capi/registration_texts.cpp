#include "capi/registration_texts.h"

namespace linovex::capi {
namespace {

// Built-in German texts of the start-up errors.
constexpr const char* kErrorCaption = "Fehler";
constexpr const char* kNotInstalled = "CAPI 2.0 ist nicht installiert!";
constexpr const char* kWrongManufacturer =
    "Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel, Gerdes und Formula-n.";
constexpr const char* kRegistrationFailed = "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode";

}  // namespace

std::string capiErrorCaption() { return kErrorCaption; }
std::string notInstalledText() { return kNotInstalled; }
std::string wrongManufacturerText() { return kWrongManufacturer; }
std::string registrationFailedText() { return kRegistrationFailed; }

}  // namespace linovex::capi
