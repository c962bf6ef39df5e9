// The window-system side of windows and dialogs: each is a standard frame with a client
// window of class "ZFWindow" (window word 0 of both holds the window's handle), made,
// changed and destroyed on the window-system thread. Each routine looks its window up again
// by handle under the library lock, since the window may have gone while the caller waited.
//
// Work that may move the activation to another thread's window (show, hide, enable, focus)
// runs with the lock let go; the window is looked up again afterwards.
#include <algorithm>
#include <cstring>
#include <new>

#include "zfint.hpp"

namespace zf {

HPOINTER pointerOfShape(uint16_t shape) {
  if (shape == 0) return 0;
  return VwQuerySysPointer(HWND_DESKTOP, shape == 2 ? SPTR_WAIT : SPTR_ARROW, FALSE);
}

namespace {

Node *live(uint32_t handle) { return store::find(handle, Kind::Window); }

WindowSys *sysOf(uint32_t handle) { return windowSys(live(handle)); }

// Commands reach the client (posted, as from any other source); everything else gets the
// default dialog processing, which is frame processing for a frame that is not a dialog.
MRESULT EXPENTRY frameSubclass(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    if (HWND client = VwWindowFromID(hwnd, FID_CLIENT)) VwPostMsg(client, WM_COMMAND, mp1, mp2);
    return nullptr;
  }
  return VwDefDlgProc(hwnd, msg, mp1, mp2);
}

// Frame creation flags from the window style (a title adds the title bar).
ULONG frameFlags(const ZfWindowRecord &rec) {
  static constexpr struct {
    uint32_t style;
    ULONG fcf;
  } kFlags[] = {{ZFWS_BORDER, FCF_BORDER},      {ZFWS_DLGBORDER, FCF_DLGBORDER}, {ZFWS_SIZEBORDER, FCF_SIZEBORDER},
                {ZFWS_TITLEBAR, FCF_TITLEBAR},  {ZFWS_SYSMENU, FCF_SYSMENU},     {ZFWS_MINBUTTON, FCF_MINBUTTON},
                {ZFWS_MAXBUTTON, FCF_MAXBUTTON}};
  ULONG fcf = 0;
  for (const auto &f : kFlags)
    if (rec.style & f.style) fcf |= f.fcf;
  if (rec.title) fcf |= FCF_TITLEBAR;
  return fcf;
}

bool modal(const ZfWindowRecord &rec) { return rec.dialog && rec.modal; }

int32_t clamp16(LONG v) { return std::clamp<LONG>(v, -32768, 32767); }

// The owner's frame and client, 0 when the record names no live owner.
struct Owner {
  HWND frame = 0, client = 0;
};
Owner ownerOf(const ZfWindowRecord &rec) {
  Owner o;
  if (const WindowSys *s = rec.owner ? sysOf(rec.owner) : nullptr) {
    o.frame = s->frame;
    o.client = s->client;
  }
  return o;
}

// A modal dialog that goes away gives its owner back: enabled, and active.
void releaseOwner(const Owner &o) {
  if (!o.frame) return;
  VwEnableWindow(o.frame, TRUE);
  if (o.client) VwSetFocus(HWND_DESKTOP, o.client);
}

void addSwitchEntry(WindowSys &sys, const char *title) {
  SWCNTRL sc{};
  sc.hwnd = sys.frame;
  sc.uchVisibility = SWL_VISIBLE;
  sc.fbJump = SWL_JUMPABLE;
  std::strncpy(sc.szSwtitle, title, MAXNAMEL);
  sc.szSwtitle[MAXNAMEL] = 0;
  sys.switchEntry = VwAddSwitchEntry(&sc);
}

// The frame of the window: made hidden, then placed (steps of a window's creation).
uint16_t makeFrame(uint32_t handle) {
  Node *n = live(handle);
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys) return 0;
  Node *parent = rec->parent ? live(rec->parent) : nullptr;
  const WindowSys *psys = windowSys(parent);
  if (rec->parent && (!psys || !psys->client)) return 0;  // the parent went meanwhile
  const HWND parentClient = psys ? psys->client : HWND_DESKTOP;
  const Owner owner = ownerOf(*rec);
  sys->flags = 0;
  sys->switchEntry = 0;
  sys->pointer = pointerOfShape(rec->pointer);
  ULONG fcf = frameFlags(*rec);
  HWND client = 0;
  const HWND frame =
      VwCreateStdWindow(parentClient, rec->dialog ? WS_SAVEBITS : 0, &fcf, "ZFWindow", nullptr, 0, 0, 0, &client);
  if (!frame) return 0;
  if (!client) {
    VwDestroyWindow(frame);
    return 0;
  }
  sys->frame = frame;
  sys->client = client;
  if (owner.client) VwSetOwner(frame, owner.client);
  VwSetWindowULong(frame, QWL_USER, handle);
  VwSetWindowULong(client, QWL_USER, handle);
  VwSubclassWindow(frame, frameSubclass);
  if (Node *menu = rec->menu ? store::find(rec->menu, Kind::Menu) : nullptr) {
    if (buildMenuBar(menu, frame)) VwSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), nullptr);
  }
  if (Node *icon = rec->icon ? store::find(rec->icon, Kind::Icon) : nullptr) {
    if (const auto *ptr = static_cast<const HPOINTER *>(icon->slot[kSlotSystem]); ptr && *ptr)
      VwSendMsg(frame, WM_SETICON, MPFROMLONG(*ptr), nullptr);
  }
  if (Node *accel = rec->accel ? store::find(rec->accel, Kind::Accel) : nullptr) {
    if (const auto *table = static_cast<const HACCEL *>(accel->slot[kSlotSystem]); table && *table)
      VwSetAccelTable(ws().threadHab, *table, frame);
  }
  sys->hdc = VdOpenWindowDC(client);
  if (rec->title) {
    VwSetWindowText(frame, rec->title);
    if (!parent) addSwitchEntry(*sys, rec->title);
  }
  // Sides left unchanged take the place the window manager suggests for a new frame.
  SideSet sides = sidesOf(*rec);
  const bool defaulted = anySide(sides, ZFUNIT_UNCHANGED);
  if (defaulted) {
    SWP swp{};
    VwQueryTaskSizePos(ws().threadHab, 0, &swp);
    RECTL r{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
    VwCalcFrameRect(frame, &r, TRUE);
    const int32_t px[4] = {r.xLeft, r.xRight, r.yTop, r.yBottom};
    for (int i = 0; i < 4; ++i) {
      if (sides.kind[i] != ZFUNIT_UNCHANGED) continue;
      sides.kind[i] = ZFUNIT_PIXEL;
      sides.value[i] = px[i];
    }
    putSides(*rec, sides);
  }
  const Area parentArea = areaOf(parent);
  FramePlace place = placeWindow(n);
  RECTL &f = place.frame;
  if (defaulted) {
    // Kept on the screen (a child inside its parent's client area): right and bottom
    // first, then left and top.
    const LONG width = parent ? parentArea.cx : VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG height = parent ? parentArea.cy : VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    auto shift = [&f](LONG dx, LONG dy) {
      f.xLeft += dx;
      f.xRight += dx;
      f.yBottom += dy;
      f.yTop += dy;
    };
    if (f.xRight > width) shift(width - f.xRight, 0);
    if (f.yBottom < 0) shift(0, -f.yBottom);
    if (f.xLeft < 0) shift(-f.xLeft, 0);
    if (f.yTop > height) shift(0, height - f.yTop);
  }
  if (rec->dialog && owner.client) {
    // A dialog's place counts from its owner's client area.
    POINTL pt{f.xLeft, f.yBottom};
    VwMapWindowPoints(owner.client, parentClient, &pt, 1);
    f = RECTL{pt.x, pt.y, pt.x + (f.xRight - f.xLeft), pt.y + (f.yTop - f.yBottom)};
  }
  const LONG x = clamp16(f.xLeft), y = clamp16(f.yBottom);
  const LONG cx = std::max<LONG>(0, clamp16(f.xRight - f.xLeft)), cy = std::max<LONG>(0, clamp16(f.yTop - f.yBottom));
  ULONG fl = 0;
  if (x || y) fl |= SWP_MOVE;
  if (cx || cy) fl |= SWP_SIZE;
  if (rec->style & ZFWS_VISIBLE) fl |= SWP_SHOW | SWP_ACTIVATE;
  if (owner.client) fl |= SWP_ZORDER;
  sys->flags |= kSysLibraryMove;
  {
    LockSuspension unlocked;
    VwSetWindowPos(frame, HWND_TOP, x, y, cx, cy, fl);
  }
  if (WindowSys *again = sysOf(handle)) again->flags &= static_cast<uint16_t>(~kSysLibraryMove);
  VwPostMsg(client, ZFM_CLEAR, nullptr, nullptr);
  return 1;
}

