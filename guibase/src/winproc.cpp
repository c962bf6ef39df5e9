// The window procedure of the client windows (class "ZFWindow"): window-manager messages
// become portable events in the window's queue; moves and resizes keep the window's
// geometry, scales, child windows and controls in step; the library's private messages
// clear the client, capture the pointer and move it. Also the back end of the event loop:
// paint marks turned into events, and the wait for events.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zfint.hpp"

namespace zf {

void wakeLoop() {
  if (const HEV h = ws().eventsPosted) TxPostEventSem(h);
}

void resetWake() {
  ULONG count = 0;
  if (const HEV h = ws().eventsPosted) TxResetEventSem(h, &count);
}

void waitForEvents() {
  if (const HEV h = ws().eventsPosted) TxWaitEventSem(h, SEM_INDEFINITE_WAIT);
}

bool produceEvent(Node *window, uint16_t sourceKind, uint16_t sourceId, uint16_t type, int32_t value1, ZFPTRVAL value2,
                  ZFRELEASEPROC release) {
  if (!window || (!window->queue && !store::makeQueue(window))) return false;
  if (!store::queueEvent(window, sourceKind, sourceId, type, 0, value1, value2, release)) return false;
  wakeLoop();
  return true;
}

bool convertPaintMark(Node *window) {
  WindowSys *sys = windowSys(window);
  if (!sys || !(sys->flags & kSysPaintMark)) return false;
  sys->flags &= static_cast<uint16_t>(~kSysPaintMark);
  produceEvent(window, ZFSRC_WINDOW, 0, ZFEV_PAINT, 0, 0);
  return true;
}

bool convertFirstPaintMark() {
  for (Node *w = store::root(kWindowList)->firstChild; w; w = store::nextNode(w, 1, 0, 0))
    if (convertPaintMark(w)) return true;
  return false;
}

LONG backgroundOf(const ZfWindowRecord &rec) { return static_cast<int16_t>(rec.background); }

namespace {

enum class Mask { A, B, C };

// Message -> event type, the mask that must allow it and its bit; the first row that
// matches decides.
constexpr struct Row {
  ULONG msg;
  uint16_t type;
  Mask mask;
  uint32_t bit;
} kRows[] = {
    {WM_COMMAND, ZFEV_COMMAND, Mask::A, ZFMASKA_COMMAND},
    {WM_CHAR, ZFEV_CHAR, Mask::A, ZFMASKA_CHAR},
    {WM_BUTTON1DOWN, ZFEV_BUTTON1DOWN, Mask::C, ZFMASKC_BUTTON1DOWN},
    {WM_BUTTON1UP, ZFEV_BUTTON1UP, Mask::C, ZFMASKC_BUTTON1UP},
    {WM_BUTTON2DOWN, ZFEV_BUTTON2DOWN, Mask::C, ZFMASKC_BUTTON2DOWN},
    {WM_BUTTON2UP, ZFEV_BUTTON2UP, Mask::C, ZFMASKC_BUTTON2UP},
    {WM_BUTTON1DBLCLK, ZFEV_BUTTON1DOUBLECLICK, Mask::C, ZFMASKC_BUTTON1DOUBLECLICK},
    {WM_MOUSEMOVE, ZFEV_MOTION, Mask::C, ZFMASKC_MOTION},
    {WM_BUTTON2DBLCLK, ZFEV_BUTTON2DOUBLECLICK, Mask::C, ZFMASKC_BUTTON2DOUBLECLICK},
    {WM_CLOSE, ZFEV_CLOSE, Mask::B, ZFMASKB_CLOSE},
    {WM_PAINT, ZFEV_PAINT, Mask::B, ZFMASKB_PAINT},
    {WM_SETFOCUS, ZFEV_FOCUS, Mask::B, ZFMASKB_FOCUS},
};

// Virtual keys that a ZFEV_CHAR reports without a character.
constexpr struct {
  USHORT vk;
  uint16_t code;
} kKeys[] = {{VK_BACKTAB, ZFKEY_BACKTAB}, {VK_HOME, ZFKEY_HOME},         {VK_END, ZFKEY_END},
             {VK_PAGEUP, ZFKEY_PAGEUP},   {VK_PAGEDOWN, ZFKEY_PAGEDOWN}, {VK_INSERT, ZFKEY_INSERT},
             {VK_DELETE, ZFKEY_DELETE},   {VK_LEFT, ZFKEY_LEFT},         {VK_UP, ZFKEY_UP},
             {VK_RIGHT, ZFKEY_RIGHT},     {VK_DOWN, ZFKEY_DOWN}};

const Row *rowOf(ULONG msg) {
  for (const Row &r : kRows)
    if (r.msg == msg) return &r;
  return nullptr;
}

bool allowed(const ZfWindowRecord &rec, const Row &row) {
  const uint32_t mask = row.mask == Mask::A ? rec.maskA : row.mask == Mask::B ? rec.maskB : rec.maskC;
  return (mask & row.bit) != 0;
}

// pixel / scale + origin, truncated toward zero (held to the 32-bit range).
int32_t toPortable(unsigned pixel, double scale, int32_t origin) {
  const double v = std::trunc(pixel / (scale != 0.0 ? scale : 1.0) + origin);
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Queues the event of a message when the window's masks allow one; false when the message
// gives no event (the caller then lets it have default processing).
bool translate(Node *n, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const ZfWindowRecord *rec = windowRecord(n);
  const WindowSys *sys = windowSys(n);
  const Row *row = rowOf(msg);
  if (!rec || !sys || !row || !allowed(*rec, *row)) return false;
  uint16_t kind = ZFSRC_WINDOW, id = 0;
  int32_t v1 = 0, v2 = 0;
  switch (msg) {
    case WM_COMMAND: {
      const USHORT cmd = SHORT1FROMMP(mp1);
      v1 = cmd;
      switch (SHORT1FROMMP(mp2)) {
        case CMDSRC_PUSHBUTTON:
          kind = ZFSRC_CONTROL;
          id = cmd;
          break;
        case CMDSRC_MENU:
          kind = ZFSRC_MENU;
          id = cmd;
          break;
        default: kind = ZFSRC_OTHER; break;
      }
      break;
    }
    case WM_CHAR: {
      const USHORT fs = CHARMSG_FS(mp1);
      if (fs & KC_KEYUP) return false;
      if (fs & KC_CHAR) {
        v1 = CHARMSG_CHR(mp2);
      } else {
        const USHORT vk = CHARMSG_VKEY(mp2);
        const auto *key = std::find_if(std::begin(kKeys), std::end(kKeys), [vk](const auto &k) { return k.vk == vk; });
        if (!(fs & KC_VIRTUALKEY) || key == std::end(kKeys)) return false;
        v1 = key->code;
      }
      break;
    }
    case WM_SETFOCUS: v1 = mp2 ? 1 : 0; break;
    case WM_CLOSE: break;
    default:  // mouse messages
      v1 = toPortable(SHORT1FROMMP(mp1), sys->xscale, rec->x1);
      v2 = toPortable(SHORT2FROMMP(mp1), sys->yscale, rec->y1);
      break;
  }
  produceEvent(n, kind, id, row->type, v1, v2);
  return true;
}

void fillClient(HWND client, const ZfWindowRecord &rec) {
  if (const HPS hps = VwGetPS(client)) {
    RECTL r{};
    VwQueryWindowRect(client, &r);
    VwFillRect(hps, &r, backgroundOf(rec));
    VwReleasePS(hps);
  }
}

// The frame of the window's top-level window (the ancestor whose parent is the desktop).
HWND topLevelFrame(HWND hwnd) {
  const HWND desktop = ws().desktop;
  for (int guard = 0; hwnd && guard < 256; ++guard) {
    const HWND parent = VwQueryWindow(hwnd, QW_PARENT);
    if (!parent || parent == desktop || parent == HWND_DESKTOP) return hwnd;
    hwnd = parent;
  }
  return 0;
}

// A move or size of the frame by the user: the sides take the new place, each in its kind.
void updateGeometry(Node *n) {
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  SWP swp{};
  if (!VwQueryWindowPos(sys->frame, &swp)) return;
  RECTL r{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
  VwCalcFrameRect(sys->frame, &r, TRUE);
  Sides s;
  s.left = r.xLeft;
  s.bottom = r.yBottom;
  s.right = r.xRight;
  s.top = r.yTop;
  sys->x = s.left;
  sys->y = s.bottom;
  storeSides(areaOf(parentWindow(*rec)), *rec, s);
}

// A new client size: scales, child windows and controls placed anew, then one repaint.
void resized(Node *n, HWND client, int32_t cx, int32_t cy) {
  const uint32_t handle = n->handle;
  VwEnableWindowUpdate(client, FALSE);
  WindowSys *sys = windowSys(n);
  sys->cx = cx;
  sys->cy = cy;
  scalesOf(*windowRecord(n), cx, cy, sys->xscale, sys->yscale);
  resizeDrawing(n);
  std::vector<uint32_t> children;
  for (Node *c = n->firstChild; c; c = c->next)
    if (c->kind == Kind::Window) children.push_back(c->handle);
  for (uint32_t h : children)
    if (Node *c = store::find(h, Kind::Window)) moveFrame(c);
  if ((n = store::find(handle, Kind::Window))) {
    notifyModules(n, ZFCTL_MOVEBEGIN);
    if ((n = store::find(handle, Kind::Window))) moveControls(n);
    if ((n = store::find(handle, Kind::Window))) notifyModules(n, ZFCTL_MOVEEND);
  }
  VwEnableWindowUpdate(client, TRUE);
}

void sizeOrMove(Node *n, HWND client, ULONG msg, MPARAM mp2) {
  const uint32_t handle = n->handle;
  WindowSys *sys = windowSys(n);
  RECTL r{};
  VwQueryWindowRect(client, &r);
  const int32_t cx = msg == WM_SIZE ? static_cast<SHORT>(SHORT1FROMMP(mp2)) : r.xRight;
  const int32_t cy = msg == WM_SIZE ? static_cast<SHORT>(SHORT2FROMMP(mp2)) : r.yTop;
  const bool minimized = (VwQueryWindowULong(sys->frame, QWL_STYLE) & WS_MINIMIZED) != 0;
  if (cx > 0 && cy > 0 && !(sys->flags & kSysLibraryMove) && !minimized) updateGeometry(n);
  if (msg == WM_SIZE && cx > 0 && cy > 0 && (n = store::find(handle, Kind::Window))) resized(n, client, cx, cy);
}

MRESULT buttonDown(Node *n, RoutineLock &lock, HWND client, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const HWND top = topLevelFrame(client);
  if (!top || VwQueryActiveWindow(HWND_DESKTOP) == top) {
    if (translate(n, msg, mp1, mp2)) return MRFROMLONG(1);
    lock.release();
    return VwDefWindowProc(client, msg, mp1, mp2);
  }
  // A click that activates the window makes no event, nor does its release.
  if (msg == WM_BUTTON1DOWN) windowSys(n)->flags |= kSysSwallow1;
  if (msg == WM_BUTTON2DOWN) windowSys(n)->flags |= kSysSwallow2;
  lock.release();
  VwSetActiveWindow(HWND_DESKTOP, top);
  return MRFROMLONG(1);
}

void paint(Node *n, HWND client) {
  const uint32_t handle = n->handle;
  const ZfWindowRecord *rec = windowRecord(n);
  RECTL r{};
  const bool takesPaint = (rec->maskB & ZFMASKB_PAINT) != 0;
  // Kept drawing is drawn whole: the whole client is repainted, so that what is drawn
  // again outside the update area cannot differ from what was there.
  const bool keeps = drawingGcOf(n) != nullptr;
  if (keeps) VwInvalidateRect(client, nullptr, FALSE);
  if (const HPS hps = VwBeginPaint(client, 0, &r)) {
    // The library erases only for windows that do not repaint themselves, and for kept drawing.
    if (!takesPaint || keeps) VwFillRect(hps, &r, backgroundOf(*rec));
    if (keeps) repaintDrawing(n, r);
    VwEndPaint(hps);
  }
  if (!(n = store::find(handle, Kind::Window))) return;
  if (takesPaint) {
    windowSys(n)->flags |= kSysPaintMark;
    wakeLoop();
  }
}

}  // namespace

MRESULT EXPENTRY windowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  RoutineLock lock;
  const uint32_t handle = VwQueryWindowULong(hwnd, QWL_USER);
  Node *n = lock && handle ? store::find(handle, Kind::Window) : nullptr;
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys || sys->client != hwnd) {
    lock.release();
    return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
  switch (msg) {
    case WM_MOVE:
    case WM_SIZE:
      sizeOrMove(n, hwnd, msg, mp2);
      lock.release();
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_QUERYDLGCODE: return MRFROMLONG(8);
    case WM_ERASEBACKGROUND:
      if (!rec->dialog) break;
      // A dialog fills its whole client area with its background colour.
      fillClient(hwnd, *rec);
      return MRFROMLONG(1);
    case WM_MOUSEMOVE:
      VwSetPointer(HWND_DESKTOP, sys->pointer);
      translate(n, msg, mp1, mp2);
      return MRFROMLONG(1);
    case WM_CLOSE:
      // Never closed by the window manager: the client decides.
      translate(n, msg, mp1, mp2);
      return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK: return buttonDown(n, lock, hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
    case WM_BUTTON2UP: {
      const uint16_t swallow = msg == WM_BUTTON1UP ? kSysSwallow1 : kSysSwallow2;
      if (sys->flags & swallow) {
        sys->flags &= static_cast<uint16_t>(~swallow);
        return MRFROMLONG(1);
      }
      break;
    }
    case ZFM_CLEAR: fillClient(hwnd, *rec); return nullptr;
    case WM_PAINT: paint(n, hwnd); return nullptr;
    case ZFM_DRAWPENDING: drawPending(n, LONGFROMMP(mp1)); return nullptr;
    case ZFM_CAPTURE:
      lock.release();
      VwSetCapture(HWND_DESKTOP, hwnd);
      return nullptr;
    case ZFM_RELEASE:
      lock.release();
      VwSetCapture(HWND_DESKTOP, 0);
      return nullptr;
    case ZFM_SETPOINTERPOS: {
      lock.release();
      POINTL pt{LONGFROMMP(mp1), LONGFROMMP(mp2)};
      VwMapWindowPoints(hwnd, HWND_DESKTOP, &pt, 1);
      VwSetPointerPos(HWND_DESKTOP, pt.x, pt.y);
      return nullptr;
    }
    default: break;
  }
  if (translate(n, msg, mp1, mp2)) return nullptr;
  lock.release();
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace zf
