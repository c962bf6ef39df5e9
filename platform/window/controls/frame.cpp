// Frame windows: the standard window (frame, frame controls, client), frame and client
// rectangles, layout of the frame controls, minimise/maximise/restore, moving and sizing
// with the mouse, the title bar, the shell's suggested position, and the messages a frame
// hands on to its client.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ctl.hpp"
#include "tvxcore.hpp"

namespace tvx::ctl {

namespace {

// Counts the positions handed out by VwQueryTaskSizePos, which uses it modulo 8 to step windows
// across the screen.
int g_shellSlot = 0;
// The static object's constructor registers a hook at load time that starts the position count
// again on reinitialisation.
struct ShellReset {
  ShellReset() {
    onReinitialize([] { g_shellSlot = 0; });
  }
} g_shellReset;

HWND child(HWND frame, ULONG id) { return VwWindowFromID(frame, id); }

bool minimized(HWND hwnd) { return (styleOf(hwnd) & WS_MINIMIZED) != 0; }

LONG sysValue(LONG sv) { return VwQuerySysValue(HWND_DESKTOP, sv); }

LONG titleHeight() { return sysValue(SV_CYTITLEBAR); }

void setTitleHilite(HWND frame, bool on) {
  if (HWND tb = child(frame, FID_TITLEBAR)) VwSendMsg(tb, TBM_SETHILITE, MPFROMLONG(on ? 1 : 0), nullptr);
}

// The inside of the frame (within the border), frame coordinates.
RECTL insideRect(HWND frame) {
  RECTL r{};
  VwQueryWindowRect(frame, &r);
  LONG b = frameBorder(frame);
  r.xLeft += b;
  r.yBottom += b;
  r.xRight -= b;
  r.yTop -= b;
  return r;
}

// A control counts as soon as it exists; its WS_VISIBLE bit is not looked at. The handle also
// comes back through out.
bool visibleChild(HWND frame, ULONG id, HWND &out) {
  out = child(frame, id);
  return out != 0;
}

// Heights and widths the frame controls take from a frame rectangle.
struct Cuts {
  // top is the title row plus the menu, bottom the horizontal and right the vertical scroll bar.
  // The border is kept apart because it applies to all four sides.
  LONG border = 0, top = 0, bottom = 0, right = 0;
};

// width is the outer width of the frame. The menu's height can depend on the width it gets, so it
// is measured without the two borders.
Cuts cutsOf(HWND frame, LONG width) {
  Cuts c;
  c.border = frameBorder(frame);
  HWND h;
  // Title bar, system menu and min/max control share one row, so its height is added once if one
  // of them exists.
  if (visibleChild(frame, FID_TITLEBAR, h) || visibleChild(frame, FID_SYSMENU, h) || visibleChild(frame, FID_MINMAX, h))
    c.top += titleHeight();
  if (visibleChild(frame, FID_MENU, h)) c.top += menuPreferredSize(h, width - 2 * c.border).cy;
  if (visibleChild(frame, FID_HORZSCROLL, h)) c.bottom += sysValue(SV_CYHSCROLL);
  if (visibleChild(frame, FID_VERTSCROLL, h)) c.right += sysValue(SV_CXVSCROLL);
  return c;
}

// Fills the SWPs of the standard frame controls and the client (last).
ULONG defaultFormat(HWND frame, PSWP swps, RECTL &in) {
  ULONG n = 0;
  // Skips a control the frame lacks, and turns negative sizes, which occur in a very small frame,
  // into 0. Entries are packed, so n is both the next slot and the count.
  auto put = [&](HWND h, LONG x, LONG y, LONG cx, LONG cy) {
    if (!h) return;
    SWP &s = swps[n++];
    s = SWP{};
    s.hwnd = h;
    s.x = x;
    s.y = y;
    s.cx = std::max<LONG>(cx, 0);
    s.cy = std::max<LONG>(cy, 0);
    s.fl = SWP_SIZE | SWP_MOVE | SWP_NOADJUST;
  };
  HWND sys = child(frame, FID_SYSMENU), title = child(frame, FID_TITLEBAR), mm = child(frame, FID_MINMAX);
  if (sys || title || mm) {
    // The system menu is a square at the left, the min/max control sits at the right and the title
    // bar gets the rest. From 4 to 304 with t = 20 and w = 40, the title runs from 24 to 264.
    LONG t = titleHeight();
    LONG x = in.xLeft, xr = in.xRight;
    if (sys) {
      put(sys, x, in.yTop - t, t, t);
      x += t;
    }
    if (mm) {
      LONG w = menuPreferredSize(mm, 0).cx;
      put(mm, xr - w, in.yTop - t, w, t);
      xr -= w;
    }
    if (title) put(title, x, in.yTop - t, xr - x, t);
    in.yTop -= t;
  }
  if (HWND menu = child(frame, FID_MENU)) {
    LONG h = menuPreferredSize(menu, in.xRight - in.xLeft).cy;
    put(menu, in.xLeft, in.yTop - h, in.xRight - in.xLeft, h);
    // in shrinks with each control placed, so what is left at the end belongs to the client.
    in.yTop -= h;
  }
  HWND hs = child(frame, FID_HORZSCROLL), vs = child(frame, FID_VERTSCROLL);
  // The vertical bar's width is needed before the horizontal bar is placed, which stops short of
  // it. The vertical bar then starts above the horizontal one, leaving the corner between them
  // free.
  LONG sw = vs ? sysValue(SV_CXVSCROLL) : 0;
  if (hs) {
    LONG h = sysValue(SV_CYHSCROLL);
    put(hs, in.xLeft, in.yBottom, in.xRight - in.xLeft - sw, h);
    in.yBottom += h;
  }
  if (vs) {
    put(vs, in.xRight - sw, in.yBottom, sw, in.yTop - in.yBottom);
    in.xRight -= sw;
  }
  if (HWND client = child(frame, FID_CLIENT))
    put(client, in.xLeft, in.yBottom, in.xRight - in.xLeft, in.yTop - in.yBottom);
  return n;
}

// Must count the same controls that defaultFormat fills in, because formatFrame sizes its array
// from this number.
ULONG defaultCount(HWND frame) {
  ULONG n = 0;
  for (ULONG id : {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_MENU, FID_VERTSCROLL, FID_HORZSCROLL, FID_CLIENT})
    if (child(frame, id)) ++n;
  return n;
}

// True for the window itself too. The guard ends the climb after 100 steps, should the parent
// chain not end before that.
bool isDescendant(HWND h, HWND ancestor) {
  for (int guard = 0; h && guard < 100; ++guard) {
    if (h == ancestor) return true;
    h = VwQueryWindow(h, QW_PARENT);
  }
  return false;
}

// Notes which of the frame's windows holds the focus, to give it back later.
void rememberFocus(HWND frame, FrameState *st) {
  HWND f = VwQueryFocus(HWND_DESKTOP);
  // Focus on the frame itself or outside it leaves the earlier note as it was.
  if (f && f != frame && isDescendant(f, frame)) st->lastFocus = f;
}

// Declared ahead because minimizeChildren gives the focus back through it.
MRESULT passFocus(HWND hwnd, FrameState *st, MPARAM mp2);

// Hides the frame's children while it is minimised and shows them again afterwards. The
// hidden system menu lies over the icon meanwhile, so its pull-down opens by the icon and
// presses on the icon while it is open reach it.
void minimizeChildren(HWND frame, FrameState *st) {
  // This runs on every WM_SIZE; minHidden makes it act only when the minimised state has changed.
  bool mini = minimized(frame);
  if (mini && !st->minHidden) {
    st->minHidden = true;
    // Must come before the children are hidden, since hiding the focus window may move the focus.
    rememberFocus(frame, st);
    st->hiddenForMin.clear();
    HENUM e = VwBeginEnumWindows(frame);
    while (HWND c = VwGetNextWindow(e))
      if (styleOf(c) & WS_VISIBLE) st->hiddenForMin.push_back(c);
    // Handles are collected first and hidden after the enumeration has ended. Only visible
    // children are listed, so one that the program had hidden stays hidden after the restore.
    VwEndEnumWindows(e);
    for (HWND c : st->hiddenForMin) VwShowWindow(c, FALSE);
    if (HWND sys = child(frame, FID_SYSMENU)) {
      RECTL r{};
      VwQueryWindowRect(frame, &r);
      VwSetWindowPos(sys, 0, 0, 0, r.xRight, r.yTop, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    }
    invalidate(frame);
  } else if (!mini && st->minHidden) {
    st->minHidden = false;
    // The list is taken out of the state first, because showing windows sends messages that could
    // come back here.
    auto list = std::move(st->hiddenForMin);
    st->hiddenForMin.clear();
    for (HWND c : list)
      if (VwIsWindow(0, c)) VwShowWindow(c, TRUE);
    invalidate(frame);
    // The focus the icon held goes back where it was before the frame was minimised.
    passFocus(frame, st, MPFROMLONG(1));
  }
}

// The min/max control shows restore while the frame is maximised.
void syncMinMax(HWND frame) {
  HWND mm = child(frame, FID_MINMAX);
  if (!mm) return;
  bool maxi = (styleOf(frame) & WS_MAXIMIZED) != 0;
  // Looks for the item that does not fit the present state. If it is not there, because the
  // control is already right or has no such button, nothing changes.
  USHORT from = maxi ? SC_MAXIMIZE : SC_RESTORE, to = maxi ? SC_RESTORE : SC_MAXIMIZE;
  MENUITEM mi{};
  if (VwSendMsg(mm, MM_QUERYITEM, MPFROM2SHORT(from, FALSE), MPFROMP(&mi))) {
    mi.id = to;
    // The position has to be read before the item is deleted, so that its replacement lands in the
    // same place.
    mi.iPosition =
        static_cast<SHORT>(LONGFROMMR(VwSendMsg(mm, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(from, FALSE), nullptr)));
    VwSendMsg(mm, MM_DELETEITEM, MPFROM2SHORT(from, FALSE), nullptr);
    VwSendMsg(mm, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(""));
  }
}

void paintFrame(HWND hwnd, FrameState *st) {
  RECTL upd{};
  HPS hps = VwBeginPaint(hwnd, 0, &upd);
  if (!hps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  // A minimised frame is just its icon on the background colour; there is no border to draw.
  if (minimized(hwnd)) {
    fill(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BACKGROUND);
    if (st && st->icon) iconInRect(hps, st->icon, r.xLeft, r.yBottom, r.xRight, r.yTop);
    VwEndPaint(hps);
    return;
  }
  LONG b = frameBorder(hwnd);
  ULONG fs = styleOf(hwnd);
  fill(hps, r.xLeft + b, r.yBottom + b, r.xRight - b, r.yTop - b, SYSCLR_DIALOGBACKGROUND);
  if (b > 0) {
    // Only a sizing border shows the activation by its colour, which is why activate repaints only
    // frames that have one.
    LONG edge = (fs & FS_SIZEBORDER) ? ((st && st->active) ? SYSCLR_ACTIVEBORDER : SYSCLR_INACTIVEBORDER)
                                     : SYSCLR_DIALOGBACKGROUND;
    fill(hps, r.xLeft, r.yBottom, r.xRight, r.yBottom + b, edge);
    fill(hps, r.xLeft, r.yTop - b, r.xRight, r.yTop, edge);
    fill(hps, r.xLeft, r.yBottom, r.xLeft + b, r.yTop, edge);
    fill(hps, r.xRight - b, r.yBottom, r.xRight, r.yTop, edge);
    frameRect(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_WINDOWFRAME);
    if (b > 2) bevel(hps, r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1, true);
  }
  VwEndPaint(hps);
}

// Which border edges a point (frame coordinates) lies on: 1 left, 2 right, 4 bottom, 8 top.
int edgesAt(HWND frame, LONG x, LONG y) {
  // A frame that cannot be sized, or is minimised or maximised, has no edges to drag.
  if (!(styleOf(frame) & FS_SIZEBORDER) || minimized(frame) || (styleOf(frame) & WS_MAXIMIZED)) return 0;
  RECTL r{};
  VwQueryWindowRect(frame, &r);
  // A corner reaches one title height along the border, so it is easier to hit than the border's
  // own width. With border 4, corner 20 and a frame of 200 x 100, point (10, 2) gives 1 + 4 = 5
  // and (100, 2) gives 4.
  LONG b = frameBorder(frame), corner = titleHeight();
  int e = 0;
  bool onBorder = x < b || x >= r.xRight - b || y < b || y >= r.yTop - b;
  if (!onBorder) return 0;
  if (x < corner) e |= 1;
  if (x >= r.xRight - corner) e |= 2;
  if (y < corner) e |= 4;
  if (y >= r.yTop - corner) e |= 8;
  return e;
}

// Drags use desktop coordinates because the window moves under the pointer, which would shift
// window coordinates during the drag.
POINTL pointerNow() {
  POINTL p{0, 0};
  VwQueryPointerPos(HWND_DESKTOP, &p);
  return p;
}

// The mouse on a minimised frame: a press may become a drag that moves the icon (once the
// pointer leaves the click's few pels) or a click that opens the system menu; a double
// click restores the frame.
MRESULT iconMouse(HWND frame, FrameState *st, ULONG msg) {
  switch (msg) {
    case WM_BUTTON1DOWN:
      st->iconPress = true;
      st->iconMoved = false;
      st->grab = pointerNow();
      // Later moves are worked out from this starting place and the total pointer travel, so no
      // error adds up.
      VwQueryWindowPos(frame, &st->start);
      VwSetCapture(HWND_DESKTOP, frame);
      break;
    case WM_MOUSEMOVE: {
      if (!st->iconPress) return VwDefWindowProc(frame, msg, nullptr, nullptr);
      POINTL p = pointerNow();
      LONG dx = p.x - st->grab.x, dy = p.y - st->grab.y;
      // Small movements within the double-click distance still count as a click. Once iconMoved is
      // set, the icon also follows the pointer back into that range.
      if (!st->iconMoved && std::abs(dx) <= sysValue(SV_CXDBLCLK) && std::abs(dy) <= sysValue(SV_CYDBLCLK)) break;
      st->iconMoved = true;
      VwSetWindowPos(frame, 0, st->start.x + dx, st->start.y + dy, 0, 0, SWP_MOVE);
      break;
    }
    case WM_BUTTON1UP:
      if (st->iconPress) {
        st->iconPress = false;
        VwSetCapture(HWND_DESKTOP, 0);
      }
      break;
    case WM_BUTTON1CLICK:
      // iconMoved keeps its value after the release, so a finished drag does not open the menu.
      if (!st->iconMoved)
        if (HWND sys = child(frame, FID_SYSMENU)) VwSendMsg(sys, MM_STARTMENUMODE, MPFROM2SHORT(TRUE, 0), nullptr);
      break;
    case WM_BUTTON1DBLCLK:
      st->iconPress = false;
      // The first click of the pair may have opened the system menu; it is closed before the frame
      // is restored.
      endMenuModeWithin(frame);
      VwSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      break;
    default: break;
  }
  return MRFROMLONG(1);
}

HWND clientOf(HWND frame) { return child(frame, FID_CLIENT); }

// Frame controls from FRAMECDATA (during WM_CREATE or later).
bool makeControls(HWND frame, FrameState *st, const FRAMECDATA &fcd, const std::string &title) {
  // Controls made here are skipped if they exist, so a later call can add the ones that are
  // lacking. They start with size 0 and are placed by formatFrame. A missing resource makes the
  // result false but does not stop the rest.
  ULONG f = fcd.flCreateFlags;
  HWND owner = frame;
  if ((f & FCF_SYSMENU) && !child(frame, FID_SYSMENU)) makeSysMenu(frame);
  if ((f & FCF_TITLEBAR) && !child(frame, FID_TITLEBAR))
    VwCreateWindow(frame, WC_TITLEBAR, title.c_str(), WS_VISIBLE, 0, 0, 0, 0, owner, HWND_TOP, FID_TITLEBAR, nullptr,
                   nullptr);
  if ((f & FCF_MINMAX) && !child(frame, FID_MINMAX)) makeMinMax(frame, f);
  if ((f & FCF_VERTSCROLL) && !child(frame, FID_VERTSCROLL))
    VwCreateWindow(frame, WC_SCROLLBAR, nullptr, WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, owner, HWND_TOP, FID_VERTSCROLL,
                   nullptr, nullptr);
  if ((f & FCF_HORZSCROLL) && !child(frame, FID_HORZSCROLL))
    VwCreateWindow(frame, WC_SCROLLBAR, nullptr, WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, owner, HWND_TOP, FID_HORZSCROLL,
                   nullptr, nullptr);
  bool ok = true;
  if (f & FCF_MENU)
    if (!VwLoadMenu(frame, fcd.hmodResources, fcd.idResources)) ok = false;
  if (f & FCF_ICON) {
    HPOINTER p = VwLoadPointer(HWND_DESKTOP, fcd.hmodResources, fcd.idResources);
    if (p) {
      VwSendMsg(frame, WM_SETICON, MPFROMLONG(p), nullptr);
      // Set after the message, because setIcon clears this flag when it destroys an older icon
      // that the frame owned.
      st->ownIcon = true;
    } else {
      ok = false;
    }
  }
  if (f & FCF_ACCELTABLE) {
    HACCEL a = VwLoadAccelTable(0, fcd.hmodResources, fcd.idResources);
    if (a) {
      VwSetAccelTable(0, a, frame);
      // Noted so that freeOwned destroys the table along with the frame.
      st->ownAccel = a;
    } else {
      ok = false;
    }
  }
  // Flags add up over several calls; the title bar's double click reads FCF_MAXBUTTON from here.
  st->fcf |= f;
  return ok;
}

void addSwitchEntry(HWND frame, FrameState *st) {
  // A frame gets one switch entry, however often controls are added.
  if (st->sw) return;
  SWCNTRL sc{};
  sc.hwnd = frame;
  sc.uchVisibility = SWL_VISIBLE;
  sc.fbJump = SWL_JUMPABLE;
  std::string t = windowText(frame);
  std::strncpy(sc.szSwtitle, t.c_str(), MAXNAMEL);
  // strncpy leaves no terminator when the title has MAXNAMEL or more characters.
  sc.szSwtitle[MAXNAMEL] = 0;
  st->sw = VwAddSwitchEntry(&sc);
}

}  // namespace

// The class is tested first, so that the state of another kind of window is not read as a
// FrameState.
FrameState *frameState(HWND hwndFrame) {
  if (!isFrameWindow(hwndFrame)) return nullptr;
  return stateOf<FrameState>(hwndFrame);
}

bool frameIsDialog(HWND hwndFrame) {
  FrameState *st = frameState(hwndFrame);
  return st && st->dlg;
}

// The first matching style decides: sizing border, then dialog border, then thin border. The one
// width is used on all four sides.
LONG frameBorder(HWND hwndFrame) {
  ULONG fs = styleOf(hwndFrame);
  if (fs & FS_SIZEBORDER) return sysValue(SV_CXSIZEBORDER);
  if (fs & FS_DLGBORDER) return sysValue(SV_CXDLGFRAME);
  if (fs & FS_BORDER) return sysValue(SV_CXBORDER);
  return 0;
}

void formatFrame(HWND frame) {
  if (minimized(frame)) return;
  // The count and the layout are asked for by message rather than by direct call, so a procedure
  // placed in front of frameProc can add its own controls.
  LONG count = LONGFROMMR(VwSendMsg(frame, WM_QUERYFRAMECTLCOUNT, nullptr, nullptr));
  // Eight spare entries allow for a handler that fills in a few more than it counted; the clamp
  // below keeps n within the array.
  std::vector<SWP> swps(static_cast<size_t>(std::max<LONG>(count, 0)) + 8);
  // The WM_FORMATFRAME handler shrinks this rectangle as it places controls.
  RECTL in = insideRect(frame);
  LONG n = LONGFROMMR(VwSendMsg(frame, WM_FORMATFRAME, MPFROMP(swps.data()), MPFROMP(&in)));
  n = std::clamp<LONG>(n, 0, static_cast<LONG>(swps.size()));
  if (n > 0) VwSetMultWindowPos(0, swps.data(), static_cast<ULONG>(n));
}

namespace {

// ---- The window procedure: a handler a message ----

// The icon and accelerator table the frame loaded itself go with it.
void freeOwned(HWND hwnd, FrameState *st) {
  if (st->ownIcon && st->icon) VwDestroyPointer(st->icon);
  // The table is detached from the window before it is destroyed. An icon that a program supplied
  // through WM_SETICON is not the frame's own and is left alone.
  VwSetAccelTable(0, 0, hwnd);
  if (st->ownAccel) VwDestroyAccelTable(st->ownAccel);
}

// A frame refused at creation (a resource is missing): what was made goes with it.
MRESULT refuseFrame(HWND hwnd, FrameState *st) {
  // Handles are gathered first, since destroying children during the enumeration would change what
  // is being enumerated.
  std::vector<HWND> kids;
  HENUM e = VwBeginEnumWindows(hwnd);
  while (HWND c = VwGetNextWindow(e)) kids.push_back(c);
  VwEndEnumWindows(e);
  for (HWND c : kids) VwDestroyWindow(c);
  freeOwned(hwnd, st);
  // st must not be used after this. The result 1 refuses the creation.
  dropState(hwnd, st);
  return MRFROMLONG(1);
}

MRESULT createFrame(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  FrameState *st = newState<FrameState>(hwnd);
  auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  auto *fcd = static_cast<PFRAMECDATA>(PVOIDFROMMP(mp1));
  // Without creation data the frame starts bare; VwCreateFrameControls can add controls later.
  if (fcd && fcd->cb >= sizeof(FRAMECDATA)) {
    std::string title = cs && cs->pszText ? cs->pszText : "";
    if (!makeControls(hwnd, st, *fcd, title)) return refuseFrame(hwnd, st);
    if (fcd->flCreateFlags & FCF_TASKLIST) addSwitchEntry(hwnd, st);
  }
  return nullptr;
}

MRESULT destroyFrame(HWND hwnd, FrameState *st) {
  if (st) {
    if (st->sw) VwRemoveSwitchEntry(st->sw);
    freeOwned(hwnd, st);
    destroyDialogData(st->dlg);
    // The state goes last because the steps before it read the switch entry, the icon, the table
    // and the dialog data from it.
    dropState(hwnd, st);
  }
  return nullptr;
}

MRESULT formatControls(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  auto *swps = static_cast<PSWP>(PVOIDFROMMP(mp1));
  auto *in = static_cast<PRECTL>(PVOIDFROMMP(mp2));
  if (!swps || !in) return nullptr;
  return MRFROMLONG(static_cast<LONG>(defaultFormat(hwnd, swps, *in)));
}

// Icons stand side by side in rows along the bottom of the parent, the first row from its
// lower left corner, kIconGap pels apart and from the edges.
constexpr LONG kIconGap = 8;

// The system icon size plus 8 pels each way: 32 becomes 40.
SIZEL iconSize() { return SIZEL{sysValue(SV_CXICON) + 8, sysValue(SV_CYICON) + 8}; }

// A window's own rectangle starts at 0, so xRight and yTop serve callers as the parent's width and
// height.
RECTL parentRect(HWND hwnd) {
  RECTL r{};
  VwQueryWindowRect(VwQueryWindow(hwnd, QW_PARENT), &r);
  return r;
}

// Where the other minimised frames of the parent lie.
std::vector<RECTL> otherIcons(HWND frame) {
  std::vector<RECTL> out;
  HENUM e = VwBeginEnumWindows(VwQueryWindow(frame, QW_PARENT));
  while (HWND h = VwGetNextWindow(e)) {
    SWP s{};
    if (h != frame && minimized(h) && VwQueryWindowPos(h, &s)) out.push_back(RECTL{s.x, s.y, s.x + s.cx, s.y + s.cy});
  }
  VwEndEnumWindows(e);
  return out;
}

// The first place in the rows that no other icon covers (the first place when all are).
POINTL freeIconPlace(HWND frame, SIZEL icon) {
  RECTL pr = parentRect(frame);
  const LONG stepX = icon.cx + kIconGap, stepY = icon.cy + kIconGap;
  // An icon of 40 takes a step of 48, so a parent 640 wide has (640 - 8) / 48 = 13 columns. At
  // least one row and one column are tried, even in a tiny parent.
  const LONG cols = std::max<LONG>((pr.xRight - kIconGap) / stepX, 1);
  const LONG rows = std::max<LONG>((pr.yTop - kIconGap) / stepY, 1);
  std::vector<RECTL> taken = otherIcons(frame);
  for (LONG k = 0; k < cols * rows; ++k) {
    // k runs along a row and then up to the next: with 13 columns, k = 14 is column 1 of row 1, at
    // 56, 56.
    RECTL r{kIconGap + (k % cols) * stepX, kIconGap + (k / cols) * stepY, 0, 0};
    r.xRight = r.xLeft + icon.cx;
    r.yTop = r.yBottom + icon.cy;
    auto covers = [&](const RECTL &o) {
      // The comparisons are strict, so icons that only touch do not cover each other.
      return o.xLeft < r.xRight && r.xLeft < o.xRight && o.yBottom < r.yTop && r.yBottom < o.yTop;
    };
    if (std::none_of(taken.begin(), taken.end(), covers)) return POINTL{r.xLeft, r.yBottom};
  }
  return POINTL{kIconGap, kIconGap};
}

// A place for a window of cx x cy that keeps it wholly inside the parent (at its lower left
// when the parent is smaller).
void keepInParent(HWND hwnd, LONG cx, LONG cy, SWP &swp) {
  RECTL pr = parentRect(hwnd);
  // The inner max keeps the upper bound from falling below 0, as std::clamp requires: a window 400
  // wide in a parent of 300 gets x = 0.
  swp.x = std::clamp<LONG>(swp.x, 0, std::max<LONG>(pr.xRight - cx, 0));
  swp.y = std::clamp<LONG>(swp.y, 0, std::max<LONG>(pr.yTop - cy, 0));
}

// Minimising gives the frame the icon's size at a free place on the parent (an icon
// already there keeps its place); a minimised frame that is moved stays on the parent.
void adjustIcon(HWND hwnd, SWP &swp) {
  SIZEL icon = iconSize();
  // The style still shows the state before the change, so this tells a frame being minimised from
  // one that is an icon already.
  if (!minimized(hwnd)) {
    POINTL at = freeIconPlace(hwnd, icon);
    swp.x = at.x;
    swp.y = at.y;
  } else if (!(swp.fl & SWP_MOVE)) {
    SWP now{};
    VwQueryWindowPos(hwnd, &now);
    swp.x = now.x;
    swp.y = now.y;
  }
  swp.cx = icon.cx;
  swp.cy = icon.cy;
  // Both flags are set so that the computed place and size take effect whatever the caller asked
  // for.
  swp.fl |= SWP_SIZE | SWP_MOVE;
  keepInParent(hwnd, icon.cx, icon.cy, swp);
}

// Maximised, the frame fills its parent, its border just outside it.
void adjustMaximized(HWND hwnd, SWP &swp) {
  RECTL pr = parentRect(hwnd);
  // With border 4 and a parent of 800 x 600, the frame goes to -4, -4 with size 808 x 608, so its
  // inside covers the parent exactly.
  LONG b = frameBorder(hwnd);
  swp.x = -b;
  swp.y = -b;
  swp.cx = pr.xRight + 2 * b;
  swp.cy = pr.yTop + 2 * b;
  swp.fl |= SWP_SIZE | SWP_MOVE;
}

// The frame's say in a change of its place: a minimised frame is an icon on the parent, a
// maximised one fills it. An icon that was maximised before is restored to maximised (a
// caller that gives a place restores it there); restoring it again gives the normal place.
MRESULT adjustPos(HWND hwnd, FrameState *st, MPARAM mp1) {
  auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
  if (!swp) return nullptr;
  const bool mini = minimized(hwnd);
  // A restore becomes a maximise only when the caller gives neither place nor size.
  if (st && mini && st->restoreToMax && (swp->fl & SWP_RESTORE) && !(swp->fl & (SWP_MOVE | SWP_SIZE)))
    swp->fl = (swp->fl & ~SWP_RESTORE) | SWP_MAXIMIZE;
  if (swp->fl & SWP_MINIMIZE) {
    // Noted only on the way into the minimised state; minimising an icon again must not overwrite
    // it.
    if (st && !mini) st->restoreToMax = (styleOf(hwnd) & WS_MAXIMIZED) != 0;
    adjustIcon(hwnd, *swp);
    return nullptr;
  }
  // Cleared by the first maximise or restore, including one converted above, so the next restore
  // leads to the normal place.
  if (st && (swp->fl & (SWP_MAXIMIZE | SWP_RESTORE))) st->restoreToMax = false;
  if (swp->fl & SWP_MAXIMIZE)
    adjustMaximized(hwnd, *swp);
  else if (mini && !(swp->fl & SWP_RESTORE) && (swp->fl & SWP_MOVE))
    adjustIcon(hwnd, *swp);
  return nullptr;
}

// A new text goes to the title bar and the switch entry too.
MRESULT setParams(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  // The default handling comes first, and its result is returned whether or not the message
  // carried a text.
  MRESULT r = VwDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
  std::string t;
  if (!paramsText(mp1, t)) return r;
  if (HWND tb = child(hwnd, FID_TITLEBAR)) VwSetWindowText(tb, t.c_str());
  if (st && st->sw) {
    SWCNTRL sc{};
    if (VwQuerySwitchEntry(st->sw, &sc) == 0) {
      std::strncpy(sc.szSwtitle, t.c_str(), MAXNAMEL);
      sc.szSwtitle[MAXNAMEL] = 0;
      VwChangeSwitchEntry(st->sw, &sc);
    }
  }
  return r;
}

// A frame that loses the activation remembers which of its windows had the focus.
MRESULT activate(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  bool on = LONGFROMMP(mp1) != 0;
  if (st) {
    st->active = on;
    // Noted before the menus are closed and the client is told, since either may move the focus.
    if (!on) rememberFocus(hwnd, st);
  }
  setTitleHilite(hwnd, on);
  if (styleOf(hwnd) & FS_SIZEBORDER) invalidate(hwnd);
  if (!on) endMenuModeWithin(hwnd);
  if (HWND c = clientOf(hwnd)) VwSendMsg(c, WM_ACTIVATE, mp1, mp2);
  return nullptr;
}

// The focus given to the frame goes on: to the window that had it last, else the client,
// else a dialog's first control.
MRESULT passFocus(HWND hwnd, FrameState *st, MPARAM mp2) {
  // Does nothing when the focus is being lost or has already moved on. A minimised frame keeps the
  // focus itself, because its children are hidden.
  if (!mp2 || VwQueryFocus(HWND_DESKTOP) != hwnd || minimized(hwnd)) return nullptr;
  HWND to = 0;
  // The remembered window may since have been destroyed, moved to another parent, disabled or
  // hidden; in each case the next choice is tried.
  if (st && st->lastFocus && VwIsWindow(0, st->lastFocus) && isDescendant(st->lastFocus, hwnd) &&
      VwIsWindowEnabled(st->lastFocus) && VwIsWindowVisible(st->lastFocus))
    to = st->lastFocus;
  if (!to) to = clientOf(hwnd);
  if (!to && st && st->dlg) to = dialogFirstFocus(hwnd);
  if (to) VwSetFocus(HWND_DESKTOP, to);
  return nullptr;
}

// Help for the frame, else the client's; not again while it runs.
MRESULT showHelp(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  if (!st || st->helpDepth > 0) return nullptr;
  // A client that passes WM_HELP back to the frame would otherwise start an endless loop.
  ++st->helpDepth;
  MRESULT r = nullptr;
  if (!helpRequest(hwnd))
    if (HWND c = clientOf(hwnd)) r = VwSendMsg(c, WM_HELP, mp1, mp2);
  // The help handlers may have destroyed the frame, so the state is fetched again before the count
  // goes down.
  if ((st = stateOf<FrameState>(hwnd))) --st->helpDepth;
  return r;
}

void startMenuMode(HWND hwnd, ULONG id) {
  if (HWND m = child(hwnd, id)) VwSendMsg(m, MM_STARTMENUMODE, MPFROM2SHORT(TRUE, 0), nullptr);
}

// The size commands pass only a state flag and zeros; adjustPos fills in the place for an icon or
// a maximised frame.
MRESULT sysCommand(HWND hwnd, MPARAM mp1) {
  switch (SHORT1FROMMP(mp1)) {
    case SC_MINIMIZE: VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE); break;
    case SC_MAXIMIZE: VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE); break;
    case SC_RESTORE: VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE); break;
    case SC_CLOSE:
      // Posted rather than sent, so the menu or key handling that issued the command finishes
      // before the window may disappear.
      if (HWND c = clientOf(hwnd))
        VwPostMsg(c, WM_CLOSE, nullptr, nullptr);
      else
        VwPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
      break;
    case SC_SYSMENU: startMenuMode(hwnd, FID_SYSMENU); break;
    case SC_APPMENU: startMenuMode(hwnd, FID_MENU); break;
    default: break;
  }
  return nullptr;
}

// WM_CLOSE goes to the client (once: a client that sends it back gets the default).
MRESULT closeClient(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  HWND c = clientOf(hwnd);
  if (!c || !st || st->closeDepth != 0) return VwDefWindowProc(hwnd, WM_CLOSE, mp1, mp2);
  ++st->closeDepth;
  VwSendMsg(c, WM_CLOSE, mp1, mp2);
  // Closing often destroys the frame, so the old pointer may no longer be valid.
  if ((st = stateOf<FrameState>(hwnd))) --st->closeDepth;
  return nullptr;
}

// F10 highlights the action bar (a frame without a menu opens its system menu),
// Alt+Space opens the system menu, Alt with a letter the action-bar item it marks.
MRESULT frameKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2), ch = CHARMSG_CHR(mp2);
  HWND menu = child(hwnd, FID_MENU);
  // Only key presses act; releases go on to the default procedure.
  if (!(fs & KC_KEYUP)) {
    if ((fs & KC_VIRTUALKEY) && vk == VK_F10 && !(fs & (KC_CTRL | KC_ALT | KC_SHIFT))) {
      HWND m = menu ? menu : child(hwnd, FID_SYSMENU);
      // The first value tells the menu whether to open a pull-down: FALSE for the action bar,
      // which is only highlighted, TRUE for the system menu.
      if (m) VwSendMsg(m, MM_STARTMENUMODE, MPFROM2SHORT(menu ? FALSE : TRUE, 0), nullptr);
      return MRFROMLONG(1);
    }
    if ((fs & KC_ALT) && (fs & KC_VIRTUALKEY) && vk == VK_SPACE) {
      startMenuMode(hwnd, FID_SYSMENU);
      return MRFROMLONG(1);
    }
    // Codes below 0x100 stay in the range that toupper accepts. If no item has the letter, the key
    // goes on to the default procedure.
    if ((fs & KC_ALT) && (fs & KC_CHAR) && ch > ' ' && ch < 0x100 && menu) {
      char up = static_cast<char>(std::toupper(ch));
      if (menuMnemonic(menu, up)) return MRFROMLONG(1);
    }
  }
  // A key the frame leaves goes on to its parent, as for any window: a frame inside a
  // client (a document window) passes it to the window around it.
  return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

