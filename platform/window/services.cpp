// Services of the window manager beside windows and messages: system values, the switch
// list, pointers, the clipboard, message boxes, alarms, error information and the strings
// and records of drag and drop.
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

// Looks first for a value a program has set, then falls back to the built-in one, so an override
// of 0 still wins over its default. Screen sizes and the colour depth come from screenInfo() on
// each call. Unknown indexes give 0, which a caller can't tell from a real 0. The caller must hold
// S().mu.
LONG sysValueLocked(LONG sv) {
  State &s = S();
  if (auto it = s.sysValues.find(sv); it != s.sysValues.end()) return it->second;
  ScreenInfo si = screenInfo();
  switch (sv) {
    case SV_SWAPBUTTON: return 0;
    case SV_DBLCLKTIME: return 500;
    case SV_CXDBLCLK: case SV_CYDBLCLK: return 4;
    case SV_CXSIZEBORDER: case SV_CYSIZEBORDER: return 4;
    case SV_ALARM: return 1;
    case SV_CURSORRATE: return 500;
    case SV_FIRSTSCROLLRATE: return 200;
    case SV_SCROLLRATE: return 50;
    case SV_NUMBEREDLISTS: return 0;
    case SV_WARNINGFREQ: return 1000;
    case SV_NOTEFREQ: return 2000;
    case SV_ERRORFREQ: return 500;
    case SV_WARNINGDURATION: case SV_NOTEDURATION: case SV_ERRORDURATION: return 50;
    case SV_CXSCREEN: return si.cx;
    case SV_CYSCREEN: return si.cy;
    case SV_CXVSCROLL: case SV_CYHSCROLL: case SV_CYVSCROLLARROW: case SV_CXHSCROLLARROW: return 16;
    case SV_CXBORDER: case SV_CYBORDER: return 1;
    case SV_CXDLGFRAME: case SV_CYDLGFRAME: return 3;
    case SV_CYTITLEBAR: return 20;
    case SV_CYVSLIDER: case SV_CXHSLIDER: return 16;
    case SV_CXMINMAXBUTTON: return 20;
    case SV_CYMINMAXBUTTON: return 18;
    case SV_CYMENU: return 20;
    case SV_CXFULLSCREEN: return si.cx;
    // On a screen 768 pels high this gives 748; the 20 is the SV_CYTITLEBAR height above and must
    // change with it.
    case SV_CYFULLSCREEN: return si.cy - 20;  // below a title bar
    case SV_CXICON: case SV_CYICON: case SV_CXPOINTER: case SV_CYPOINTER: return 32;
    case SV_DEBUG: return 0;
    case SV_CMOUSEBUTTONS: return 3;
    case SV_POINTERLEVEL: return s.pointerLevel;
    case SV_CURSORLEVEL: case SV_TRACKRECTLEVEL: return 0;
    case SV_CTIMERS: return 64;
    case SV_MOUSEPRESENT: return 1;
    case SV_CXALIGN: case SV_CYALIGN: return 8;
    case SV_PRINTSCREEN: return 1;
    case SV_BITCOUNT: return si.bitCount;
    default: return 0;
  }
}

// Lists the values VwSetSysValue may override. Screen sizes, border widths and levels are left
// out, so sysValueLocked keeps reporting them from the screen, the state or its constants.
bool settable(LONG sv) {
  switch (sv) {
    case SV_SWAPBUTTON: case SV_DBLCLKTIME: case SV_CXDBLCLK: case SV_CYDBLCLK: case SV_ALARM:
    case SV_CURSORRATE: case SV_FIRSTSCROLLRATE: case SV_SCROLLRATE: case SV_NUMBEREDLISTS:
    case SV_WARNINGFREQ: case SV_NOTEFREQ: case SV_ERRORFREQ: case SV_WARNINGDURATION: case SV_NOTEDURATION:
    case SV_ERRORDURATION: case SV_PRINTSCREEN:
      return true;
    default:
      return false;
  }
}

// ---- System pointers: small pictures of our own ----

