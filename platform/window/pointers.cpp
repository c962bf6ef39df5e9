// Pointers: the system pointers (small pictures of our own), pointers made from pels, the
// pointer's position, shape and visibility. Position, shape and visibility are the
// screen's (the display driver keeps them for every process): a shape another process set
// is answered here with a handle of this process for a copy of its picture.
#include <algorithm>
#include <cmath>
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
  // Pels are stored bottom row first, so yHot 18 is the top row and the hot spot is the tip of the
  // arrow.
  PointerImage im;
  im.cx = 12;
  im.cy = 19;
  im.xHot = 0;
  im.yHot = 18;
  im.pels.assign(12 * 19, 0);
  im.mask.assign(12 * 19, 0);
  // Rows from the top: the outline widens by one pel per row, then the tail.
  for (int r = 0; r < 19; ++r) {
    // Rows 0 to 11 are 1 to 12 pels wide, rows 12 to 15 three, and rows 16 to 18 two. A two-pel
    // row is all edge, so the tail ends in solid black.
    int width = r < 12 ? r + 1 : (r < 16 ? 3 : 2);
    int start = r < 12 ? 0 : (r < 16 ? 4 + (r - 12) / 2 : 6);
    for (int c = start; c < start + width && c < 12; ++c) {
      // Turns the row from the top into the stored row: r = 0 goes to row 18, r = 18 to row 0.
      size_t k = static_cast<size_t>(18 - r) * 12 + static_cast<size_t>(c);
      bool edge = c == start || c == start + width - 1 || r == 11;
      im.mask[k] = 1;
      im.pels[k] = edge ? 0x000000 : 0xFFFFFF;
    }
  }
  return im;
}