MRESULT setIcon(HWND hwnd, FrameState *st, MPARAM mp1) {
  if (!st) return MRFROMLONG(1);
  const auto icon = static_cast<HPOINTER>(LONGFROMMP(mp1));
  // An icon the frame loaded itself is destroyed when a different one replaces it. Setting the
  // same icon again keeps it and its ownership.
  if (st->ownIcon && st->icon && st->icon != icon) {
    VwDestroyPointer(st->icon);
    st->ownIcon = false;
  }
  st->icon = icon;
  if (minimized(hwnd)) invalidate(hwnd);
  return MRFROMLONG(1);
}

// Button 1 on a sizing border starts sizing the frame with the mouse.
MRESULT press(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);  // activates
  if (st && minimized(hwnd)) return iconMouse(hwnd, st, WM_BUTTON1DOWN);
  int e = edgesAt(hwnd, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  if (e && st) {
    // grab and start are recorded once; dragEdges works out each new rectangle from them. The
    // capture keeps the moves coming when the pointer leaves the border.
    st->sizing = e;
    st->grab = pointerNow();
    VwQueryWindowPos(hwnd, &st->start);
    VwSetCapture(HWND_DESKTOP, hwnd);
  }
  return MRFROMLONG(1);
}

// Moves the edges being dragged with the pointer, down to the frame's least size.
void dragEdges(HWND hwnd, const FrameState &st) {
  POINTL p = pointerNow();
  LONG dx = p.x - st.grab.x, dy = p.y - st.grab.y;
  LONG x = st.start.x, y = st.start.y, cx = st.start.cx, cy = st.start.cy;
  // At least three title heights wide, and high enough for the title bar and both borders.
  LONG minW = 3 * titleHeight(), minH = titleHeight() + 2 * frameBorder(hwnd);
  if (st.sizing & 1) {
    // Limits the travel rather than the width, so the right edge stays put: with cx = 200, minW =
    // 60 and dx = 170, dx becomes 140, x moves by 140 and cx is 60.
    dx = std::min(dx, cx - minW);
    x += dx;
    cx -= dx;
  }
  // The right and top edges change only the size, as the origin is at the lower left.
  if (st.sizing & 2) cx = std::max(minW, cx + dx);
  if (st.sizing & 4) {
    dy = std::min(dy, cy - minH);
    y += dy;
    cy -= dy;
  }
  if (st.sizing & 8) cy = std::max(minH, cy + dy);
  VwSetWindowPos(hwnd, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

// Sizing and icon dragging both depend on state set by an earlier press; other moves get the
// default handling.
MRESULT mouseMove(HWND hwnd, FrameState *st, MPARAM mp1, MPARAM mp2) {
  if (st && st->sizing) {
    dragEdges(hwnd, *st);
    return MRFROMLONG(1);
  }
  if (st && st->iconPress) return iconMouse(hwnd, st, WM_MOUSEMOVE);
  return VwDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
}

MRESULT release(HWND hwnd, FrameState *st) {
  if (st && st->sizing) {
    st->sizing = 0;
    VwSetCapture(HWND_DESKTOP, 0);
  }
  if (st && st->iconPress) return iconMouse(hwnd, st, WM_BUTTON1UP);
  return MRFROMLONG(1);
}

}  // namespace

// Handles the window's messages by passing each to its handler or on to the client. st is null
// before WM_CREATE and after the state is dropped.
MRESULT EXPENTRY frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  FrameState *st = stateOf<FrameState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createFrame(hwnd, mp1, mp2);
    case WM_DESTROY: return destroyFrame(hwnd, st);
    case WM_SIZE:
      // The order matters: children are hidden or shown first, then the min/max item is exchanged,
      // then the controls are laid out. formatFrame does nothing for a minimised frame.
      if (st) minimizeChildren(hwnd, st);
      syncMinMax(hwnd);
      formatFrame(hwnd);
      return nullptr;
    case WM_UPDATEFRAME:
      formatFrame(hwnd);
      invalidate(hwnd);
      return MRFROMLONG(1);
    case WM_QUERYFRAMECTLCOUNT: return MRFROMLONG(static_cast<LONG>(defaultCount(hwnd)));
    case WM_FORMATFRAME: return formatControls(hwnd, mp1, mp2);
    case WM_CALCFRAMERECT:
      return MRFROMLONG(VwCalcFrameRect(hwnd, static_cast<PRECTL>(PVOIDFROMMP(mp1)), mp2 ? TRUE : FALSE));
    case WM_ADJUSTWINDOWPOS: return adjustPos(hwnd, st, mp1);
    case WM_MINMAXFRAME:
      if (HWND c = clientOf(hwnd)) VwSendMsg(c, WM_MINMAXFRAME, mp1, mp2);
      return nullptr;  // the window manager changes the state
    case WM_SETWINDOWPARAMS: return setParams(hwnd, st, mp1, mp2);
    case WM_ACTIVATE: return activate(hwnd, st, mp1, mp2);
    case WM_SETFOCUS: return passFocus(hwnd, st, mp2);
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_MENUEND:
    case WM_CONTROL:
    case WM_VSCROLL:
    case WM_HSCROLL:
      // Messages from menus, controls and scroll bars reach the program in its client window, and
      // the client's answer goes back to the sender.
      if (HWND c = clientOf(hwnd)) return VwSendMsg(c, msg, mp1, mp2);
      return nullptr;
    case WM_HELP: return showHelp(hwnd, st, mp1, mp2);
    case WM_SYSCOMMAND: return sysCommand(hwnd, mp1);
    case WM_CLOSE: return closeClient(hwnd, st, mp1, mp2);
    case WM_CHAR: return frameKey(hwnd, mp1, mp2);
    case WM_SETICON: return setIcon(hwnd, st, mp1);
    case WM_QUERYICON: return MRFROMLONG(st ? static_cast<LONG>(st->icon) : 0);
    case WM_SETACCELTABLE: return MRFROMLONG(VwSetAccelTable(0, static_cast<HACCEL>(LONGFROMMP(mp1)), hwnd));
    case WM_QUERYACCELTABLE: return MRFROMLONG(static_cast<LONG>(VwQueryAccelTable(0, hwnd)));
    case WM_PAINT: paintFrame(hwnd, st); return nullptr;
    case WM_BUTTON1DOWN: return press(hwnd, st, mp1, mp2);
    case WM_MOUSEMOVE: return mouseMove(hwnd, st, mp1, mp2);
    case WM_BUTTON1UP: return release(hwnd, st);
    case WM_BUTTON1CLICK:
    case WM_BUTTON1DBLCLK:
      if (st && minimized(hwnd)) return iconMouse(hwnd, st, msg);
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// ---- Title bar ----

namespace {

// grab and start have meaning only while dragging is set: the pointer and the frame's place at the
// moment of the press.
struct TitleState {
  bool hilite = false;
  bool dragging = false;
  POINTL grab{0, 0};
  SWP start{};
};

}  // namespace

MRESULT EXPENTRY titleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *st = stateOf<TitleState>(hwnd);
  HWND frame = VwQueryWindow(hwnd, QW_PARENT);
  switch (msg) {
    case WM_CREATE: newState<TitleState>(hwnd); return nullptr;
    case WM_DESTROY: dropState(hwnd, st); return nullptr;
    case TBM_SETHILITE:
      // Repaints only on a real change, so repeated activation does not flicker.
      if (st && st->hilite != (mp1 != nullptr)) {
        st->hilite = mp1 != nullptr;
        invalidate(hwnd);
      }
      return MRFROMLONG(1);
    case TBM_QUERYHILITE: return MRFROMLONG(st && st->hilite ? 1 : 0);
    case WM_SETWINDOWPARAMS: return setParamsAndRepaint(hwnd, mp1, mp2);
    case WM_PAINT: {
      HPS hps = VwBeginPaint(hwnd, 0, nullptr);
      if (!hps) return nullptr;
      RECTL r{};
      VwQueryWindowRect(hwnd, &r);
      bool on = st && st->hilite;
      fill(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, on ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE);
      textInRect(hps, r.xLeft + 2, r.yBottom, r.xRight - 2, r.yTop, windowText(hwnd),
                 on ? SYSCLR_ACTIVETITLETEXT : SYSCLR_INACTIVETITLETEXT, DT_CENTER | DT_VCENTER, false);
      VwEndPaint(hps);
      return nullptr;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN: {
      VwDefWindowProc(hwnd, msg, mp1, mp2);  // activates the top-level window
      HWND f = VwQueryFocus(HWND_DESKTOP);
      // Focus already inside the frame stays where it is. Otherwise the frame takes it and
      // passFocus hands it on to a window within.
      if (!f || !isDescendant(f, frame)) VwSetFocus(HWND_DESKTOP, frame);
      // A maximised frame fills its parent and is not dragged.
      if (msg == WM_BUTTON1DOWN && st && !(styleOf(frame) & WS_MAXIMIZED)) {
        st->dragging = true;
        st->grab = pointerNow();
        VwQueryWindowPos(frame, &st->start);
        VwSetCapture(HWND_DESKTOP, hwnd);
      }
      return MRFROMLONG(1);
    }
    case WM_MOUSEMOVE:
      if (st && st->dragging) {
        POINTL p = pointerNow();
        // The starting place plus the whole pointer travel: start 50, grab 120 and pointer 150
        // give x = 80.
        VwSetWindowPos(frame, 0, st->start.x + p.x - st->grab.x, st->start.y + p.y - st->grab.y, 0, 0, SWP_MOVE);
        return MRFROMLONG(1);
      }
      return VwDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
      if (st && st->dragging) {
        st->dragging = false;
        VwSetCapture(HWND_DESKTOP, 0);
      }
      return MRFROMLONG(1);
    case WM_BUTTON1DBLCLK: {
      FrameState *fs = frameState(frame);
      // Only a frame made with a maximise button reacts; the double click switches between
      // maximised and restored.
      if (fs && (fs->fcf & FCF_MAXBUTTON))
        VwSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT((styleOf(frame) & WS_MAXIMIZED) ? SC_RESTORE : SC_MAXIMIZE),
                  MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      return MRFROMLONG(1);
    }
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

// Suggests three fifths of the screen, each call one step further right and down, starting again
// after eight. On 1000 x 800 with a step of 24, k = 2 gives 600 x 480 at x = 48, y = 800 - 480 -
// 48 = 272.
BOOL APIENTRY VwQueryTaskSizePos(HAB, ULONG, PSWP pswp) {
  if (!pswp) return FALSE;
  LONG sw = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), sh = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  int k = g_shellSlot++ % 8;
  *pswp = SWP{};
  pswp->cx = std::max<LONG>(sw * 3 / 5, 120);
  pswp->cy = std::max<LONG>(sh * 3 / 5, 90);
  LONG step = VwQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) + VwQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
  // The limits keep the right edge on the screen and y from going below 0 when the steps exceed
  // the space left.
  pswp->x = std::min<LONG>(step * k, std::max<LONG>(sw - pswp->cx, 0));
  pswp->y = std::max<LONG>(sh - pswp->cy - step * k, 0);
  pswp->fl = SWP_SIZE | SWP_MOVE;
  return TRUE;
}

// Adds controls to an existing frame and lays it out again. If a resource is missing the result is
// FALSE, but the controls already made stay.
BOOL APIENTRY VwCreateFrameControls(HWND hwndFrame, PFRAMECDATA pfcdata, PCSZ pszTitle) {
  FrameState *st = frameState(hwndFrame);
  if (!st || !pfcdata) {
    setError(st ? VWERR_NULL_POINTER : VWERR_INVALID_HWND);
    return FALSE;
  }
  bool ok = makeControls(hwndFrame, st, *pfcdata, pszTitle ? pszTitle : windowText(hwndFrame));
  if (pfcdata->flCreateFlags & FCF_TASKLIST) addSwitchEntry(hwndFrame, st);
  formatFrame(hwndFrame);
  invalidate(hwndFrame);
  return ok ? TRUE : FALSE;
}

// Builds the frame hidden, then the client, then sets the position and layout, and shows the
// result last, so no half-built window appears.
HWND APIENTRY VwCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                                PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                                HWND *phwndClient) {
  // Cleared at once so that the caller finds 0 after each failing return.
  if (phwndClient) *phwndClient = 0;
  ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
  ULONG style = flStyle & ~WS_VISIBLE;
  // The border functions read window styles, not creation flags, so the flags are carried over
  // here. The flags themselves travel in fcd to createFrame, which makes the controls.
  if (fcf & FCF_SIZEBORDER) style |= FS_SIZEBORDER;
  if (fcf & FCF_DLGBORDER) style |= FS_DLGBORDER;
  if (fcf & FCF_BORDER) style |= FS_BORDER;
  if (fcf & FCF_ICON) style |= FS_ICON;
  if (fcf & FCF_ACCELTABLE) style |= FS_ACCELTABLE;
  if (fcf & FCF_TASKLIST) style |= FS_TASKLIST;
  if (fcf & FCF_SHELLPOSITION) style |= FS_SHELLPOSITION;
  if (fcf & FCF_SYSMODAL) style |= FS_SYSMODAL;
  FRAMECDATA fcd{sizeof(FRAMECDATA), static_cast<USHORT>(idResources), fcf, hmod};
  HWND frame = VwCreateWindow(hwndParent ? hwndParent : HWND_DESKTOP, WC_FRAME, pszTitle ? pszTitle : "", style, 0, 0,
                              0, 0, 0, HWND_TOP, 0, &fcd, nullptr);
  if (!frame) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  HWND client = 0;
  // Without a class name the frame is created with no client.
  if (pszClientClass && *pszClientClass) {
    client = VwCreateWindow(frame, pszClientClass, nullptr, flClientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                            FID_CLIENT, nullptr, nullptr);
    if (!client) {
      // The frame is of no use without its client and would otherwise stay behind hidden.
      VwDestroyWindow(frame);
      return 0;
    }
  }
  // The client's creation runs program code, which may have destroyed the frame.
  if (!VwIsWindow(0, frame)) return 0;
  if (fcf & FCF_SHELLPOSITION) {
    SWP swp{};
    VwQueryTaskSizePos(0, 0, &swp);
    // Inside another window the screen-based suggestion does not fit, so the frame gets three
    // quarters of the parent at its upper left: a parent of 400 x 300 gives 300 x 225 at y = 75.
    if (hwndParent && hwndParent != HWND_DESKTOP && hwndParent != VwQueryDesktopWindow(0, 0)) {
      RECTL pr{};
      VwQueryWindowRect(hwndParent, &pr);
      swp.cx = std::max<LONG>(pr.xRight * 3 / 4, 60);
      swp.cy = std::max<LONG>(pr.yTop * 3 / 4, 40);
      swp.x = 0;
      swp.y = pr.yTop - swp.cy;
    }
    VwSetWindowPos(frame, 0, swp.x, swp.y, swp.cx, swp.cy, SWP_MOVE | SWP_SIZE);
  }
  // Needed even without a shell position, since the controls were created with size 0.
  formatFrame(frame);
  if (flStyle & WS_VISIBLE) VwSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
  if (phwndClient) *phwndClient = client;
  return frame;
}

