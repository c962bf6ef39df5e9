// Resources bound to programs and libraries: the tables that tvxrc generates register
// themselves here when their module loads; lookups go by module, type and id. Also the
// loaders that turn resources into window-system objects (strings, pointers, bitmaps).
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ctl.hpp"
#include "tarvex/txmodule.h"
#include "tarvex/vg.h"
#include "tvxbitmapfile.hpp"
#include "tvxgraphics.hpp"

namespace tvx::ctl {
namespace {

// Keeps a process-wide list of resource tables and answers lookups from it. TxRegisterResources
// works out which module a table lies in and adds it; TxDeregisterResources takes it out. Lookups
// by type and id go through find, which settles the module meant and then scans the list under one
// mutex. The loaders take the raw bytes from resourceBytes, check them and build a string, pointer
// or bitmap. Raw bytes are handed out in place, so they last only as long as their module stays
// loaded.
struct Table {
  const TXRESENTRY *entries = nullptr;
  ULONG count = 0;
  void *linkMap = nullptr;  // the module holding the table
  std::string path;         // its real host path
};

// Created on first use and never destroyed, so modules can register before other statics are set
// up and deregister while the process exits.
std::mutex &regMutex() {
  static std::mutex *m = new std::mutex;
  return *m;
}
std::vector<Table> &tables() {
  static std::vector<Table> *t = new std::vector<Table>;
  return *t;
}

// Looked up once. dlclose only gives back the reference dlopen took; the program itself stays
// loaded, so the map stays valid. If this fails, lookups with hmod 0 find nothing.
void *mainLinkMap() {
  static void *lm = [] {
    void *h = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    void *out = nullptr;
    if (h) {
      dlinfo(h, RTLD_DI_LINKMAP, &out);
      dlclose(h);
    }
    return out;
  }();
  return lm;
}

// Resolves symbolic links so that two names for one file compare equal; a path that can't be
// resolved is kept as given.
std::string realHostPath(const char *p) {
  if (!p || !*p) return {};
  char buf[PATH_MAX];
  if (realpath(p, buf)) return buf;
  return p;
}

// The module a lookup means: the program (hmod 0) or a loaded library.
bool moduleMatches(const Table &t, HMODULE hmod, const std::string &modPath) {
  if (hmod == 0) return t.linkMap && t.linkMap == mainLinkMap();
  // A table whose module wasn't identified has an empty path, which must not match an empty query.
  return !modPath.empty() && t.path == modPath;
}

// Sets out only on success, to an entry inside the module's own table. Tables are searched in
// order of registration and the first match wins.
APIRET find(HMODULE hmod, ULONG type, ULONG id, const TXRESENTRY *&out) {
  std::string modPath;
  if (hmod) {
    char buf[PATH_MAX];
    if (TxQueryModuleName(hmod, sizeof buf, buf) != NO_ERROR) return ERROR_INVALID_HANDLE;
    modPath = realHostPath(buf);
  }
  std::lock_guard<std::mutex> g(regMutex());
  for (const auto &t : tables()) {
    if (!moduleMatches(t, hmod, modPath)) continue;
    for (ULONG i = 0; i < t.count; ++i)
      if (t.entries[i].idType == type && t.entries[i].idName == id) {
        out = &t.entries[i];
        return NO_ERROR;
      }
  }
  return ERROR_RESOURCE_NOT_FOUND;
}

// Only the exact start of a resource counts, not an address within it.
bool isResourceBytes(const void *p) {
  std::lock_guard<std::mutex> g(regMutex());
  for (const auto &t : tables())
    for (ULONG i = 0; i < t.count; ++i)
      if (t.entries[i].pb == p) return true;
  return false;
}

}  // namespace

bool resourceBytes(HMODULE hmod, ULONG type, ULONG id, const uint8_t *&pb, ULONG &cb) {
  const TXRESENTRY *e = nullptr;
  if (find(hmod, type, id, e) != NO_ERROR) return false;
  pb = static_cast<const uint8_t *>(e->pb);
  cb = e->cb;
  return true;
}

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

void APIENTRY TxRegisterResources(const TXRESENTRY *paEntries, ULONG cEntries) {
  if (!paEntries) return;
  Table t;
  t.entries = paEntries;
  t.count = cEntries;
  Dl_info info{};
  void *extra = nullptr;
  // The table's own address tells which module holds it. If that fails, link map and path stay
  // empty and no lookup matches the table.
  if (dladdr1(paEntries, &info, &extra, RTLD_DL_LINKMAP)) {
    t.linkMap = extra;
    t.path = realHostPath(info.dli_fname);
  }
  std::lock_guard<std::mutex> g(regMutex());
  tables().push_back(std::move(t));
}

// Must run before the module is unloaded, since later scans would still read its entries.
void APIENTRY TxDeregisterResources(const TXRESENTRY *paEntries) {
  std::lock_guard<std::mutex> g(regMutex());
  auto &v = tables();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Table &t) { return t.entries == paEntries; }), v.end());
}

