// Record layouts of the window manager's interface, checked with 32-bit pointers.
#include <cstddef>

#include "tarvex/vw.h"

// Checks at compile time, so a change that resizes a checked record or shifts a checked field
// stops the build.
static_assert(sizeof(POINTL) == 8 && sizeof(RECTL) == 16);
static_assert(sizeof(QMSG) == 32);
// ptl at 20 plus the 8 bytes of a POINTL ends at 28, which leaves 4 of the 32 bytes.
static_assert(offsetof(QMSG, mp1) == 8 && offsetof(QMSG, time) == 16 && offsetof(QMSG, ptl) == 20);
static_assert(sizeof(SWP) == 36);
static_assert(offsetof(SWP, cy) == 4 && offsetof(SWP, x) == 16 && offsetof(SWP, hwnd) == 24);
static_assert(sizeof(WNDPARAMS) == 28);
static_assert(sizeof(CLASSINFO) == 12);
static_assert(sizeof(DRAGINFO) == 20);
static_assert(sizeof(DRAGITEM) == 36);
static_assert(offsetof(DRAGITEM, hstrContainerName) == 16 && offsetof(DRAGITEM, hstrSourceName) == 20);
static_assert(offsetof(SWCNTRL, szSwtitle) == 28);
