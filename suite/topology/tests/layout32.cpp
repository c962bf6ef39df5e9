// The Topology object as other libraries reserve it, checked with 32-bit pointers.
#include "netmap2.h"

static_assert(sizeof(Topology) == 632);
