// Drag and drop: the drag-info records of the layer's drops and the string handles of
// their items.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

// Keeps the drag-info records that are alive and gives out handles for the strings their items
// refer to. makeDragInfo builds a record and enters it in this set; the calls taking a record look
// it up here before touching its memory, so an unknown or freed pointer gets a failure result.
// Strings live in the shared window state and are separate from the records: freeing a record
// leaves its strings, so their handles must be deleted first, while the record can still be read.
// The window state's mutex guards both the set and the strings.
std::set<PDRAGINFO> g_dragInfos;

}  // namespace

// Builds a drag-info record with one item per file (platform paths).
PDRAGINFO makeDragInfo(HWND source, LONG x, LONG y, const std::vector<std::string> &files) {
  size_t n = files.size();
  size_t cb = sizeof(DRAGINFO) + n * sizeof(DRAGITEM);
  // One block holds the header and, right behind it, the item array, so a single free releases
  // both. Fields not set below stay zero.
  auto *di = static_cast<PDRAGINFO>(std::calloc(1, cb));
  if (!di) return nullptr;
  di->cbDraginfo = static_cast<ULONG>(cb);
  di->cbDragitem = sizeof(DRAGITEM);
  di->usOperation = DO_DEFAULT;
  di->hwndSource = source;
  di->xDrop = static_cast<SHORT>(x);
  di->yDrop = static_cast<SHORT>(y);
  di->cditem = static_cast<USHORT>(n);
  auto *items = reinterpret_cast<PDRAGITEM>(di + 1);
  for (size_t i = 0; i < n; ++i) {
    const std::string &f = files[i];
    // Either slash separates. "C:\DIR\A.TXT" splits into the container "C:\DIR\", slash kept, and
    // the name "A.TXT"; a bare name gets an empty container.
    size_t cut = f.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string() : f.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? f : f.substr(cut + 1);
    items[i].hwndItem = source;
    // Ids count from 1, whereas VwQueryDragitemPtr takes an index from 0.
    items[i].ulItemID = static_cast<ULONG>(i + 1);
    items[i].hstrType = VwAddStrHandle("Plain Text");
    items[i].hstrRMF = VwAddStrHandle("<DRM_TVXFILE,DRF_TEXT>");
    items[i].hstrContainerName = VwAddStrHandle(dir.c_str());
    items[i].hstrSourceName = VwAddStrHandle(name.c_str());
    items[i].hstrTargetName = VwAddStrHandle(name.c_str());
    items[i].fsSupportedOps = DO_COPYABLE | DO_MOVEABLE;
  }
  // Locked only now because VwAddStrHandle takes the same non-recursive mutex for each string
  // above.
  std::lock_guard<std::mutex> g(wmState().mu);
  g_dragInfos.insert(di);
  return di;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

BOOL APIENTRY VwAccessDraginfo(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return g_dragInfos.count(pdinfo) ? TRUE : FALSE;
}

ULONG APIENTRY VwQueryDragitemCount(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return g_dragInfos.count(pdinfo) ? pdinfo->cditem : 0;
}

PDRAGITEM APIENTRY VwQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!g_dragInfos.count(pdinfo) || i >= pdinfo->cditem) return nullptr;
  // Points into the record itself, so it is valid only until VwFreeDraginfo.
  return reinterpret_cast<PDRAGITEM>(pdinfo + 1) + i;
}

HSTR APIENTRY VwAddStrHandle(PCSZ psz) {
  std::lock_guard<std::mutex> g(wmState().mu);
  // Each call makes a new handle, even for a text already stored, so every handle is deleted on
  // its own.
  HSTR h = wmState().nextStr++;
  wmState().strs[h] = psz ? psz : "";
  return h;
}

BOOL APIENTRY VwDeleteStrHandle(HSTR hstr) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return wmState().strs.erase(hstr) ? TRUE : FALSE;
}

ULONG APIENTRY VwQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().strs.find(hstr);
  if (it == wmState().strs.end() || !pBuffer || !cbBuffer) {
    if (pBuffer && cbBuffer) pBuffer[0] = 0;
    return 0;
  }
  // One byte is kept for the terminator: "Plain Text" in a 6-byte buffer becomes "Plain", and 5 is
  // returned.
  size_t n = std::min<size_t>(it->second.size(), cbBuffer - 1);
  std::memcpy(pBuffer, it->second.data(), n);
  pBuffer[n] = 0;
  return static_cast<ULONG>(n);
}

ULONG APIENTRY VwQueryStrNameLen(HSTR hstr) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().strs.find(hstr);
  return it == wmState().strs.end() ? 0 : static_cast<ULONG>(it->second.size());
}

BOOL APIENTRY VwDeleteDraginfoStrHandles(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!g_dragInfos.count(pdinfo)) return FALSE;
  auto *items = reinterpret_cast<PDRAGITEM>(pdinfo + 1);
  for (USHORT i = 0; i < pdinfo->cditem; ++i)
    for (HSTR *h : {&items[i].hstrType, &items[i].hstrRMF, &items[i].hstrContainerName, &items[i].hstrSourceName,
                    &items[i].hstrTargetName}) {
      // Erased directly, since VwDeleteStrHandle would lock the mutex already held here.
      wmState().strs.erase(*h);
      *h = 0;
    }
  return TRUE;
}

BOOL APIENTRY VwFreeDraginfo(PDRAGINFO pdinfo) {
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    // Removing the entry decides who frees: a second call for the same record finds nothing and
    // returns FALSE.
    if (!g_dragInfos.erase(pdinfo)) return FALSE;
  }
  std::free(pdinfo);
  return TRUE;
}

}  // extern "C"
