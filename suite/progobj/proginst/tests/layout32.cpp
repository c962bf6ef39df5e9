// Record layouts of proginst under 32-bit pointers: the 16-bit callers' records.
#include <cstddef>

#include "proginst.h"

// Checked at compile time: a field that moves stops the build, where the library would otherwise
// read a 16-bit caller's record at wrong offsets.
static_assert(offsetof(PROGRECORD, szKey) == 0x002);
static_assert(offsetof(PROGRECORD, szProgram) == 0x302, "the key runs to 0x301");
static_assert(offsetof(PROGRECORD, szParameters) == 0x402);
static_assert(offsetof(PROGRECORD, szWorkDir) == 0x502);
static_assert(offsetof(PROGRECORD, szIconFile) == 0x602);
// The unused 0x200 bytes after szIconFile count too: 0x602 + 0x100 + 0x200 = 0x902.
static_assert(offsetof(PROGRECORD, szLocation) == 0x902);
static_assert(offsetof(PROGRECORD, szTitle) == 0xA02);
static_assert(offsetof(PROGRECORD, szExtraSetup) == 0xC02);
static_assert(offsetof(PROGRECORD, usStartupShadow) == 0xD02);
static_assert(offsetof(PROGRECORD, usWindowFlags) == 0xD0C);
static_assert(offsetof(PROGRECORD, usProgType) == 0xD12);
static_assert(offsetof(PROGRECORD, usStartFlags) == 0xD14);
static_assert(offsetof(PROGRECORD, usVisibility) == 0xD16);
// usVisibility's two bytes at 0xD16 end the record, with no tail padding.
static_assert(sizeof(PROGRECORD) == 0xD18);

static_assert(sizeof(FOLDERENTRY) == 512);
static_assert(offsetof(FOLDERENTRY, szPath) == 256);
static_assert(offsetof(FOLDERLIST, sSuiteIndex) == 2);
static_assert(offsetof(FOLDERLIST, aEntries) == 4);
// Four bytes before the entries, then room for 100 of 512 bytes: 4 + 51200.
static_assert(sizeof(FOLDERLIST) == 51204);

static_assert(sizeof(PTR16) == 4);
