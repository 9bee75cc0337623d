#pragma once
// Marks a C function that liblinovex.so exports under its plain name, so that other
// programs can call the shared helpers by name.
#define LINOVEX_API extern "C" __attribute__((visibility("default")))