PointerImage makeArrow() {
  // Pels are stored bottom row first, so the tip of the arrow, drawn as row 0, lies at y 18; that
  // is why the hot spot is (0, 18).
  PointerImage im;
  im.cx = 12;
  im.cy = 19;
  im.xHot = 0;
  im.yHot = 18;
  im.pels.assign(12 * 19, 0);
  im.mask.assign(12 * 19, 0);
  // Rows from the top: the outline widens by one pel per row, then the tail.
  for (int r = 0; r < 19; ++r) {
    // Rows 0 to 11 form the head, rows 12 to 15 a slanting stem 3 pels wide, rows 16 to 18 its
    // end, 2 wide. Row 14, for example, starts at 4 + 2 / 2 = 5 and covers columns 5 to 7.
    int width = r < 12 ? r + 1 : (r < 16 ? 3 : 2);
    int start = r < 12 ? 0 : (r < 16 ? 4 + (r - 12) / 2 : 6);
    for (int c = start; c < start + width && c < 12; ++c) {
      // Turns the row around for bottom-up storage: row 0 begins at index 18 * 12 = 216, row 18 at
      // index 0.
      size_t k = static_cast<size_t>(18 - r) * 12 + static_cast<size_t>(c);
      // The first and last pel of a row are black and those between are white; row 11 is black
      // throughout to close the head. Row 5 has black at columns 0 and 5 and white at 1 to 4.
      bool edge = c == start || c == start + width - 1 || r == 11;
      im.mask[k] = 1;
      im.pels[k] = edge ? 0x000000 : 0xFFFFFF;
    }
  }
  return im;
}

// Draws the 16 by 16 pictures in black only; pels outside the shape keep mask 0. An id without a
// case of its own gets the cross, so each id that sysPointerLocked accepts has a picture.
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
          // The distance from the waist sets the half width: row 3 gives d = 4 and columns 3 to
          // 12, rows 7 and 8 give d = 0 and columns 7 and 8.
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

// Makes a system pointer on its first use and keeps its handle in sysPointers, so later calls for
// the same id return the same handle. Ids outside 1 to 31 give 0. The caller must hold S().mu,
// since the tables are changed here.
HPOINTER sysPointerLocked(LONG id) {
  State &s = S();
  if (id < 1 || id >= 32) return 0;
  if (!s.sysPointers[id]) {
    PointerRec rec;
    rec.image = id == SPTR_ARROW ? makeArrow() : makeBox(static_cast<int>(id));
    // The mark makes VwDestroyPointer refuse the handle; without it, sysPointers could go on
    // handing out a handle that no longer exists.
    rec.system = true;
    HPOINTER h = s.nextPointer++;
    s.pointers[h] = rec;
    s.sysPointers[id] = h;
  }
  return s.sysPointers[id];
}

// ---- Clipboard ----

std::mutex g_freeMu;
// Release functions by clipboard format, guarded by g_freeMu and not by S().mu. A format without
// an entry has its data dropped without a call.
std::map<ULONG, ClipboardFree> g_free;

// Releases one clipboard item: text lives in clipTexts and is erased there, other formats go to
// the function registered for them. Both callers hold S().mu, so a registered function must not
// call anything that takes that lock again.
void freeClipData(ULONG fmt, ULONG data) {
  if (!data) return;
  if (fmt == CF_TEXT || fmt == CF_DSPTEXT) {
    S().clipTexts.erase(data);
    return;
  }
  ClipboardFree fn = nullptr;
  {
    std::lock_guard<std::mutex> g(g_freeMu);
    auto it = g_free.find(fmt);
    if (it != g_free.end()) fn = it->second;
  }
  // Called on a copy of the function pointer after g_freeMu is released, so the function may
  // itself use setClipboardFree.
  if (fn) fn(fmt, data);
}

// Ownership belongs to the thread, not to a window or process. Reads the clipboard state, so
// S().mu must be held.
bool clipOpenByMe() { return S().clip.open && S().clip.openBy == threadKey(); }

// ---- Message boxes ----

std::vector<ULONG> boxButtons(ULONG style) {
  // The low four bits choose the button set. The order within each list matters, because
  // VwMessageBox uses the default-button number as an index into it. An empty list marks an
  // unknown style.
  switch (style & 0x000F) {
    case MB_OK: return {MBID_OK};
    case MB_OKCANCEL: return {MBID_OK, MBID_CANCEL};
    case MB_RETRYCANCEL: return {MBID_RETRY, MBID_CANCEL};
    case MB_ABORTRETRYIGNORE: return {MBID_ABORT, MBID_RETRY, MBID_IGNORE};
    case MB_YESNO: return {MBID_YES, MBID_NO};
    case MB_YESNOCANCEL: return {MBID_YES, MBID_NO, MBID_CANCEL};
    case MB_CANCEL: return {MBID_CANCEL};
    case MB_ENTER: return {MBID_ENTER};
    case MB_ENTERCANCEL: return {MBID_ENTER, MBID_CANCEL};
    default: return {};
  }
}

// Used together with S().mu. It wakes a message box whose thread has no queue and so can't be
// reached by a posted message.
std::condition_variable g_boxCv;