uint16_t unmakeFrame(uint32_t handle) {
  Node *n = live(handle);
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys) return 0;
  const WindowSys s = *sys;
  *sys = WindowSys{};
  // A modal dialog destroyed while it is shown gives its owner back as hiding it would.
  const Owner owner = modal(*rec) && s.frame && VwIsWindowVisible(s.frame) ? ownerOf(*rec) : Owner{};
  if (s.switchEntry) VwRemoveSwitchEntry(s.switchEntry);
  if (s.hdc) VdCloseDC(s.hdc);
  LockSuspension unlocked;
  releaseOwner(owner);
  if (s.frame) VwDestroyWindow(s.frame);
  return 1;
}

bool pointerOverClient(HWND client) {
  POINTL pt{0, 0};
  VwQueryPointerPos(HWND_DESKTOP, &pt);
  return VwWindowFromPoint(HWND_DESKTOP, &pt, TRUE) == client;
}

uint16_t applyChanges(uint32_t handle, uint32_t mask) {
  Node *n = live(handle);
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys) return 0;
  if (!sys->frame) return 1;
  const HWND frame = sys->frame, client = sys->client;
  const bool isModal = modal(*rec);
  const Owner owner = isModal ? ownerOf(*rec) : Owner{};
  if (mask & (kChangeHide | kChangeShow | kChangeEnable | kChangeDisable | kChangeFocus | kChangeRepaint)) {
    LockSuspension unlocked;
    if (mask & kChangeHide) {
      releaseOwner(owner);
      VwSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_HIDE | SWP_DEACTIVATE);
    }
    if (mask & kChangeShow) {
      VwSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
      if (owner.frame) {
        VwEnableWindow(owner.frame, FALSE);
        VwSetWindowULong(owner.frame, QWL_USER, handle);
      }
    }
    if (mask & kChangeEnable) VwEnableWindow(frame, TRUE);
    if (mask & kChangeDisable) VwEnableWindow(frame, FALSE);
    if (mask & kChangeFocus) VwSetFocus(HWND_DESKTOP, client);
    if (mask & kChangeRepaint) VwInvalidateRect(client, nullptr, FALSE);
  }
  if (!(n = live(handle))) return 1;
  rec = windowRecord(n);
  sys = windowSys(n);
  if (mask & kChangeGeometry) moveFrame(n);
  if (mask & kChangePointer) {
    sys->pointer = pointerOfShape(rec->pointer);
    if (pointerOverClient(client)) VwSetPointer(HWND_DESKTOP, sys->pointer);
  }
  if (mask & kChangeRect) {
    RECTL r{};
    VwQueryWindowRect(client, &r);
    VwSendMsg(client, WM_SIZE, MPFROM2SHORT(r.xRight, r.yTop), MPFROM2SHORT(r.xRight, r.yTop));
    VwInvalidateRect(client, nullptr, FALSE);
  }
  if (mask & kChangeClear) VwPostMsg(client, ZFM_CLEAR, nullptr, nullptr);
  if ((mask & kChangeTitle) && (n = live(handle))) {
    rec = windowRecord(n);
    sys = windowSys(n);
    VwSetWindowText(frame, rec->title ? rec->title : "");
    SWCNTRL sc{};
    if (sys->switchEntry && VwQuerySwitchEntry(sys->switchEntry, &sc) == 0) {
      std::strncpy(sc.szSwtitle, rec->title ? rec->title : "", MAXNAMEL);
      sc.szSwtitle[MAXNAMEL] = 0;
      VwChangeSwitchEntry(sys->switchEntry, &sc);
    }
  }
  return 1;
}

}  // namespace

