// Record layouts of the kernel interface, checked with 32-bit pointers.
#include <cstddef>

#include "tarvex/tx.h"

// Pins record sizes and field offsets at compile time, so a changed field stops the build. In
// FILEFINDBUF4EA, cbEA at 28 moves the name to 33, from 29 in FILEFINDBUF3.
static_assert(sizeof(ULONG) == 4 && sizeof(USHORT) == 2 && sizeof(BOOL) == 4);
static_assert(sizeof(HWND) == 4 && sizeof(HFILE) == 4);
static_assert(sizeof(MPARAM) == sizeof(void *));
static_assert(sizeof(FDATE) == 2 && sizeof(FTIME) == 2);
static_assert(sizeof(FILESTATUS3) == 24);
static_assert(offsetof(FILEFINDBUF3, cchName) == 28 && offsetof(FILEFINDBUF3, achName) == 29);
static_assert(offsetof(FILEFINDBUF4EA, cbEA) == 28 && offsetof(FILEFINDBUF4EA, achName) == 33);
static_assert(sizeof(DATETIME) == 12);
static_assert(offsetof(FSQBUFFER2, szName) == 8);
