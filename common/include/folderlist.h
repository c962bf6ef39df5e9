/* The desktop folder list that the proginst library (FILLLIST) and the vendor library
 * (FILLFOLDERLISTBOX) fill in their 16-bit caller's memory. Offsets are an interface; they
 * are checked under 32-bit pointers in each library's tests/layout32.cpp. */
#ifndef FOLDERLIST_H
#define FOLDERLIST_H

#include "tvxdefs.h"

TVX_BEGIN_C

#define FOLDERLIST_MAX 100

#pragma pack(push, 1)

/* One directory of the desktop's tree. */
typedef struct _FOLDERENTRY {
  CHAR szText[256]; /* display text: 3 blanks per level below the desktop, then the long name */
  CHAR szPath[256]; /* directory path without a trailing backslash, or an object id */
} FOLDERENTRY;

typedef struct _FOLDERLIST {
  SHORT sCount;      /* entries filled, at most FOLDERLIST_MAX */
  SHORT sSuiteIndex; /* index of the suite folder's entry (FILLLIST only) */
  FOLDERENTRY aEntries[FOLDERLIST_MAX];
} FOLDERLIST;

#pragma pack(pop)

TVX_END_C

#endif
