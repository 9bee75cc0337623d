// Must not compile: the CAPI layer does not see the D-channel decoder.
#include "dchannel/engine.h"
