// Must not compile: the core does not see the run time.
#include "app/runtime/ports.h"