FramePlace placeWindow(Node *n) {
  FramePlace p;
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys) return p;
  const Sides s = placeSides(areaOf(parentWindow(*rec)), *rec);
  sys->x = s.left;
  sys->y = s.bottom;
  sys->cx = s.right - s.left;
  sys->cy = s.top - s.bottom;
  scalesOf(*rec, sys->cx, sys->cy, sys->xscale, sys->yscale);
  p.client = RECTL{s.left, s.bottom, s.right, s.top};
  p.frame = p.client;
  if (sys->frame) VwCalcFrameRect(sys->frame, &p.frame, FALSE);
  return p;
}

void moveFrame(Node *n, ULONG extraFlags, HWND insertBehind) {
  WindowSys *sys = windowSys(n);
  if (!sys || !sys->frame) return;
  const uint32_t handle = n->handle;
  const FramePlace p = placeWindow(n);
  const RECTL &f = p.frame;
  sys->flags |= kSysLibraryMove;
  VwSetWindowPos(sys->frame, insertBehind, clamp16(f.xLeft), clamp16(f.yBottom),
                 std::max<LONG>(0, clamp16(f.xRight - f.xLeft)), std::max<LONG>(0, clamp16(f.yTop - f.yBottom)),
                 SWP_MOVE | SWP_SIZE | extraFlags);
  if (WindowSys *again = sysOf(handle)) again->flags &= static_cast<uint16_t>(~kSysLibraryMove);
}

