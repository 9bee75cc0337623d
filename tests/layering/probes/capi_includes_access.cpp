// Must not compile: the pure CAPI layer does not see its access layer above it.
#include "capi/access/capi_driver.h"
