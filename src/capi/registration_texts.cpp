/*
 * Fetches the texts for a failed CAPI start from the language store, each returned as a string of
 * the caller's own.
 */
#include "capi/registration_texts.h"

#include "lang/builtin_texts.h"

namespace linovex::capi {

std::string capiErrorCaption() { return fetchText(texts::kErrorTitle); }
std::string notInstalledText() { return fetchText(texts::kCapiNotInstalled); }
std::string wrongManufacturerText() { return fetchText(texts::kNoSuitableAdapter); }
std::string registrationFailedText() { return fetchText(texts::kRegistrationFailed); }

}  // namespace linovex::capi