// ---- Drag and drop ----

std::set<PDRAGINFO> g_dragInfos;

}  // namespace

// A later registration for the same format replaces the earlier one, and a null function turns
// releasing off for that format.
void setClipboardFree(ULONG fmt, ClipboardFree fn) {
  std::lock_guard<std::mutex> g(g_freeMu);
  g_free[fmt] = fn;
}

// Hands out a copy of the picture, so the caller can go on using it without the lock even if the
// pointer is destroyed meanwhile. It takes S().mu itself and must not be called with it held.
bool pointerImage(HPOINTER hptr, PointerImage &out) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().pointers.find(hptr);
  if (it == S().pointers.end()) return false;
  out = it->second.image;
  return true;
}

// Doesn't lock: callers hold S().mu while adding a line.
void logLine(const std::string &line) { S().log.push_back(line); }

// Keeps a log entry on one line and its end recognisable: a"b becomes "a\"b", and a line feed
// becomes the two characters \n. The backslash is doubled as well, so an escape can't be confused
// with the same characters in the text.
std::string quoteText(const std::string &s) {
  std::string o = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '"': o += "\\\""; break;
      case '\n': o += "\\n"; break;
      case '\t': o += "\\t"; break;
      case '\r': o += "\\r"; break;
      default: o += c;
    }
  }
  return o + "\"";
}

// Answers the message box that is waiting for the test (false when none is waiting).
bool answerPendingBox(ULONG answer) {
  std::unique_lock<std::mutex> lk(S().mu);
  if (!S().boxPending) return false;
  // The answer and its flag change under one lock, so the box can't see the flag with an old
  // answer. boxPending stays set until the box itself clears it; a second call before then
  // replaces the answer.
  S().boxPendingAnswer = answer;
  S().boxAnswered = true;
  // A null message wakes the box's loop.
  if (S().boxQueue && S().boxQueue->alive)
    postLocked(S().boxQueue, QMSG{0, WM_NULL, nullptr, nullptr, 0, S().pointer, 0}, false);
  // Reaches a box on a thread without a queue, which waits here instead of for messages.
  g_boxCv.notify_all();
  touchActivity();
  return true;
}

// Builds a drag-info record with one item per file (platform paths).
PDRAGINFO makeDragInfo(HWND source, LONG x, LONG y, const std::vector<std::string> &files) {
  size_t n = files.size();
  // The header and its items share one block, with the items directly behind the header. The item
  // functions rely on this layout, and VwFreeDraginfo needs only one free.
  size_t cb = sizeof(DRAGINFO) + n * sizeof(DRAGITEM);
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
    size_t cut = f.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string() : f.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? f : f.substr(cut + 1);
    items[i].hwndItem = source;
    // Item ids count from 1, whereas VwQueryDragitemPtr counts its index from 0.
    items[i].ulItemID = static_cast<ULONG>(i + 1);
    // Each item gets string handles of its own, even for equal text, so deleting one item's
    // strings leaves the others intact. VwAddStrHandle takes S().mu, which is why this function
    // locks only after the loop.
    items[i].hstrType = VwAddStrHandle("Plain Text");
    items[i].hstrRMF = VwAddStrHandle("<DRM_OS2FILE,DRF_TEXT>");
    items[i].hstrContainerName = VwAddStrHandle(dir.c_str());
    items[i].hstrSourceName = VwAddStrHandle(name.c_str());
    items[i].hstrTargetName = VwAddStrHandle(name.c_str());
    items[i].fsSupportedOps = DO_COPYABLE | DO_MOVEABLE;
  }
  std::lock_guard<std::mutex> g(S().mu);
  // Registering comes last, when the record is complete; the drag functions below accept only
  // records found in this set.
  g_dragInfos.insert(di);
  return di;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

// ---- System values ----

LONG APIENTRY VwQuerySysValue(HWND, LONG iSysValue) {
  std::lock_guard<std::mutex> g(S().mu);
  return sysValueLocked(iSysValue);
}

BOOL APIENTRY VwSetSysValue(HWND, LONG iSysValue, LONG lValue) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!settable(iSysValue)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // From now on sysValueLocked finds this entry before it reaches its defaults.
  S().sysValues[iSysValue] = lValue;
  return TRUE;
}

// ---- Switch list ----

