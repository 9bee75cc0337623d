#pragma once
// The texts of a failed CAPI start, fetched from the language store with their built-in
// German texts (Windows-1252).
#include <string>

namespace linovex::capi {

// capiErrorCaption: `common` 1, "Fehler" (result buffer 2).
std::string capiErrorCaption();
// notInstalledText: `ZEL` 1, "CAPI 2.0 ist nicht installiert!".
std::string notInstalledText();
// wrongManufacturerText: `ZEL` 2, the list of supported adapters.
std::string wrongManufacturerText();
// registrationFailedText: `ZEL` 3, "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode".
std::string registrationFailedText();

}  // namespace linovex::capi
