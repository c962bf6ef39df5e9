// Record layouts of zenfa, checked with 32-bit pointers: every record has its classic length.
#include <cstddef>

#include "zenfa.h"
#include "zfrecords.h"

static_assert(sizeof(ZFRECORDHEADER) == 4);
static_assert(sizeof(ZFR_VERSION) == 10);
static_assert(sizeof(ZFR_APPLICATION) == 12);
static_assert(sizeof(ZFR_APPARGS) == 16 && offsetof(ZFR_APPARGS, argv) == 6);
static_assert(sizeof(ZFR_POINT) == 12);
static_assert(sizeof(ZFR_RECT) == 20);
static_assert(sizeof(ZFR_WINDOW) == 62);
static_assert(offsetof(ZFR_WINDOW, title) == 24 && offsetof(ZFR_WINDOW, style) == 32);
static_assert(offsetof(ZFR_WINDOW, x1) == 36 && offsetof(ZFR_WINDOW, handler) == 52);
static_assert(offsetof(ZFR_WINDOW, userData) == 58);
static_assert(sizeof(ZFR_EVENTMASK) == 16);
static_assert(sizeof(ZFR_GEOMETRY) == 28 && offsetof(ZFR_GEOMETRY, left) == 12);
static_assert(sizeof(ZFR_DIALOG) == 46);
static_assert(offsetof(ZFR_DIALOG, dialogId) == 8 && offsetof(ZFR_DIALOG, style) == 12);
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
