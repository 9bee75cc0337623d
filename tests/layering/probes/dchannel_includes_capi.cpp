// Must not compile: the D-channel decoder does not see the CAPI layer.
#include "capi/capi_texts.h"
