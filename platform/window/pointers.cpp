// Pointers: the system pointers (small pictures of our own), pointers made from pels, the
// pointer's position, shape and visibility.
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

// ---- System pointers: small pictures of our own ----

PointerImage makeArrow() {
  PointerImage im;
  im.cx = 12;
  im.cy = 19;
  im.xHot = 0;
  im.yHot = 18;
  im.pels.assign(12 * 19, 0);
  im.mask.assign(12 * 19, 0);
  // Rows from the top: the outline widens by one pel per row, then the tail.
  for (int r = 0; r < 19; ++r) {
    int width = r < 12 ? r + 1 : (r < 16 ? 3 : 2);
    int start = r < 12 ? 0 : (r < 16 ? 4 + (r - 12) / 2 : 6);
    for (int c = start; c < start + width && c < 12; ++c) {
      size_t k = static_cast<size_t>(18 - r) * 12 + static_cast<size_t>(c);
      bool edge = c == start || c == start + width - 1 || r == 11;
      im.mask[k] = 1;
      im.pels[k] = edge ? 0x000000 : 0xFFFFFF;
    }
  }
  return im;
}

PointerImage makeBox(int id) {
  PointerImage im;
  im.cx = im.cy = 16;
  im.xHot = im.yHot = 8;
  im.pels.assign(256, 0);
  im.mask.assign(256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      size_t k = static_cast<size_t>(y) * 16 + static_cast<size_t>(x);
      bool on = false;
      switch (id) {
        case SPTR_WAIT: {  // an hourglass: two triangles
          int d = y < 8 ? 7 - y : y - 8;
          on = y == 0 || y == 15 || (x >= 7 - d && x <= 8 + d);
          break;
        }
        case SPTR_TEXT:
          on = x == 8 || ((y == 0 || y == 15) && x >= 5 && x <= 11);
          break;
        default:  // a cross
          on = x == 8 || y == 8;
          break;
      }
      if (on) {
        im.mask[k] = 1;
        im.pels[k] = 0x000000;
      }
    }
  return im;
}

HPOINTER sysPointerLocked(LONG id) {
  State &s = S();
  if (id < 1 || id >= 32) return 0;
  if (!s.sysPointers[id]) {
    PointerRec rec;
    rec.image = id == SPTR_ARROW ? makeArrow() : makeBox(static_cast<int>(id));
    rec.system = true;
    HPOINTER h = s.nextPointer++;
    s.pointers[h] = rec;
    s.sysPointers[id] = h;
  }
  return s.sysPointers[id];
}

}  // namespace

bool pointerImage(HPOINTER hptr, PointerImage &out) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().pointers.find(hptr);
  if (it == S().pointers.end()) return false;
  out = it->second.image;
  return true;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

HPOINTER APIENTRY VwQuerySysPointer(HWND, LONG iptr, BOOL fCopy) {
  std::lock_guard<std::mutex> g(S().mu);
  HPOINTER h = sysPointerLocked(iptr);
  if (!h) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  if (!fCopy) return h;
  PointerRec copy = S().pointers[h];
  copy.system = false;
  HPOINTER c = S().nextPointer++;
  S().pointers[c] = copy;
  return c;
}

BOOL APIENTRY VwSetPointer(HWND, HPOINTER hptr) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!hptr) {
    S().pointerNull = true;
    return TRUE;
  }
  if (!S().pointers.count(hptr)) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  S().currentPointer = hptr;
  S().pointerNull = false;
  return TRUE;
}

HPOINTER APIENTRY VwQueryPointer(HWND) {
  std::lock_guard<std::mutex> g(S().mu);
  if (S().pointerNull) return 0;
  if (S().currentPointer && S().pointers.count(S().currentPointer)) return S().currentPointer;
  return sysPointerLocked(SPTR_ARROW);
}

BOOL APIENTRY VwQueryPointerPos(HWND, PPOINTL pptl) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!pptl) return FALSE;
  *pptl = S().pointer;
  return TRUE;
}

BOOL APIENTRY VwSetPointerPos(HWND, LONG x, LONG y) {
  std::lock_guard<std::mutex> g(S().mu);
  ScreenInfo si = screenInfo();
  S().pointer = POINTL{std::clamp<LONG>(x, 0, si.cx - 1), std::clamp<LONG>(y, 0, si.cy - 1)};
  return TRUE;
}

BOOL APIENTRY VwShowPointer(HWND, BOOL fShow) {
  std::lock_guard<std::mutex> g(S().mu);
  if (fShow) {
    if (S().pointerLevel > 0) --S().pointerLevel;
  } else {
    ++S().pointerLevel;
  }
  return TRUE;
}

BOOL APIENTRY VwQueryPointerInfo(HPOINTER hptr, PPOINTERINFO pptri) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().pointers.find(hptr);
  if (it == S().pointers.end() || !pptri) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  *pptri = POINTERINFO{};
  pptri->fPointer = it->second.image.pointer ? TRUE : FALSE;
  pptri->xHotspot = it->second.image.xHot;
  pptri->yHotspot = it->second.image.yHot;
  return TRUE;
}

BOOL APIENTRY VwDestroyPointer(HPOINTER hptr) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().pointers.find(hptr);
  if (it == S().pointers.end() || it->second.system) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  S().pointers.erase(it);
  if (S().currentPointer == hptr) S().currentPointer = 0;
  return TRUE;
}

HPOINTER APIENTRY VwCreatePointerFromPels(LONG cx, LONG cy, const ULONG *pels, const BYTE *mask, LONG xHot, LONG yHot,
                                          BOOL fPointer) {
  if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !pels) {
    setLastError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  PointerRec rec;
  rec.image.cx = cx;
  rec.image.cy = cy;
  rec.image.xHot = xHot;
  rec.image.yHot = yHot;
  rec.image.pointer = fPointer != 0;
  size_t n = static_cast<size_t>(cx) * static_cast<size_t>(cy);
  rec.image.pels.assign(pels, pels + n);
  if (mask)
    rec.image.mask.assign(mask, mask + n);
  else
    rec.image.mask.assign(n, 1);
  std::lock_guard<std::mutex> g(S().mu);
  HPOINTER h = S().nextPointer++;
  S().pointers[h] = std::move(rec);
  return h;
}

BOOL APIENTRY VwDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG) {
  PointerImage im;
  if (!pointerImage(hptr, im)) {
    setLastError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  if (!psProvider().drawPels(hps, x, y, im.cx, im.cy, im.pels.data(), im.mask.data())) {
    setLastError(VWERR_INVALID_HPS);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