// Any id without a case of its own gets the cross, so every system id yields a visible picture.
PointerImage makeBox(int id) {
  PointerImage im;
  im.cx = im.cy = 16;
  im.xHot = im.yHot = 8;
  im.pels.assign(16 * 16, 0);
  im.mask.assign(16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      size_t k = static_cast<size_t>(y) * 16 + static_cast<size_t>(x);
      bool on = false;
      switch (id) {
        case SPTR_WAIT: {  // an hourglass: two triangles
          // d is the distance from the waist: y = 0 gives 7 and fills x 0 to 15, while y = 7 gives
          // 0 and leaves only x 7 and 8.
          int d = y < 8 ? 7 - y : y - 8;
          on = y == 0 || y == 15 || (x >= 7 - d && x <= 8 + d);
          break;
        }
        case SPTR_TEXT: on = x == 8 || ((y == 0 || y == 15) && x >= 5 && x <= 11); break;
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

// The message-box icons, 32 x 32: a blue disc with "i" or "?", a red disc with a white
// cross, a yellow triangle with "!".
PointerImage makeIcon(LONG id) {
  static const char *const kInfo[] = {"...##...", "...##...", "........", "..###...", "...##...", "...##...",
                                      "...##...", "...##...", "...##...", "...##...", "..####..", "........"};
  static const char *const kQuestion[] = {"..####..", ".##..##.", ".##..##.", ".....##.", "....##..", "...##...",
                                          "...##...", "...##...", "........", "...##...", "...##...", "........"};
  static const char *const kBang[] = {"...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
                                      "...##...", "........", "...##...", "...##...", "........", "........"};
  PointerImage im;
  im.cx = im.cy = 32;
  im.xHot = im.yHot = 16;
  im.pointer = false;
  im.pels.assign(32 * 32, 0);
  im.mask.assign(32 * 32, 0);
  // There is no bounds check here: callers must keep x and y within 0 to 31. Setting the mask with
  // the colour makes the pel part of the picture; later calls paint over earlier ones.
  auto put = [&](int x, int y, uint32_t c) {
    size_t k = static_cast<size_t>(y) * 32 + static_cast<size_t>(x);
    im.pels[k] = c;
    im.mask[k] = 1;
  };
  // A glyph of 8 x 12 cells of 2 x 2 pels, centred (rows from the top).
  auto glyph = [&](const char *const *rows, int yTop, uint32_t c) {
    // Glyph rows run downwards while y grows upwards, hence the subtraction. With yTop 27 the
    // cells cover y 27 down to 4 and x 8 to 23; a yTop below 23 would run off the picture.
    for (int r = 0; r < 12; ++r)
      for (int col = 0; col < 8; ++col)
        if (rows[r][col] == '#')
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) put(8 + 2 * col + dx, yTop - 2 * r - dy, c);
  };
  if (id == SPTR_ICONWARNING) {
    for (int y = 1; y <= 29; ++y) {  // apex at the top, base along y = 1
      // Half the width at this height: 0.5 at y = 29, which keeps the two middle pels, and 15.9 at
      // y = 1, which takes in all 32 columns.
      double half = (29 - y) * 0.55 + 0.5;
      for (int x = 0; x < 32; ++x) {
        double d = std::abs(x + 0.5 - 16.0);
        if (d > half) continue;
        bool edge = d > half - 1.5 || y <= 2;
        put(x, y, edge ? 0x000000 : 0xFFFF00);
      }
    }
    glyph(kBang, 25, 0x000000);
    return im;
  }
  uint32_t disc = id == SPTR_ICONERROR ? 0xFF0000 : 0x0000FF;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Distances run from pel centres to the middle of the picture at 16.0, between columns 15
      // and 16, so the disc is symmetric.
      double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0, d = std::sqrt(dx * dx + dy * dy);
      if (d <= 15.5) put(x, y, d > 14.5 ? 0x000000 : disc);
    }
  if (id == SPTR_ICONERROR) {
    // Two diagonals, x = y and x + y = 31, each three pels wide in a row, drawn over the finished
    // disc.
    for (int y = 8; y < 24; ++y)
      for (int x = 8; x < 24; ++x)
        if (std::abs(x - y) <= 1 || std::abs(x + y - 31) <= 1) put(x, y, 0xFFFFFF);
  } else {
    glyph(id == SPTR_ICONQUESTION ? kQuestion : kInfo, 27, 0xFFFFFF);
  }
  return im;
}

// Makes a system pointer on first use and answers the same handle from then on. The caller holds
// the window manager's lock. Ids outside 1 to 31 give 0, with the error left to the caller.
HPOINTER sysPointerLocked(LONG id) {
  State &s = wmState();
  if (id < 1 || id >= 32) return 0;
  if (!s.sysPointers[id]) {
    PointerRec rec;
    switch (id) {
      case SPTR_ARROW: rec.image = makeArrow(); break;
      case SPTR_ICONINFORMATION:
      case SPTR_ICONQUESTION:
      case SPTR_ICONERROR:
      case SPTR_ICONWARNING: rec.image = makeIcon(id); break;
      default: rec.image = makeBox(static_cast<int>(id)); break;
    }
    // Makes VwDestroyPointer refuse the handle, which sysPointers goes on handing out.
    rec.system = true;
    HPOINTER h = s.nextPointer++;
    s.pointers[h] = rec;
    s.sysPointers[id] = h;
  }
  return s.sysPointers[id];
}

// Answers 0 for a handle that is no system pointer, including a copy from VwQuerySysPointer. h
// must not be 0, since that would match the slot of a system pointer not made yet.
LONG systemIdOf(HPOINTER h) {
  for (LONG id = 1; id < 32; ++id)
    if (wmState().sysPointers[id] == h) return id;
  return 0;
}

// The handle of this process for the screen's current shape (lock held).
HPOINTER currentPointerLocked() {
  State &s = wmState();
  ScreenTable &table = screenTable();
  PointerState st = table.pointer();
  // The order of these tests matters: a handle in this process's table or a system id is answered
  // without fetching the picture, and a copy is made only when neither serves.
  if (st.hidden) return 0;
  if (!st.serial) return sysPointerLocked(SPTR_ARROW);
  if (st.ownerHandle && s.pointers.count(st.ownerHandle)) return st.ownerHandle;
  if (st.systemId) return sysPointerLocked(st.systemId);
  // Copies are keyed by the shape's serial, so asking repeatedly about an unchanged shape yields
  // one handle instead of a new record each time.
  auto it = s.pointerCopies.find(st.serial);
  if (it != s.pointerCopies.end()) return it->second;
  PointerRec rec;
  if (!table.pointerShape(rec.image)) return sysPointerLocked(SPTR_ARROW);
  rec.system = true;  // the layer's: the caller does not destroy it
  HPOINTER h = s.nextPointer++;
  s.pointers[h] = std::move(rec);
  s.pointerCopies[st.serial] = h;
  // Dropping a copy also drops its pointer record, so a handle answered earlier for that shape
  // stops being valid.
  while (s.pointerCopies.size() > 8) {  // the oldest copies go
    s.pointers.erase(s.pointerCopies.begin()->second);
    s.pointerCopies.erase(s.pointerCopies.begin());
  }
  return h;
}

}  // namespace

// Takes the window manager's lock itself, so it must not be called with that lock held. The
// picture is copied out, and the caller can use it after the lock is released.
bool pointerImage(HPOINTER hptr, PointerImage &out) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().pointers.find(hptr);
  if (it == wmState().pointers.end()) return false;
  out = it->second.image;
  return true;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