HSWITCH APIENTRY VwAddSwitchEntry(PSWCNTRL pswctl) {
  // Stores a copy of the caller's record under a new handle from a counter, so the caller may
  // reuse its record afterwards.
  std::lock_guard<std::mutex> g(S().mu);
  if (!pswctl) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  SwitchEntry e;
  e.ctl = *pswctl;
  // Ends the title at the last place of its array, so readers find a terminator even if the caller
  // filled the whole field.
  e.ctl.szSwtitle[MAXNAMEL] = 0;
  HSWITCH h = S().nextSwitch++;
  S().switches[h] = e;
  return h;
}

// Replaces the whole record and keeps its handle. Returns 0 for success and 1 for failure; a null
// record is reported with the same error as an unknown handle.
ULONG APIENTRY VwChangeSwitchEntry(HSWITCH hsw, PSWCNTRL pswctl) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().switches.find(hsw);
  if (it == S().switches.end() || !pswctl) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  it->second.ctl = *pswctl;
  it->second.ctl.szSwtitle[MAXNAMEL] = 0;
  return 0;
}

ULONG APIENTRY VwRemoveSwitchEntry(HSWITCH hsw) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!S().switches.erase(hsw)) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  return 0;
}

ULONG APIENTRY VwQuerySwitchEntry(HSWITCH hsw, PSWCNTRL pswctl) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().switches.find(hsw);
  if (it == S().switches.end() || !pswctl) {
    setError(VWERR_INVALID_HSWITCH);
    return 1;
  }
  *pswctl = it->second.ctl;
  return 0;
}

// A window handle takes precedence: the process id counts only when hwnd is 0, and with both 0
// nothing matches. If several entries fit, the first in the order of the table is returned.
HSWITCH APIENTRY VwQuerySwitchHandle(HWND hwnd, PID pid) {
  std::lock_guard<std::mutex> g(S().mu);
  for (auto &[h, e] : S().switches)
    if ((hwnd && e.ctl.hwnd == hwnd) || (!hwnd && pid && e.ctl.idProcess == pid)) return h;
  setError(VWERR_INVALID_HSWITCH);
  return 0;
}

// Called without a block it returns the number of entries, from which a caller can work out the
// size to allocate. With a block it returns how many entries were written, which may be fewer.
ULONG APIENTRY VwQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG cb) {
  std::lock_guard<std::mutex> g(S().mu);
  ULONG n = static_cast<ULONG>(S().switches.size());
  if (!pswblk) return n;
  if (cb < sizeof(ULONG)) return 0;
  // Only whole entries count: if the bytes after the header hold two and a half, fit is 2, and
  // with five entries in the list two are written and 2 is returned.
  ULONG fit = static_cast<ULONG>((cb - offsetof(SWBLOCK, aswentry)) / sizeof(SWENTRY));
  ULONG i = 0;
  for (auto &[h, e] : S().switches) {
    if (i >= fit) break;
    pswblk->aswentry[i].hswitch = h;
    pswblk->aswentry[i].swctl = e.ctl;
    ++i;
  }
  pswblk->cswentry = i;
  return i;
}

// ---- Pointers ----

HPOINTER APIENTRY VwQuerySysPointer(HWND, LONG iptr, BOOL fCopy) {
  // Without fCopy the caller gets the shared system handle, which can't be destroyed. With fCopy
  // it gets a pointer of its own.
  std::lock_guard<std::mutex> g(S().mu);
  HPOINTER h = sysPointerLocked(iptr);
  if (!h) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  if (!fCopy) return h;
  PointerRec copy = S().pointers[h];
  // Clearing the mark lets the caller pass the copy to VwDestroyPointer.
  copy.system = false;
  HPOINTER c = S().nextPointer++;
  S().pointers[c] = copy;
  return c;
}

BOOL APIENTRY VwSetPointer(HWND, HPOINTER hptr) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!hptr) {
    // A null handle hides the pointer but leaves currentPointer as it was; setting a valid handle
    // ends this state.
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
  // The handle is checked again before it is returned; when none is set or it has gone, the arrow
  // stands in and is created if needed.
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
  // Keeps the position on the screen: at a width of 1024, x = 2000 becomes 1023 and x = -5 becomes
  // 0.
  S().pointer = POINTL{std::clamp<LONG>(x, 0, si.cx - 1), std::clamp<LONG>(y, 0, si.cy - 1)};
  return TRUE;
}

// Counts hide requests instead of keeping a flag: after two hides it takes two shows to get back
// to 0. Extra shows have no effect, as the level doesn't go below 0.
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
  // The record was cleared just before, so its fields other than these three are zero.
  pptri->fPointer = it->second.image.pointer ? TRUE : FALSE;
  pptri->xHotspot = it->second.image.xHot;
  pptri->yHotspot = it->second.image.yHot;
  return TRUE;
}

