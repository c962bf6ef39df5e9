// Record layouts of the LAN workstation interface, checked with 32-bit pointers.
#include <cstddef>

#include "tarvex/txnet.h"

static_assert(sizeof(PTR16) == 4);
static_assert(sizeof(NETWKSTAINFO10) == 22);
static_assert(offsetof(NETWKSTAINFO10, computerName) == 0 && offsetof(NETWKSTAINFO10, userName) == 4);
static_assert(offsetof(NETWKSTAINFO10, versionMajor) == 12 && offsetof(NETWKSTAINFO10, logonDomain) == 14);
static_assert(sizeof(NETGROUPINFO0) == 21);
