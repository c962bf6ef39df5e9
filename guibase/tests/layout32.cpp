// Record layouts of zenfa, checked with 32-bit pointers: every record has its classic length.
#include <cstddef>

#include "zenfa.h"
#include "zfrecords.h"

// Checks at compile time, by static assertions alone, that the records of the interface, the
// library's own records and the primitives' argument blocks have fixed sizes, and that chosen
// members sit at fixed offsets. It defines no function and no data, so compiling it with 4-byte
// pointers is the whole test. A member that is added, widened or padded differently stops the
// build at the record concerned.
static_assert(sizeof(ZFRECORDHEADER) == 4);
// A size is a multiple of its type's alignment, so 10 bytes means an alignment of 2 at most. The
// same holds for 62, 46, 18 and 110 below; with four-byte alignment 62 would be rounded up to 64.
static_assert(sizeof(ZFR_VERSION) == 10);
static_assert(sizeof(ZFR_APPLICATION) == 12);
static_assert(sizeof(ZFR_APPARGS) == 16 && offsetof(ZFR_APPARGS, argv) == 6);
static_assert(sizeof(ZFR_POINT) == 12);
static_assert(sizeof(ZFR_RECT) == 20);
static_assert(sizeof(ZFR_WINDOW) == 62);
// The size alone would not notice two members of equal length changing places; the offsets do.
static_assert(offsetof(ZFR_WINDOW, title) == 24 && offsetof(ZFR_WINDOW, style) == 32);
static_assert(offsetof(ZFR_WINDOW, x1) == 36 && offsetof(ZFR_WINDOW, handler) == 52);
static_assert(offsetof(ZFR_WINDOW, userData) == 58);
static_assert(sizeof(ZFR_EVENTMASK) == 16);
static_assert(sizeof(ZFR_GEOMETRY) == 28 && offsetof(ZFR_GEOMETRY, left) == 12);
static_assert(sizeof(ZFR_DIALOG) == 46);
static_assert(offsetof(ZFR_DIALOG, dialogId) == 8 && offsetof(ZFR_DIALOG, style) == 12);
// From handler to userData is 42 - 36 = 6 bytes, as in ZFR_WINDOW (58 - 52) and as from handler to
// maskA in ZfWindowRecord (66 - 60).
static_assert(offsetof(ZFR_DIALOG, dialogCoords) == 24 && offsetof(ZFR_DIALOG, handler) == 36);
static_assert(offsetof(ZFR_DIALOG, userData) == 42);
static_assert(sizeof(ZFEVENT) == 18 && offsetof(ZFEVENT, value2) == 14);
static_assert(sizeof(ZFXY) == 8);
static_assert(sizeof(ZFHWND) == 4 && sizeof(ZFAPPID) == 4 && sizeof(ZFPTRVAL) == 4);

// The library's own records.
static_assert(sizeof(ZfWindowRecord) == 110);
static_assert(offsetof(ZfWindowRecord, title) == 38 && offsetof(ZfWindowRecord, handler) == 60);
static_assert(offsetof(ZfWindowRecord, maskA) == 66 && offsetof(ZfWindowRecord, left) == 86);
static_assert(offsetof(ZfWindowRecord, modal) == 106);
static_assert(sizeof(ZfLoopState) == 36 && offsetof(ZfLoopState, sourceKind) == 16);