BOOL APIENTRY VwDestroyPointer(HPOINTER hptr) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().pointers.find(hptr);
  // System pointers are refused because sysPointers keeps their handles for later calls.
  if (it == S().pointers.end() || it->second.system) {
    setError(VWERR_INVALID_HPTR);
    return FALSE;
  }
  S().pointers.erase(it);
  // Forgets the destroyed handle, so that VwQueryPointer returns to the arrow.
  if (S().currentPointer == hptr) S().currentPointer = 0;
  return TRUE;
}

HPOINTER APIENTRY VwCreatePointerFromPels(LONG cx, LONG cy, const ULONG *pels, const BYTE *mask, LONG xHot, LONG yHot,
                                          BOOL fPointer) {
  // The limits keep the picture to at most 256 * 256 = 65536 pels. The caller's pels, and the mask
  // if given, must hold cx * cy elements, since that many are copied. Without a mask each pel
  // belongs to the shape.
  if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !pels) {
    // S().mu isn't held here, hence setLastError; code that holds the lock calls setError.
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
  // Draws from a copy, so S().mu isn't held while the presentation space does its work. The
  // position is passed on as given, without moving it by the hot spot.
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

// ---- Clipboard ----

BOOL APIENTRY VwOpenClipbrd(HAB) {
  std::unique_lock<std::mutex> lk(S().mu);
  // Opening again on the same thread succeeds but isn't counted, so a single close releases the
  // clipboard.
  if (clipOpenByMe()) return TRUE;
  // Waits up to 200 ms for another thread to close. The wait gives up S().mu meanwhile, without
  // which that thread couldn't get into VwCloseClipbrd.
  if (!S().clip.open || S().clipCv.wait_for(lk, std::chrono::milliseconds(200), [] { return !S().clip.open; })) {
    S().clip.open = true;
    S().clip.openBy = threadKey();
    return TRUE;
  }
  setError(VWERR_CLIPBOARD_BUSY);
  return FALSE;
}

BOOL APIENTRY VwCloseClipbrd(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  S().clip.open = false;
  S().clip.openBy = 0;
  // Wakes the threads waiting in VwOpenClipbrd; the first to get the lock takes the clipboard and
  // the others wait out their time.
  S().clipCv.notify_all();
  return TRUE;
}

BOOL APIENTRY VwEmptyClipbrd(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // The items are taken out before they are released, so the table is already empty when a release
  // function runs.
  auto data = std::move(S().clip.data);
  S().clip.data.clear();
  S().clip.owner = 0;
  for (auto &[fmt, d] : data) freeClipData(fmt, d.first);
  return TRUE;
}

BOOL APIENTRY VwSetClipbrdData(HAB, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!clipOpenByMe()) {
    setError(VWERR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Format 0 is refused because VwEnumClipbrdFmts uses 0 both as its start and as its end.
  if (!fmt) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // Text must be a handle from VwAllocClipbrdText that still exists. Data of 0 is let through and
  // records the format without data.
  if ((fmt == CF_TEXT || fmt == CF_DSPTEXT) && ulData && !S().clipTexts.count(ulData)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  auto &slot = S().clip.data[fmt];
  // The data being replaced is released, except when the same handle is set again: releasing it
  // then would destroy the very data being stored.
  if (slot.first && slot.first != ulData) freeClipData(fmt, slot.first);
  slot = {ulData, rgfFmtInfo};
  return TRUE;
}

ULONG APIENTRY VwQueryClipbrdData(HAB, ULONG fmt) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clip.data.find(fmt);
  // The data stays the clipboard's. A result of 0 means either no such format or one stored with
  // data 0; VwQueryClipbrdFmtInfo tells the two apart.
  return it == S().clip.data.end() ? 0 : it->second.first;
}

BOOL APIENTRY VwQueryClipbrdFmtInfo(HAB, ULONG fmt, PULONG prgfFmtInfo) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clip.data.find(fmt);
  if (it == S().clip.data.end()) return FALSE;
  if (prgfFmtInfo) *prgfFmtInfo = it->second.second;
  return TRUE;
}

ULONG APIENTRY VwEnumClipbrdFmts(HAB, ULONG fmt) {
  std::lock_guard<std::mutex> g(S().mu);
  // Finds the next higher format, so feeding each result back walks the table: with formats 1 and
  // 5 the calls return 1, 5 and then 0.
  auto it = S().clip.data.upper_bound(fmt);
  return it == S().clip.data.end() ? 0 : it->first;
}

BOOL APIENTRY VwSetClipbrdOwner(HAB, HWND hwnd) {
  std::lock_guard<std::mutex> g(S().mu);
  if (hwnd && !findWindow(hwnd)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  S().clip.owner = hwnd;
  return TRUE;
}

HWND APIENTRY VwQueryClipbrdOwner(HAB) {
  std::lock_guard<std::mutex> g(S().mu);
  return S().clip.owner;
}

// Keeps a copy of the text, an empty one for null. Once set on the clipboard, the handle is
// released when its item is replaced or the clipboard emptied.
ULONG APIENTRY VwAllocClipbrdText(PCSZ pszText) {
  std::lock_guard<std::mutex> g(S().mu);
  ULONG h = S().nextClipText++;
  S().clipTexts[h] = pszText ? pszText : "";
  return h;
}

PCSZ APIENTRY VwQueryClipbrdText(ULONG ulData) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().clipTexts.find(ulData);
  // Points into the stored string, so the result must not be used after the handle is released.
  return it == S().clipTexts.end() ? nullptr : it->second.c_str();
}

// ---- Message boxes and alarms ----

ULONG APIENTRY VwMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                            ULONG flStyle) {
  (void)hwndParent;
  // Shows no window: the answer comes from the queued answers, from answerPendingBox, or from the
  // default button, in that order, and the box is written to the log with it.
  std::vector<ULONG> buttons = boxButtons(flStyle);
  std::string title = pszCaption ? pszCaption : "", text = pszText ? pszText : "";
  if (buttons.empty()) {
    std::lock_guard<std::mutex> g(S().mu);
    setError(VWERR_INVALID_FLAG);
    char buf[64];
    std::snprintf(buf, sizeof buf, " style=0x%04X id=%u answer=%u", flStyle, idWindow, MBID_ERROR);
    logLine("box title=" + quoteText(title) + " text=" + quoteText(text) + buf);
    return MBID_ERROR;
  }
  // Bits 8 and 9 give the default button: a style with 0x0100 gives 1, the second button. A number
  // beyond the list, such as 2 with two buttons, falls back to the first.
  size_t def = (flStyle >> 8) & 3;
  ULONG answer = buttons[def < buttons.size() ? def : 0];
  bool waitForTest = false;
  HWND ownerTop = 0;
  {
    std::lock_guard<std::mutex> g(S().mu);
    if (!S().boxAnswers.empty()) {
      // Queued answers are used up one per box and go before waiting, even when boxWait is set.
      answer = S().boxAnswers.front();
      S().boxAnswers.pop_front();
    } else if (S().boxWait && !S().boxPending) {
      // Only one box can wait at a time, as there is one set of pending fields; a box opened
      // during the wait, say by a dispatched message, takes its default at once.
      waitForTest = true;
      S().boxPending = true;
      S().boxAnswered = false;
      S().boxQueue = thisQueue();
      // The whole top-level window of the owner is disabled, not just the owner; the desktop and
      // object windows are left alone.
      if (auto o = findWindow(hwndOwner); o && !o->desktop && !o->object) ownerTop = topLevelOf(o->hwnd);
    }
    touchActivity();
  }
  if (waitForTest) {
    // A modal box: its owner is disabled and the thread's messages are handled meanwhile.
    bool reenable = ownerTop && VwIsWindowEnabled(ownerTop);
    // Disabled only if it was enabled, so that a window the program had disabled itself isn't
    // enabled at the end.
    if (reenable) VwEnableWindow(ownerTop, FALSE);
    bool hasQueue;
    {
      std::lock_guard<std::mutex> g(S().mu);
      hasQueue = thisQueue() != nullptr;
    }
    for (;;) {
      {
        std::unique_lock<std::mutex> lk(S().mu);
        if (S().boxAnswered) break;
        if (!hasQueue) {
          // Without a queue there are no messages to handle, so the thread sleeps until
          // answerPendingBox notifies it, looking again at least every 50 ms.
          g_boxCv.wait_for(lk, std::chrono::milliseconds(50));
          continue;
        }
      }
      QMSG qm{};
      if (VwPeekMsg(0, &qm, 0, 0, 0, PM_REMOVE)) {
        if (qm.msg == WM_QUIT) {  // keep it for the program's own loop
          VwPostQueueMsg(HMQ_CURRENT, WM_QUIT, qm.mp1, qm.mp2);
          std::unique_lock<std::mutex> lk(S().mu);
          // Pauses because the WM_QUIT just put back would be fetched again at once and the loop
          // would spin until the answer came.
          if (!S().boxAnswered) g_boxCv.wait_for(lk, std::chrono::milliseconds(50));
          continue;
        }
        VwDispatchMsg(0, &qm);
      } else {
        // The WM_NULL posted by answerPendingBox ends this wait, after which the loop sees
        // boxAnswered.
        VwWaitMsg(0, 0, 0);
      }
    }
    {
      std::lock_guard<std::mutex> g(S().mu);
      answer = S().boxPendingAnswer;
      // Clearing the pending state lets the next box wait, and dropping the queue reference keeps
      // this box from holding the queue alive.
      S().boxPending = false;
      S().boxAnswered = false;
      S().boxQueue.reset();
    }
    if (reenable) VwEnableWindow(ownerTop, TRUE);
  }
  std::lock_guard<std::mutex> g(S().mu);
  bool offered = std::find(buttons.begin(), buttons.end(), answer) != buttons.end() ||
                 (answer == MBID_HELP && (flStyle & MB_HELP));
  // An answer the box doesn't offer, such as MBID_YES for a box with only OK, turns into
  // MBID_ERROR. Help is accepted through its own style bit, since boxButtons doesn't list it.
  if (!offered) answer = MBID_ERROR;
  char buf[96];
  std::snprintf(buf, sizeof buf, " style=0x%04X id=%u owner=0x%08X answer=%u", flStyle, idWindow, hwndOwner, answer);
  logLine("box title=" + quoteText(title) + " text=" + quoteText(text) + buf);
  touchActivity();
  return answer;
}

