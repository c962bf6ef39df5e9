// Record layouts of syspeek, checked with 32-bit pointers.
#include <cstddef>

#include "syspeek.h"

// The fields add up to 2 + 2 + 12 + 12 + 10 + 4 = 42. This is no multiple of four, so it holds
// only while the record is packed: padding to 44 would shift each entry after the first.
static_assert(sizeof(EP_PROCESS_ENTRY) == 42);
static_assert(offsetof(EP_PROCESS_ENTRY, usNext) == 0x02);
static_assert(offsetof(EP_PROCESS_ENTRY, aulPrivate) == 0x04);
static_assert(offsetof(EP_PROCESS_ENTRY, aulShared) == 0x10);
static_assert(offsetof(EP_PROCESS_ENTRY, szName) == 0x1C);
static_assert(offsetof(EP_PROCESS_ENTRY, abNameTail) == 0x26);

static_assert(offsetof(EP_GENERAL_INFO, ulMemorySize) == 0x04);
static_assert(offsetof(EP_GENERAL_INFO, ulFlaggedFrames) == 0x08);
static_assert(offsetof(EP_GENERAL_INFO, ulP1) == 0x0C);
static_assert(offsetof(EP_GENERAL_INFO, aulSystem) == 0x10);
// Nine ULONGs take 0x24 bytes, which puts the next field at 0x1C + 0x24 = 0x40.
static_assert(offsetof(EP_GENERAL_INFO, aulP2toP10) == 0x1C);
static_assert(offsetof(EP_GENERAL_INFO, ulBitmapBits) == 0x40);
static_assert(offsetof(EP_GENERAL_INFO, ulBitmapOnes) == 0x44);
static_assert(offsetof(EP_GENERAL_INFO, ulBitmapHigh) == 0x48);
static_assert(offsetof(EP_GENERAL_INFO, aulTotals) == 0x4C);
static_assert(offsetof(EP_GENERAL_INFO, aulShared) == 0x64);
static_assert(offsetof(EP_GENERAL_INFO, ulEntries) == 0x70);
static_assert(offsetof(EP_GENERAL_INFO, aProcesses) == 0x74);
// The size is the head plus the entries: 116 + 3 * 42 = 242 bytes.
static_assert(EP_GENERAL_INFO_SIZE(3) == 0x74 + 3 * 42);

// Here the sum is 4 + 2 + 1 + 1 + 4 + 12 + 14 = 38, again without padding at the end.
static_assert(sizeof(EP_OBJECT_ENTRY) == 38);
static_assert(offsetof(EP_OBJECT_ENTRY, usFlags) == 0x04);
static_assert(offsetof(EP_OBJECT_ENTRY, bKind) == 0x06);
static_assert(offsetof(EP_OBJECT_ENTRY, bReserved) == 0x07);
static_assert(offsetof(EP_OBJECT_ENTRY, ulFirstWord) == 0x08);
static_assert(offsetof(EP_OBJECT_ENTRY, aulSums) == 0x0C);
static_assert(offsetof(EP_OBJECT_ENTRY, szOwner) == 0x18);

static_assert(offsetof(EP_PROCESS_INFO, usPrivate) == 0x0C);
static_assert(offsetof(EP_PROCESS_INFO, usShared) == 0x0E);
static_assert(offsetof(EP_PROCESS_INFO, aObjects) == 0x10);
// The object array has a fixed length, so a caller must provide 16 + 155648 = 155664 bytes
// whatever the process holds.
static_assert(sizeof(EP_PROCESS_INFO) == 0x10 + 4096 * 38);

// The 16-bit entries take a far pointer and return the 32-bit result.
static_assert(sizeof(PTR16) == 4);