// Menus, items and controls.
static_assert(sizeof(ZFR_MENU) == 10 && offsetof(ZFR_MENU, id) == 8);
static_assert(sizeof(ZFR_ICON) == 10 && sizeof(ZFR_ACCEL) == 10);
static_assert(sizeof(ZFITEM) == 18 && offsetof(ZFITEM, value) == 8 && offsetof(ZFITEM, reserved) == 12);
static_assert(offsetof(ZFITEM, result) == 16);
static_assert(sizeof(ZFR_CONTROL) == 20 && offsetof(ZFR_CONTROL, creationData) == 12);
static_assert(sizeof(ZFR_CTLREGISTER) == 24 && offsetof(ZFR_CTLREGISTER, controlData) == 14);
static_assert(offsetof(ZFR_CTLREGISTER, windowData) == 20);
static_assert(sizeof(ZFR_CTLINFO) == 58 && offsetof(ZFR_CTLINFO, maskA) == 22);
static_assert(offsetof(ZFR_CTLINFO, creationData) == 38 && offsetof(ZFR_CTLINFO, controlData) == 54);
static_assert(sizeof(ZFCTLSYSDATA) == 48 && offsetof(ZFCTLSYSDATA, fl) == 12);
static_assert(offsetof(ZFCTLSYSDATA, window) == 36);
static_assert(sizeof(ZFCTLCHANGE) == 6);
static_assert(sizeof(ZfMenuRecord) == 4);
// An odd size forces an alignment of 1. In an array of these records the second one starts at byte
// 13, without a gap.
static_assert(sizeof(ZfMenuItemRecord) == 13 && offsetof(ZfMenuItemRecord, mnemonic) == 10);
static_assert(sizeof(ZfControlRecord) == 44 && offsetof(ZfControlRecord, left) == 28);
static_assert(sizeof(ZfCtlModuleRecord) == 22 && offsetof(ZfCtlModuleRecord, windowTemplate) == 18);
static_assert(sizeof(ZfBuiltinControl) == 30 && offsetof(ZfBuiltinControl, previous) == 26);

// Graphics contexts, extensions, the primitives' argument blocks and system access.
static_assert(sizeof(ZFR_GC) == 24 && offsetof(ZFR_GC, x1) == 8);
static_assert(sizeof(ZFR_GCTARGET) == 16 && offsetof(ZFR_GCTARGET, fileName) == 10);
static_assert(offsetof(ZFR_GCTARGET, flags) == 14);
static_assert(sizeof(ZFR_EXTREGISTER) == 18 && offsetof(ZFR_EXTREGISTER, gcData) == 14);
static_assert(sizeof(ZFR_GCINFO) == 44 && offsetof(ZFR_GCINFO, elementId) == 24);
static_assert(offsetof(ZFR_GCINFO, args) == 32 && offsetof(ZFR_GCINFO, gcData) == 40);
static_assert(sizeof(ZFGCSYSDATA) == 44 && offsetof(ZFGCSYSDATA, xscale) == 28);
static_assert(sizeof(ZFR_LINEATTR) == 12 && sizeof(ZFR_FONT) == 8 && sizeof(ZFR_RGB) == 20);
static_assert(sizeof(ZFOPLINEATTR) == 8 && sizeof(ZFOPPOINT) == 8 && sizeof(ZFOPLINE) == 20);
// The lengths of the copied forms bear on how much a client may pass: primitives_test.cpp tries
// the largest polygon, and 8 + 8190 x 8 = 65528 still fits in 16 bits while 8191 points make
// 65536.
static_assert(sizeof(ZFOPPOLY) == 12 && sizeof(ZFOPPOLYCOPY) == 8 && sizeof(ZFOPBOX) == 22);
static_assert(sizeof(ZFOPFONT) == 4 && sizeof(ZFOPSTRING) == 22 && sizeof(ZFOPSTRINGCOPY) == 18);
static_assert(sizeof(ZFOPTEXTRECT) == 22 && sizeof(ZFOPCOLOR) == 26 && sizeof(ZFOPCOLORCOPY) == 22);
static_assert(offsetof(ZFOPCOLOR, red) == 6 && offsetof(ZFOPCOLOR, count) == 18);
static_assert(sizeof(ZFOPARC) == 28 && sizeof(ZFOPSPLINE) == 32);
static_assert(sizeof(ZFOSINFO) == 20 && sizeof(ZFOSWINDOWINFO) == 28 && sizeof(ZFOSMENUINFO) == 4);
static_assert(sizeof(ZFOSGCINFO) == 24);
static_assert(sizeof(ZfGcRecord) == 36 && offsetof(ZfGcRecord, x1) == 16 && offsetof(ZfGcRecord, gcFlags) == 32);
static_assert(sizeof(ZfExtRecord) == 16 && offsetof(ZfExtRecord, gcTemplate) == 12);