BOOL APIENTRY VwAlarm(HWND, ULONG rgfType) {
  std::lock_guard<std::mutex> g(S().mu);
  if (rgfType > WA_ERROR) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // With SV_ALARM set to 0 the alarm isn't logged, but the call still succeeds.
  if (sysValueLocked(SV_ALARM)) logLine("alarm type=" + std::to_string(rgfType));
  return TRUE;
}

// ---- Error information ----

PERRINFO APIENTRY VwGetErrorInfo(HAB) {
  ULONG code;
  {
    std::lock_guard<std::mutex> g(S().mu);
    ThreadRec *t = thisThread();
    // Reading the code doesn't clear it, so repeated calls describe the same error. The rest works
    // on the copy, without the lock.
    code = t ? t->lastError : 0;
  }
  if (!code) return nullptr;
  static const std::map<ULONG, const char *> texts = {
      {VWERR_INVALID_HWND, "The window handle is not valid."},
      {VWERR_INVALID_HAB, "The anchor block is not valid."},
      {VWERR_INVALID_HMQ, "The message queue is not valid."},
      {VWERR_PARAMETER_OUT_OF_RANGE, "A parameter is out of range."},
      {VWERR_NO_MSG_QUEUE, "The thread has no message queue."},
      {VWERR_QUEUE_ALREADY_EXISTS, "The thread already has a message queue."},
      {VWERR_INVALID_CLASS, "The window class is not registered."},
      {VWERR_WINDOW_NOT_LOCKED, "No window is locked."},
      {VWERR_QUEUE_FULL, "The message queue is full."},
      {VWERR_INVALID_FLAG, "A flag is not valid."},
      {VWERR_INVALID_HPTR, "The pointer handle is not valid."},
      {VWERR_NO_TIMER, "There is no such timer."},
      {VWERR_INVALID_HOOK, "The hook is not valid."},
      {VWERR_CLIPBOARD_NOT_OPEN, "The clipboard is not open."},
      {VWERR_CLIPBOARD_BUSY, "The clipboard is in use."},
      {VWERR_INVALID_HSWITCH, "The switch-list entry is not valid."},
      {VWERR_WINDOW_LOCKED, "Another window holds the update lock."},
      {VWERR_NULL_POINTER, "A required pointer is missing."},
      {VWERR_INVALID_HPS, "The presentation space is not valid."},
      {VWERR_WRONG_THREAD, "The call must come from the owning thread."},
      {VWERR_RESOURCE_NOT_FOUND, "The resource was not found."},
  };
  auto it = texts.find(code);
  char fallback[48];
  std::snprintf(fallback, sizeof fallback, "Window manager error 0x%04X.", code);
  const char *text = it != texts.end() ? it->second : fallback;
  size_t len = std::strlen(text) + 1;
  // One block holds the fixed part, a single offset and the text with its terminator, so
  // VwFreeErrorInfo releases it all at once.
  size_t cb = sizeof(ERRINFO) + sizeof(ULONG) + len;
  auto *p = static_cast<PERRINFO>(std::calloc(1, cb));
  if (!p) return nullptr;
  p->cbFixedErrInfo = sizeof(ERRINFO);
  // The severity goes into the upper 16 bits and the error code into the lower.
  p->idError = (static_cast<ULONG>(SEVERITY_ERROR) << 16) | code;
  p->cDetailLevel = 1;
  p->offaoffszMsg = sizeof(ERRINFO);
  // offaoffszMsg leads to the offset, and the offset leads to the text right behind it. Both count
  // from the start of the record, which VwErrorInfoText follows in the same two steps.
  ULONG textOff = sizeof(ERRINFO) + sizeof(ULONG);
  std::memcpy(reinterpret_cast<char *>(p) + sizeof(ERRINFO), &textOff, sizeof textOff);
  std::memcpy(reinterpret_cast<char *>(p) + textOff, text, len);
  p->offBinaryData = 0;
  return p;
}