// Converts in place: with fClient from a frame rectangle to its client area, otherwise the
// reverse. A frame of 200 x 150 with border 4 and a title row of 20 has a client from 4, 4 to 196,
// 126.
BOOL APIENTRY VwCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient) {
  if (!prcl) {
    setError(VWERR_NULL_POINTER);
    return FALSE;
  }
  if (!isFrameWindow(hwndFrame)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  LONG width = prcl->xRight - prcl->xLeft;
  // cutsOf expects a frame width and takes the borders off again, so they are added to a client
  // width first.
  Cuts c = cutsOf(hwndFrame, fClient ? width : width + 2 * frameBorder(hwndFrame));
  if (fClient) {
    prcl->xLeft += c.border;
    prcl->yBottom += c.border + c.bottom;
    prcl->xRight -= c.border + c.right;
    prcl->yTop -= c.border + c.top;
    // A frame too small for its controls gives an empty client, not one with its edges crossed.
    if (prcl->xRight < prcl->xLeft) prcl->xRight = prcl->xLeft;
    if (prcl->yTop < prcl->yBottom) prcl->yTop = prcl->yBottom;
  } else {
    prcl->xLeft -= c.border;
    prcl->yBottom -= c.border + c.bottom;
    prcl->xRight += c.border + c.right;
    prcl->yTop += c.border + c.top;
  }
  return TRUE;
}

}  // extern "C"