uint16_t createWindowSide(uint32_t handle) {
  Node *n = store::lookup(handle, Kind::Window);
  if (!n) return 0;
  void *block = store::allocSlot(n, kSlotSystem, sizeof(WindowSys));
  if (!block && !n->slot[kSlotSystem]) return 0;
  if (block) new (block) WindowSys{};
  return callSync([handle]() -> uint16_t {
    RoutineLock lock;
    return lock ? makeFrame(handle) : 0;
  });
}

uint16_t destroyWindowSide(uint32_t handle) {
  return callSync([handle]() -> uint16_t {
    RoutineLock lock;
    return lock ? unmakeFrame(handle) : 0;
  });
}

uint16_t changeWindow(uint32_t handle, uint32_t mask) {
  if (mask & kChangeWake) {
    // Not a change: it only wakes the event loop.
    wakeLoop();
    return 1;
  }
  return callSync([handle, mask]() -> uint16_t {
    RoutineLock lock;
    return lock ? applyChanges(handle, mask) : 0;
  });
}

bool pointerRequest(Node *window, int kind, int32_t x, int32_t y) {
  const ZfWindowRecord *rec = windowRecord(window);
  const WindowSys *sys = windowSys(window);
  if (!rec || !sys || !sys->client) return false;
  switch (kind) {
    case kPointerCapture: return VwPostMsg(sys->client, ZFM_CAPTURE, nullptr, nullptr) != FALSE;
    case kPointerRelease: return VwPostMsg(sys->client, ZFM_RELEASE, nullptr, nullptr) != FALSE;
    default: {
      // The window's pixels: (x - x1) x scale, truncated.
      const LONG px = static_cast<LONG>((static_cast<double>(x) - rec->x1) * sys->xscale);
      const LONG py = static_cast<LONG>((static_cast<double>(y) - rec->y1) * sys->yscale);
      return VwPostMsg(sys->client, ZFM_SETPOINTERPOS, MPFROMLONG(px), MPFROMLONG(py)) != FALSE;
    }
  }
}

WindowInfo windowInfo(Node *window) {
  WindowInfo info;
  if (const WindowSys *sys = windowSys(window)) {
    info.frame = sys->frame;
    info.client = sys->client;
    info.menu = sys->frame ? VwWindowFromID(sys->frame, FID_MENU) : 0;
    info.xscale = sys->xscale;
    info.yscale = sys->yscale;
  }
  return info;
}

bool menuWindowOf(uint32_t menu, HWND &out) {
  for (Node *w = store::root(kWindowList)->firstChild; w; w = w->next) {
    const ZfWindowRecord *rec = windowRecord(w);
    if (!rec || rec->menu != menu) continue;
    const WindowSys *sys = windowSys(w);
    out = sys && sys->frame ? VwWindowFromID(sys->frame, FID_MENU) : 0;
    return true;
  }
  return false;
}

}  // namespace zf