BOOL APIENTRY VwFreeErrorInfo(PERRINFO perrinfo) {
  std::free(perrinfo);
  return TRUE;
}

PCSZ APIENTRY VwErrorInfoText(PERRINFO p) {
  if (!p || !p->cDetailLevel) return nullptr;
  ULONG off;
  std::memcpy(&off, reinterpret_cast<const char *>(p) + p->offaoffszMsg, sizeof off);
  // The text lies inside the record and ends with VwFreeErrorInfo.
  return reinterpret_cast<const char *>(p) + off;
}

// ---- Drag and drop ----

BOOL APIENTRY VwAccessDraginfo(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(S().mu);
  return g_dragInfos.count(pdinfo) ? TRUE : FALSE;
}

ULONG APIENTRY VwQueryDragitemCount(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(S().mu);
  // The record is read only after it is found in the set, so a freed or foreign address gives 0
  // without being touched.
  return g_dragInfos.count(pdinfo) ? pdinfo->cditem : 0;
}

PDRAGITEM APIENTRY VwQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!g_dragInfos.count(pdinfo) || i >= pdinfo->cditem) return nullptr;
  // Points into the record itself: changes reach the drag record directly, and the pointer ends
  // with VwFreeDraginfo.
  return reinterpret_cast<PDRAGITEM>(pdinfo + 1) + i;
}

