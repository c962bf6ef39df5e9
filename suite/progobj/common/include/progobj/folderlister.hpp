// The desktop folder lister that both program-object libraries build in: proginst exports
// it as FILLLIST, vendor as FILLFOLDERLISTBOX, each with its own variant and its own cache
// in its shared data.
#pragma once

#include "folderlist.h"
#include "tvxdefs.h"

namespace progobj {

// The lister's part of a library's shared data (every process sees the one copy).
struct ListerCache {
  ULONG fFirstCall;     // set until the first drive walk
  CHAR szDesktop[256];  // path of the desktop directory found last
};

inline void initialise(ListerCache &c) {
  c.fFirstCall = 1;
  c.szDesktop[0] = '\0';
}

// Where the two builds differ.
struct ListerVariant {
  ULONG cbSearchAnswer;       // answer buffer of the directory search (an entry with its
                              // long name that does not fit ends the scan with an error)
  bool blankCarriageReturns;  // line feeds always become blanks; carriage returns too?
};

constexpr ListerVariant kProginstLister{512, false};
constexpr ListerVariant kVendorLister{1024, true};

// Lists the desktop's directory and the tree below it into list (count first, at most
// FOLDERLIST_MAX entries); the caller holds its library's lock over the cache. 0 when the
// desktop was found and the walk ended normally (no more directories, or the list full), 1
// otherwise. The suite-folder index is not touched.
USHORT fillFolderList(FOLDERLIST *list, ListerCache &cache, const ListerVariant &variant);

}  // namespace progobj
