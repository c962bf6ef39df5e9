// Record layouts of the OBLAUNCH class's interface under 32-bit pointers.
#include <cstddef>

#include "startup/oblaunch.h"

// Compiling is the whole test: with 4-byte pointers the object list and the QDESKTOP answer must
// keep these sizes and offsets.
static_assert(offsetof(OBJECTLIST, cObjects) == 0);
static_assert(offsetof(OBJECTLIST, cMax) == 4);
static_assert(offsetof(OBJECTLIST, apObjects) == 8, "the object pointers follow the two counts");
// 8 + 20 * 4 = 88.
static_assert(OBJECTLIST_SIZE(20) == 88);
static_assert(sizeof(OBLAUNCHANSWER) == 260, "done flag, then 256 bytes of path");
static_assert(offsetof(OBLAUNCHANSWER, szPath) == 4);
static_assert(sizeof(OBLAUNCHClassDataStructure) == 36, "the class object and eight tokens");