HPOINTER APIENTRY VwQuerySysPointer(HWND, LONG iptr, BOOL fCopy) {
  std::lock_guard<std::mutex> g(wmState().mu);
  HPOINTER h = sysPointerLocked(iptr);
  if (!h) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  if (!fCopy) return h;
  // The copy gets its own handle and loses the system mark, so the caller can destroy it without
  // touching the shared pointer.
  PointerRec copy = wmState().pointers[h];
  copy.system = false;
  HPOINTER c = wmState().nextPointer++;
  wmState().pointers[c] = copy;
  return c;
}

BOOL APIENTRY VwSetPointer(HWND, HPOINTER hptr) {
  std::lock_guard<std::mutex> g(wmState().mu);
  // A null handle is a valid request, passed on with no picture. It has to leave here, before
  // systemIdOf sees it.
  if (!hptr) {
    display().setPointerShape(0, 0, nullptr);
    return TRUE;
  }
  auto it = wmState().pointers.find(hptr);
  if (it == wmState().pointers.end()) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  display().setPointerShape(hptr, systemIdOf(hptr), &it->second.image);
  return TRUE;
}

// Answers 0 while the pointer is hidden, with no error set.
HPOINTER APIENTRY VwQueryPointer(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return currentPointerLocked();
}

// Reads the display's position rather than wmState().pointer, and takes no window manager lock. A
// null pptl fails without setting an error.
BOOL APIENTRY VwQueryPointerPos(HWND, PPOINTL pptl) {
  if (!pptl) return FALSE;
  *pptl = display().pointer().pos;
  return TRUE;
}

BOOL APIENTRY VwSetPointerPos(HWND, LONG x, LONG y) {
  std::lock_guard<std::mutex> g(wmState().mu);
  ScreenInfo si = screenInfo();
  // Keeps the position on the screen: at a width of 1024, x = 5000 becomes 1023 and x = -3 becomes
  // 0.
  wmState().pointer = POINTL{std::clamp<LONG>(x, 0, si.cx - 1), std::clamp<LONG>(y, 0, si.cy - 1)};
  // Publishes the position just stored for pointerNow, which VwPostMsg reads without the window
  // manager's lock. Called before the assignment, it would publish the old one.
  pointerMoved();
  display().setPointerPos(wmState().pointer);
  return TRUE;
}

BOOL APIENTRY VwShowPointer(HWND, BOOL fShow) {
  display().showPointer(fShow != 0);
  return TRUE;
}

BOOL APIENTRY VwQueryPointerInfo(HPOINTER hptr, PPOINTERINFO pptri) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().pointers.find(hptr);
  // A null pptri is reported with the same error as an unknown handle.
  if (it == wmState().pointers.end() || !pptri) {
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
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().pointers.find(hptr);
  if (it == wmState().pointers.end() || it->second.system) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  wmState().pointers.erase(it);
  // The screen shows the arrow again when its shape goes.
  if (screenTable().pointer().ownerHandle == hptr) {
    // The arrow may be made only now. Its record is then sure to exist for the lookup below, as
    // system pointers cannot be destroyed.
    HPOINTER arrow = sysPointerLocked(SPTR_ARROW);
    display().setPointerShape(arrow, SPTR_ARROW, &wmState().pointers[arrow].image);
  }
  return TRUE;
}

HPOINTER APIENTRY VwCreatePointerFromPels(LONG cx, LONG cy, const ULONG *pels, const BYTE *mask, LONG xHot, LONG yHot,
                                          BOOL fPointer) {
  // The side limits are checked before the sizes are multiplied and before any pel is read.
  if (cx <= 0 || cy <= 0 || cx > kMaxPointerSide || cy > kMaxPointerSide || !pels) {
    // setLastError takes the window manager's lock itself, so it is used here, where the lock is
    // not yet held; setError is for code that holds it.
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
  // Pels and mask are copied, so the caller keeps its own buffers. Without a mask every pel counts
  // as part of the picture.
  rec.image.pels.assign(pels, pels + n);
  if (mask)
    rec.image.mask.assign(mask, mask + n);
  else
    rec.image.mask.assign(n, 1);
  std::lock_guard<std::mutex> g(wmState().mu);
  HPOINTER h = wmState().nextPointer++;
  wmState().pointers[h] = std::move(rec);
  return h;
}

// Works on a private copy of the picture, so no window manager lock is held while drawing. The hot
// spot is not applied: x and y go to drawPels as given.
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