HSTR APIENTRY VwAddStrHandle(PCSZ psz) {
  std::lock_guard<std::mutex> g(S().mu);
  HSTR h = S().nextStr++;
  S().strs[h] = psz ? psz : "";
  return h;
}

BOOL APIENTRY VwDeleteStrHandle(HSTR hstr) {
  std::lock_guard<std::mutex> g(S().mu);
  return S().strs.erase(hstr) ? TRUE : FALSE;
}

// Copies as much as fits and always terminates it: "report" into 4 bytes gives "rep" and returns
// 3. An unknown handle returns 0, as does an empty string.
ULONG APIENTRY VwQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().strs.find(hstr);
  if (it == S().strs.end() || !pBuffer || !cbBuffer) {
    if (pBuffer && cbBuffer) pBuffer[0] = 0;
    return 0;
  }
  size_t n = std::min<size_t>(it->second.size(), cbBuffer - 1);
  std::memcpy(pBuffer, it->second.data(), n);
  pBuffer[n] = 0;
  return static_cast<ULONG>(n);
}

ULONG APIENTRY VwQueryStrNameLen(HSTR hstr) {
  std::lock_guard<std::mutex> g(S().mu);
  auto it = S().strs.find(hstr);
  return it == S().strs.end() ? 0 : static_cast<ULONG>(it->second.size());
}

// Must run before VwFreeDraginfo, which doesn't delete the strings and takes the record out of the
// set checked here.
BOOL APIENTRY VwDeleteDraginfoStrHandles(PDRAGINFO pdinfo) {
  std::lock_guard<std::mutex> g(S().mu);
  if (!g_dragInfos.count(pdinfo)) return FALSE;
  auto *items = reinterpret_cast<PDRAGITEM>(pdinfo + 1);
  for (USHORT i = 0; i < pdinfo->cditem; ++i)
    for (HSTR *h : {&items[i].hstrType, &items[i].hstrRMF, &items[i].hstrContainerName, &items[i].hstrSourceName,
                    &items[i].hstrTargetName}) {
      S().strs.erase(*h);
      *h = 0;
    }
  return TRUE;
}

BOOL APIENTRY VwFreeDraginfo(PDRAGINFO pdinfo) {
  {
    std::lock_guard<std::mutex> g(S().mu);
    // Taking the record out first, under the lock, means a second call for the same record returns
    // FALSE instead of freeing it twice.
    if (!g_dragInfos.erase(pdinfo)) return FALSE;
  }
  std::free(pdinfo);
  return TRUE;
}

}  // extern "C"
