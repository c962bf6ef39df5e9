// Record layouts of the nicknames library, checked with 32-bit pointers.
#include <cstddef>

#include "tagbk32.h"

static_assert(sizeof(TAGINFO) == 289);
static_assert(offsetof(TAGINFO, szValue) == 33);
static_assert(sizeof(NAMESINFO) == 10);
static_assert(offsetof(NAMESINFO, fChanged) == 2 && offsetof(NAMESINFO, flCreation) == 6);
static_assert(sizeof(SEARCHTAG) == 292);  // flags, the tag, one byte of tail padding
static_assert(offsetof(SEARCHTAG, tag) == 2);
static_assert(sizeof(HNAMES) == 4 && sizeof(HNICK) == 4 && sizeof(PTAG) == 4);
