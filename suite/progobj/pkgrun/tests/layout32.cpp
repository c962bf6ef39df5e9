// Record layouts of the desktop program objects under 32-bit pointers.
#include <cstddef>

#include "pkgrun.h"

static_assert(sizeof(VNDProgramData) == 14, "VNDProgram's instance data: ULONG, USHORT, ULONG, ULONG, packed");
static_assert(offsetof(VNDProgramData, usProgId) == 4);
static_assert(offsetof(VNDProgramData, happ) == 6);
static_assert(offsetof(VNDProgramData, fEnded) == 10);
