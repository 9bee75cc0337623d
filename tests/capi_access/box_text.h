#pragma once
// boxOf: a failed start as its error box would read, "error caption: text".
#include <string>

#include "capi/access/capi_registration.h"

namespace linovex::testing {

inline std::string boxOf(const capi::StartResult& result) { return "error " + result.caption + ": " + result.text; }

}  // namespace linovex::testing
