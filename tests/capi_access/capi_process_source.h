#pragma once
// CapiProcessSource: libcapi20 as the monitor runs it, in the CAPI process of this build.
#include <string>

#include "capi/child/child_driver.h"

namespace linovex::testing {

struct CapiProcessSource : capi::child::ChildCapiDriverSource {
    CapiProcessSource() : ChildCapiDriverSource(std::string(LINOVEX_CAPI_CHILD)) {}
};

}  // namespace linovex::testing
