// Status and Lookup, the one error channel of the libraries: their home is
// the public header, so that a program using the library sees the same types.
#pragma once

#include <inicrypt/status.h>