APIRET APIENTRY TxGetResource(HMODULE hmod, ULONG idType, ULONG idName, PVOID *ppb) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  const TXRESENTRY *e = nullptr;
  APIRET rc = find(hmod, idType, idName, e);
  if (rc == NO_ERROR) *ppb = const_cast<void *>(e->pb);
  return rc;
}

APIRET APIENTRY TxQueryResourceSize(HMODULE hmod, ULONG idType, ULONG idName, PULONG pcb) {
  if (!pcb) return ERROR_INVALID_PARAMETER;
  *pcb = 0;
  const TXRESENTRY *e = nullptr;
  APIRET rc = find(hmod, idType, idName, e);
  if (rc == NO_ERROR) *pcb = e->cb;
  return rc;
}

APIRET APIENTRY TxFreeResource(PVOID pb) {
  // The bytes are part of the module: nothing to release, but only real resources count.
  return pb && isResourceBytes(pb) ? NO_ERROR : ERROR_INVALID_ADDRESS;
}

LONG APIENTRY VwLoadString(HAB, HMODULE hmod, ULONG id, LONG cchMax, PSZ pszBuffer) {
  if (!pszBuffer || cchMax <= 0) return 0;
  pszBuffer[0] = 0;
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_STRING, id, pb, cb)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // The resource size bounds the scan, so a string without a terminator is cut at its end. With
  // cchMax 5, "Welcome" becomes "Welc" and the result is 4.
  size_t len = strnlen(reinterpret_cast<const char *>(pb), cb);
  size_t n = std::min<size_t>(len, static_cast<size_t>(cchMax - 1));
  std::memcpy(pszBuffer, pb, n);
  pszBuffer[n] = 0;
  return static_cast<LONG>(n);
}

HPOINTER APIENTRY VwLoadPointer(HWND, HMODULE hmod, ULONG id) {
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_POINTER, id, pb, cb) || cb < sizeof(RESPOINTER)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  RESPOINTER h;
  std::memcpy(&h, pb, sizeof h);
  size_t n = static_cast<size_t>(h.cx) * h.cy;
  // Each pixel takes four bytes of colour and then one byte of mask: a 32 by 32 pointer has n =
  // 1024 and needs 5120 bytes after the header.
  if (n == 0 || cb < sizeof h + n * 5) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  std::vector<ULONG> pels(n);
  std::memcpy(pels.data(), pb + sizeof h, n * 4);
  const BYTE *mask = pb + sizeof h + n * 4;
  return VwCreatePointerFromPels(h.cx, h.cy, pels.data(), mask, h.xHotspot, h.yHotspot, h.fPointer ? TRUE : FALSE);
}

HBITMAP APIENTRY VgLoadBitmap(HPS, HMODULE hmod, ULONG id, LONG cx, LONG cy) {
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_BITMAP, id, pb, cb)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pels;
  if (!decodeBitmapFile(pb, cb, w, h, pels)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  // A size of zero or less keeps the bitmap's own size in that direction.
  if ((cx > 0 && cx != w) || (cy > 0 && cy != h)) {
    int32_t nw = cx > 0 ? cx : w, nh = cy > 0 ? cy : h;
    std::vector<uint32_t> out(static_cast<size_t>(nw) * static_cast<size_t>(nh));
    // Nearest-pixel scaling: going from width 4 to 8, x = 5 reads source column 5 * 4 / 8 = 2.
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t x = 0; x < nw; ++x)
        out[static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(x)] =
            pels[static_cast<size_t>(y * h / nh) * static_cast<size_t>(w) + static_cast<size_t>(x * w / nw)];
    pels.swap(out);
    w = nw;
    h = nh;
  }
  return gfx::bitmapFromPels(w, h, pels.data());
}

}  // extern "C"
