// Compiles: the decoder sees what it links, so the failing probes fail for their include alone.
#include "dchannel/engine.h"
#include "isdn/direction.h"
#include "phonebook/phone_book.h"
