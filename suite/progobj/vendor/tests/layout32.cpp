// Record layouts of vendor under 32-bit pointers: the 16-bit callers' folder list.
#include <cstddef>

#include "vendor.h"

static_assert(sizeof(FOLDERENTRY) == 512);
static_assert(offsetof(FOLDERENTRY, szPath) == 256);
static_assert(offsetof(FOLDERLIST, sCount) == 0);
static_assert(offsetof(FOLDERLIST, aEntries) == 4);
static_assert(sizeof(FOLDERLIST) == 51204);

static_assert(sizeof(PTR16) == 4);
