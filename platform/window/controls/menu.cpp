// Menus: action bars, pull-downs, the system menu and the min/max control (title-button
// menus); items with "~" mnemonics, separators, static items, checked and disabled
// attributes set and queried by id (pull-downs searched); menu templates; menu mode with
// the mouse (capture on the menu that started it) and the keyboard (the focus on it), with
// WM_INITMENU, WM_MENUSELECT, WM_MENUEND and the chosen command posted to the owner.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "ctl.hpp"
#include "tvxbytes.hpp"

namespace tvx::ctl {

namespace {

// One menu entry. sub is the pull-down window, which is destroyed together with the item when its
// menu is destroyed; MIS_SUBMENU in style goes with it, and openSub() wants both. hItem is only
// stored and handed back to the application.
struct Item {
  USHORT style = MIS_TEXT;
  USHORT attr = 0;
  USHORT id = 0;
  std::string text;
  HWND sub = 0;
  ULONG hItem = 0;
};

// The state of one menu window, whether bar, pull-down or title-button menu. hilite and open are
// indexes into items with -1 for none, so code that inserts or erases items has to adjust them.
struct MenuState {
  std::vector<Item> items;
  ULONG style = 0;  // MS_*
  int hilite = -1;
  int open = -1;  // item whose pull-down is open
};

// The class test keeps the state of another kind of window from being read as a MenuState. Callers
// have to check for null and should ask again after sending a message, since its receiver may
// change or destroy menus.
MenuState *ms(HWND h) { return isClass(h, WC_MENU) ? stateOf<MenuState>(h) : nullptr; }

// Disabled items are still selectable: the keyboard can highlight them, but choose() refuses them
// because it asks enabled().
bool selectable(const Item &it) { return !(it.style & (MIS_SEPARATOR | MIS_STATIC)); }
bool enabled(const Item &it) { return selectable(it) && !(it.attr & MIA_DISABLED); }

LONG sv(LONG v) { return VwQuerySysValue(HWND_DESKTOP, v); }

// ---- Layout ----

constexpr LONG kBarPad = 8;      // left and right of an action-bar item's text
constexpr LONG kCheckArea = 18;  // left of a pull-down item's text
// Used by both preferred() and layout(), which must add up the same heights.
constexpr LONG kSepHeight = 7;

// Three pels of air above and below the text, and never under 18: a font height of 13 gives 19,
// one of 10 gives 18.
LONG rowHeight(const FontBox &fb) { return std::max<LONG>(fb.height + 6, 18); }

// Splits an item's text at the first tab: "~Close\tAlt+F4" has "~Close" on the left and "Alt+F4"
// on the right. Without a tab, find() gives npos and substr() takes the whole text.
std::string leftPart(const std::string &t) { return t.substr(0, t.find('\t')); }
std::string rightPart(const std::string &t) {
  size_t p = t.find('\t');
  return p == std::string::npos ? std::string() : t.substr(p + 1);
}

bool isTitleButton(const MenuState &m) { return (m.style & MS_TITLEBUTTON) != 0; }
// Title-button menus count as bars too, so their pull-downs open below them and the left and right
// keys move along them.
bool isBar(const MenuState &m) { return (m.style & (MS_ACTIONBAR | MS_TITLEBUTTON)) != 0; }

// Buttons without text are as wide as the title bar is high, which makes them square for glyph();
// static items and buttons with text take the width of the text and 8 pels.
LONG buttonWidth(HPS ps, const Item &it) {
  LONG t = sv(SV_CYTITLEBAR);
  if ((it.style & MIS_STATIC) || !it.text.empty()) return std::max<LONG>(textWidth(ps, stripMnemonic(it.text)) + 8, 8);
  return t;
}

// The size a menu would like to have. width matters only for an action bar, which fills the width
// it is given; pull-downs and title-button menus are measured from their items.
SIZEL preferred(HWND hwnd, const MenuState &m, LONG width) {
  HPS ps = measurePs();
  SIZEL s{0, 0};
  if (isTitleButton(m)) {
    for (const auto &it : m.items) s.cx += buttonWidth(ps, it);
    s.cy = sv(SV_CYTITLEBAR);
    return s;
  }
  if (m.style & MS_ACTIONBAR) {
    s.cx = width;
    s.cy = sv(SV_CYMENU);
    return s;
  }
  (void)hwnd;
  FontBox fb = fontBox(ps);
  LONG left = 0, right = 0;
  bool subs = false;
  for (const auto &it : m.items) {
    if (it.style & MIS_SEPARATOR) {
      s.cy += kSepHeight;
      continue;
    }
    s.cy += rowHeight(fb);
    left = std::max(left, textWidth(ps, stripMnemonic(leftPart(it.text))));
    right = std::max(right, textWidth(ps, rightPart(it.text)));
    if (it.style & MIS_SUBMENU) subs = true;
  }
  // With a widest left part of 60, a widest accelerator of 40 and no pull-downs this is 18 + 60 +
  // 64 + 0 + 10 = 152.
  s.cx = kCheckArea + left + (right ? 24 + right : 0) + (subs ? 16 : 0) + 10;
  // Two pels for the frame at the top and two at the bottom, matching where layout() starts its
  // first row.
  s.cy += 4;
  s.cx = std::max<LONG>(s.cx, 60);
  return s;
}

// Item rectangles in menu coordinates.
std::vector<RECTL> layout(HWND hwnd, const MenuState &m) {
  // Computed from the window's current size and items at each call, never cached, so painting and
  // hit testing cannot drift apart.
  RECTL w{};
  VwQueryWindowRect(hwnd, &w);
  std::vector<RECTL> r(m.items.size(), RECTL{0, 0, 0, 0});
  HPS ps = measurePs();
  if (isTitleButton(m)) {
    LONG x = 0;
    for (size_t i = 0; i < m.items.size(); ++i) {
      LONG bw = buttonWidth(ps, m.items[i]);
      r[i] = RECTL{x, 0, x + bw, w.yTop};
      x += bw;
    }
    return r;
  }
  if (m.style & MS_ACTIONBAR) {
    LONG x = 0;
    for (size_t i = 0; i < m.items.size(); ++i) {
      const Item &it = m.items[i];
      LONG iw = (it.style & MIS_SEPARATOR) ? 8 : textWidth(ps, stripMnemonic(leftPart(it.text))) + 2 * kBarPad;
      if (iw < 2 * kBarPad) iw = 2 * kBarPad;
      // Starts at 1 to leave the bottom row of pels for the line that paintMenu() draws under the
      // bar.
      r[i] = RECTL{x, 1, x + iw, w.yTop};
      x += iw;
    }
    return r;
  }
  FontBox fb = fontBox(ps);
  // y grows upwards, so the items of a pull-down are stacked from the top edge downwards.
  LONG y = w.yTop - 2;
  for (size_t i = 0; i < m.items.size(); ++i) {
    LONG h = (m.items[i].style & MIS_SEPARATOR) ? kSepHeight : rowHeight(fb);
    r[i] = RECTL{2, y - h, w.xRight - 2, y};
    y -= h;
  }
  return r;
}

// Left and bottom edges belong to an item, right and top edges do not, so adjoining items never
// both match. Separators and static items are found as well; callers check with enabled() or leave
// that to choose().
int itemAt(HWND hwnd, const MenuState &m, LONG x, LONG y) {
  auto r = layout(hwnd, m);
  for (size_t i = 0; i < r.size(); ++i)
    if (x >= r[i].xLeft && x < r[i].xRight && y >= r[i].yBottom && y < r[i].yTop) return static_cast<int>(i);
  return -1;
}

// Looks only at this menu's own items; findItem() is the one that goes into pull-downs. With
// duplicate ids the first item wins.
int indexOf(const MenuState &m, USHORT id) {
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].id == id) return static_cast<int>(i);
  return -1;
}

// ---- Painting ----

void glyph(HPS ps, USHORT id, const RECTL &r, LONG color) {
  LONG cx = (r.xLeft + r.xRight) / 2, cy = (r.yBottom + r.yTop) / 2;
  // Half the size of the symbol, scaled to the button: a height of 24 gives 8, and very low
  // buttons still get 3.
  LONG s = std::max<LONG>((r.yTop - r.yBottom) / 3, 3);
  switch (id) {
    case SC_SYSMENU: fill(ps, cx - s, cy - 1, cx + s, cy + 2, color); break;
    case SC_MINIMIZE: fill(ps, cx - 2, cy - 2, cx + 3, cy + 3, color); break;
    case SC_MAXIMIZE:
      frameRect(ps, cx - s, cy - s, cx + s, cy + s, color);
      fill(ps, cx - s, cy + s - 2, cx + s, cy + s, color);
      break;
    case SC_RESTORE:
      frameRect(ps, cx - s + 2, cy - s + 2, cx + s, cy + s, color);
      frameRect(ps, cx - s, cy - s, cx + s - 2, cy + s - 2, color);
      break;
    default: break;
  }
}

// Three ways of drawing: title buttons with bevels, action bars, and pull-downs with check marks,
// accelerators and arrows. All take their rectangles from layout(), the same as itemAt(), so what
// is drawn is what the mouse hits.
void paintMenu(HWND hwnd, MenuState &m) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL w{};
  VwQueryWindowRect(hwnd, &w);
  auto rects = layout(hwnd, m);
  FontBox fb = fontBox(ps);
  if (isTitleButton(m)) {
    fill(ps, w.xLeft, w.yBottom, w.xRight, w.yTop, SYSCLR_BUTTONMIDDLE);
    for (size_t i = 0; i < m.items.size(); ++i) {
      const Item &it = m.items[i];
      const RECTL &r = rects[i];
      if (it.style & MIS_STATIC) {
        fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_DIALOGBACKGROUND);
        textInRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, it.text, SYSCLR_WINDOWTEXT, DT_CENTER | DT_VCENTER, false);
        continue;
      }
      // A highlighted title button is drawn pressed in; there is no separate state for that.
      bool down = static_cast<int>(i) == m.hilite;
      bevel(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, !down);
      if (!it.text.empty())
        textInRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, it.text, SYSCLR_MENUTEXT, DT_CENTER | DT_VCENTER, true);
      else
        glyph(ps, it.id, r, (it.attr & MIA_DISABLED) ? SYSCLR_MENUDISABLEDTEXT : SYSCLR_MENUTEXT);
    }
    VwEndPaint(ps);
    return;
  }
  fill(ps, w.xLeft, w.yBottom, w.xRight, w.yTop, SYSCLR_MENU);
  if (m.style & MS_ACTIONBAR) {
    fill(ps, w.xLeft, w.yBottom, w.xRight, w.yBottom + 1, SYSCLR_WINDOWFRAME);
    for (size_t i = 0; i < m.items.size(); ++i) {
      const Item &it = m.items[i];
      const RECTL &r = rects[i];
      if (it.style & MIS_SEPARATOR) continue;
      // The highlight comes either from menu mode or from the application through MIA_HILITED.
      bool hi = static_cast<int>(i) == m.hilite || (it.attr & MIA_HILITED);
      if (hi) fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_MENUHILITEBGND);
      // The disabled colour goes first, so a highlighted disabled item still looks disabled.
      LONG color = (it.attr & MIA_DISABLED) ? SYSCLR_MENUDISABLEDTEXT : hi ? SYSCLR_MENUHILITE : SYSCLR_MENUTEXT;
      if (it.attr & MIA_CHECKED) checkMark(ps, r.xLeft + 1, r.yBottom + 5, 6, color);
      // The baseline that centres the font box in the item: half of the free height, then the
      // descent.
      LONG base = r.yBottom + (r.yTop - r.yBottom - fb.height) / 2 + fb.descent;
      mnemonicText(ps, r.xLeft + kBarPad, base, leftPart(it.text), color);
    }
    VwEndPaint(ps);
    return;
  }
  frameRect(ps, w.xLeft, w.yBottom, w.xRight, w.yTop, SYSCLR_WINDOWFRAME);
  for (size_t i = 0; i < m.items.size(); ++i) {
    const Item &it = m.items[i];
    const RECTL &r = rects[i];
    if (it.style & MIS_SEPARATOR) {
      LONG y = (r.yBottom + r.yTop) / 2;
      fill(ps, r.xLeft + 2, y, r.xRight - 2, y + 1, SYSCLR_BUTTONDARK);
      continue;
    }
    bool hi = static_cast<int>(i) == m.hilite || (it.attr & MIA_HILITED);
    if (hi && !(it.style & MIS_STATIC)) fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_MENUHILITEBGND);
    LONG color = (it.attr & MIA_DISABLED)           ? SYSCLR_MENUDISABLEDTEXT
                 : (hi && !(it.style & MIS_STATIC)) ? SYSCLR_MENUHILITE
                                                    : SYSCLR_MENUTEXT;
    LONG base = r.yBottom + (r.yTop - r.yBottom - fb.height) / 2 + fb.descent;
    if (it.attr & MIA_CHECKED) checkMark(ps, r.xLeft + 4, base, 9, color);
    mnemonicText(ps, r.xLeft + kCheckArea, base, leftPart(it.text), color);
    std::string acc = rightPart(it.text);
    // Accelerators are aligned to the right, and an item with a pull-down keeps 14 pels more free
    // for its arrow. With the right edge at 150 and no pull-down, an accelerator 40 wide starts at
    // 104.
    LONG right = r.xRight - 6 - ((it.style & MIS_SUBMENU) ? 14 : 0);
    if (!acc.empty()) text(ps, right - textWidth(ps, acc), base, acc, color);
    if (it.style & MIS_SUBMENU) arrow(ps, r.xRight - 10, (r.yBottom + r.yTop) / 2, 8, 3, color);
  }
  VwEndPaint(ps);
}

// ---- Menu mode ----

struct Session {
  // The menu in which menu mode began. It gets the mouse capture and the keyboard focus, so input
  // arrives at its window procedure even when it is meant for an open pull-down.
  HWND root = 0;
  std::vector<HWND> chain;  // root, then each open pull-down
  HWND prevFocus = 0;
  // Set as soon as endSession() starts. The messages sent while closing can lead back there, and
  // this flag stops a second round.
  bool ending = false;
  bool pressed = false;  // button 1 is down inside the session
  int pressItem = -1;    // root item pressed when the session started
};
// The menu mode of this thread, null outside it. startSession() allocates it and endSession()
// deletes it, so a pointer to it must not be kept across a call that might end menu mode.
thread_local Session *g_session = nullptr;

// Where a menu's messages go: its owner window, or its parent if it has none.
HWND ownerOfMenu(HWND hwnd) {
  HWND o = VwQueryWindow(hwnd, QW_OWNER);
  return o ? o : VwQueryWindow(hwnd, QW_PARENT);
}

POINTL toScreen(HWND hwnd, LONG x, LONG y) {
  POINTL p{x, y};
  VwMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  return p;
}

// The system menu's own items follow the frame's state before the owner sees WM_INITMENU.
void syncSysMenu(HWND sub, HWND frame) {
  ULONG st = styleOf(frame);
  FrameState *fs = frameState(frame);
  // Without a frame state no button flags are known, so Minimize and Maximize end up disabled.
  ULONG fcf = fs ? fs->fcf : 0;
  bool mini = st & WS_MINIMIZED, maxi = st & WS_MAXIMIZED;
  auto set = [&](USHORT id, bool on) {
    // The second parameter carries the mask first and the new bits second, so MIA_DISABLED alone
    // changes. A maximized frame, for example, gets Restore enabled and Move, Size and Maximize
    // disabled.
    VwSendMsg(sub, MM_SETITEMATTR, MPFROM2SHORT(id, FALSE), MPFROM2SHORT(MIA_DISABLED, on ? 0 : MIA_DISABLED));
  };
  set(SC_RESTORE, mini || maxi);
  set(SC_MOVE, !maxi);
  set(SC_SIZE, !mini && !maxi && (st & FS_SIZEBORDER));
  set(SC_MINIMIZE, !mini && (fcf & FCF_MINBUTTON));
  set(SC_MAXIMIZE, !maxi && (fcf & FCF_MAXBUTTON));
}

void setHilite(HWND hwnd, int idx, bool tell) {
  MenuState *m = ms(hwnd);
  // Nothing happens for the same index, so a mouse moving within one item does not send
  // WM_MENUSELECT again and again.
  if (!m || m->hilite == idx) return;
  m->hilite = idx;
  invalidate(hwnd);
  // The owner of the root menu is told, whatever pull-down the item is in. Clearing the highlight
  // with -1 sends nothing.
  if (tell && idx >= 0 && idx < static_cast<int>(m->items.size()) && g_session)
    VwSendMsg(ownerOfMenu(g_session->root), WM_MENUSELECT, MPFROM2SHORT(m->items[static_cast<size_t>(idx)].id, FALSE),
              MPFROMLONG(hwnd));
}

// Closes the pull-downs below chain level `keep` (0 keeps only the root).
void closeFrom(size_t keep) {
  if (!g_session) return;
  auto &chain = g_session->chain;
  // Closes from the deepest up: with root, A and B open, keep 1 closes only B. keep must be a real
  // level; the SIZE_MAX that levelOf() gives for a menu outside the chain would wrap to 0 here and
  // empty the chain.
  while (chain.size() > keep + 1) {
    HWND sub = chain.back();
    chain.pop_back();
    HWND parent = chain.back();
    MenuState *pm = ms(parent);
    USHORT id = 0;
    if (pm) {
      if (pm->open >= 0 && pm->open < static_cast<int>(pm->items.size()))
        id = pm->items[static_cast<size_t>(pm->open)].id;
      // Reset only after the id has been read through it, since WM_MENUEND needs that id.
      pm->open = -1;
    }
    if (MenuState *sm = ms(sub)) sm->hilite = -1;
    VwShowWindow(sub, FALSE);
    // A closed pull-down goes back under the object window; openSub() makes it a child of the
    // desktop again.
    VwSetParent(sub, HWND_OBJECT, FALSE);
    VwSendMsg(ownerOfMenu(g_session->root), WM_MENUEND, MPFROMSHORT(id), MPFROMLONG(sub));
  }
}

// Leaves menu mode and puts capture, highlight and focus back. Does nothing outside menu mode or
// while already ending, so callers need no test of their own.
void endSession() {
  Session *s = g_session;
  if (!s || s->ending) return;
  s->ending = true;
  // Has to run while g_session is still set, because closeFrom() works on its chain and finds the
  // owner through its root.
  closeFrom(0);
  // Another window may have taken the capture meanwhile; then it is left alone.
  if (VwQueryCapture(HWND_DESKTOP) == s->root) VwSetCapture(HWND_DESKTOP, 0);
  setHilite(s->root, -1, false);
  if (MenuState *m = ms(s->root)) m->open = -1;
  HWND root = s->root, prev = s->prevFocus;
  // Cleared before the focus moves, so the WM_SETFOCUS that the root gets for losing it finds no
  // session to end.
  g_session = nullptr;
  // The focus goes back only if the root still has it; if the user or the application moved it
  // elsewhere, that choice stands.
  if (hasFocus(root) && prev && VwIsWindow(0, prev)) VwSetFocus(HWND_DESKTOP, prev);
  delete s;
}

// Starting again on the same root keeps the running session and its open pull-downs; a session on
// another root is ended first.
void startSession(HWND root) {
  if (g_session && g_session->root == root) return;
  endSession();
  auto *s = new Session;
  s->root = root;
  s->chain.push_back(root);
  // Read before the root takes the focus below, or there would be nothing to return to.
  s->prevFocus = VwQueryFocus(HWND_DESKTOP);
  g_session = s;
  VwSetCapture(HWND_DESKTOP, root);
  if (s->prevFocus != root) VwSetFocus(HWND_DESKTOP, root);
}

// The depth of a menu in the open chain, 0 for the root. A menu that is not open gives SIZE_MAX,
// but without a session the answer is also 0, so callers test g_session as well.
size_t levelOf(HWND hwnd) {
  if (!g_session) return 0;
  auto &c = g_session->chain;
  auto it = std::find(c.begin(), c.end(), hwnd);
  return it == c.end() ? SIZE_MAX : static_cast<size_t>(it - c.begin());
}

// Opens item idx's pull-down below (bars) or beside (pull-downs) it.
void openSub(HWND hwnd, int idx) {
  MenuState *m = ms(hwnd);
  if (!m || !g_session || idx < 0 || idx >= static_cast<int>(m->items.size())) return;
  size_t lvl = levelOf(hwnd);
  if (lvl == SIZE_MAX) return;
  // Siblings close first, even when the new item turns out to have no pull-down, so each level has
  // one open item at most.
  closeFrom(lvl);
  // A copy, because the owner may add or remove items while it handles WM_INITMENU, which would
  // leave a reference dangling.
  Item it = m->items[static_cast<size_t>(idx)];
  if (!(it.style & MIS_SUBMENU) || !it.sub || !enabled(it)) return;
  HWND owner = ownerOfMenu(g_session->root);
  // Done before WM_INITMENU, so the owner has the last word on the system menu's items.
  if (it.id == SC_SYSMENU) syncSysMenu(it.sub, owner);
  VwSendMsg(owner, WM_INITMENU, MPFROMSHORT(it.id), MPFROMLONG(it.sub));
  // The owner may have ended menu mode, destroyed this menu or removed items during WM_INITMENU,
  // so everything is checked again.
  if (!g_session || !(m = ms(hwnd)) || idx >= static_cast<int>(m->items.size())) return;
  MenuState *sm = ms(it.sub);
  if (!sm) return;
  sm->hilite = -1;
  // Measured only now, so that items the owner changed during WM_INITMENU are counted.
  SIZEL sz = preferred(it.sub, *sm, 0);
  auto rects = layout(hwnd, *m);
  const RECTL &r = rects[static_cast<size_t>(idx)];
  LONG scx = VwQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), scy = VwQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  POINTL p;
  if (isBar(*m)) {
    p = toScreen(hwnd, r.xLeft, r.yBottom);
    // The position is the lower left corner: below an item whose bottom is at 700, a pull-down 120
    // high goes to y 580. One that would pass the bottom of the screen opens above the bar
    // instead.
    p.y -= sz.cy;
    if (p.y < 0) p.y = toScreen(hwnd, r.xLeft, r.yTop).y;
  } else {
    p = toScreen(hwnd, r.xRight, r.yTop);
    p.y -= sz.cy;
    // No room on the right, so it opens to the left of its parent item.
    if (p.x + sz.cx > scx) p.x = toScreen(hwnd, r.xLeft, 0).x - sz.cx;
  }
  // The inner max() keeps the upper limit from falling below 0 for a pull-down larger than the
  // screen, which std::clamp() does not allow.
  p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(scx - sz.cx, 0));
  p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(scy - sz.cy, 0));
  // Goes before VwSetWindowPos(), as the position is in screen coordinates and only fits a child
  // of the desktop.
  VwSetParent(it.sub, HWND_DESKTOP, FALSE);
  VwSetWindowPos(it.sub, HWND_TOP, p.x, p.y, sz.cx, sz.cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
  m->open = idx;
  g_session->chain.push_back(it.sub);
  invalidate(hwnd);
}

// The single way to act on an item, for mouse, keyboard and MM_SELECTITEM alike. An item with a
// pull-down opens it; any other ends menu mode and sends its command to the owner. Disabled items,
// separators and static items are ignored.
void choose(HWND hwnd, int idx, bool mouse) {
  MenuState *m = ms(hwnd);
  if (!m || idx < 0 || idx >= static_cast<int>(m->items.size())) return;
  // Copied, as the messages sent below may change the item list before the item's fields are used
  // for the last time.
  const Item it = m->items[static_cast<size_t>(idx)];
  if (!enabled(it)) return;
  if (it.style & MIS_SUBMENU) {
    // MM_SELECTITEM can arrive outside menu mode, and openSub() works only within it.
    if (!g_session) startSession(hwnd);
    setHilite(hwnd, idx, true);
    openSub(hwnd, idx);
    // Keyboard: the first item of the new pull-down is highlighted.
    if (!mouse && g_session && g_session->chain.back() == it.sub)
      if (MenuState *sm = ms(it.sub))
        for (size_t i = 0; i < sm->items.size(); ++i)
          if (selectable(sm->items[i])) {
            setHilite(it.sub, static_cast<int>(i), true);
            break;
          }
    return;
  }
  // Root and owner have to be found before endSession() deletes the session.
  HWND root = g_session ? g_session->root : hwnd;
  HWND owner = ownerOfMenu(root);
  // Items with MIA_NODISMISS leave the menu open, so that several can be chosen in a row.
  if (!(it.attr & MIA_NODISMISS)) endSession();
  VwSendMsg(owner, WM_MENUSELECT, MPFROM2SHORT(it.id, TRUE), MPFROMLONG(hwnd));
  // MIS_SYSCOMMAND wins over MIS_HELP if an item has both.
  ULONG msg = (it.style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : (it.style & MIS_HELP) ? WM_HELP : WM_COMMAND;
  // Posted rather than sent, so the command runs after this handler has returned and not in the
  // middle of menu code.
  VwPostMsg(owner, msg, MPFROMSHORT(it.id), MPFROM2SHORT(CMDSRC_MENU, mouse ? TRUE : FALSE));
}

// The open menu (deepest first) and item under a screen point.
bool hitChain(POINTL screen, HWND &menu, int &idx) {
  if (!g_session) return false;
  // Searched from the deepest pull-down back to the root, because a pull-down can lie over the
  // menu that opened it.
  auto &c = g_session->chain;
  for (auto it = c.rbegin(); it != c.rend(); ++it) {
    POINTL p = screen;
    VwMapWindowPoints(HWND_DESKTOP, *it, &p, 1);
    RECTL r{};
    VwQueryWindowRect(*it, &r);
    if (p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop) {
      menu = *it;
      MenuState *m = ms(*it);
      // A point on the border or the free part of a menu still counts as a hit, with index -1.
      // Callers can so tell "in a menu, on no item" from "outside all menus".
      idx = m ? itemAt(*it, *m, p.x, p.y) : -1;
      return true;
    }
  }
  return false;
}

// The next selectable item in direction dir, wrapping round. From -1 in a menu of 5, forward
// starts at (-1 + 1 + 5) % 5 = 0 and backward at (0 - 1 + 5) % 5 = 4. A sole selectable item is
// found again after a full round; -1 means there is none.
int step(const MenuState &m, int from, int dir) {
  int n = static_cast<int>(m.items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = ((i < 0 ? (dir > 0 ? -1 : 0) : i) + dir + n) % n;
    if (selectable(m.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// Keys reach the root, which has the focus, but mostly act on the deepest open menu. The virtual
// key is tried first, then the character as a mnemonic.
void sessionKey(HWND root, USHORT fs, USHORT ch, USHORT vk) {
  if (!g_session) return;
  HWND deep = g_session->chain.back();
  MenuState *dm = ms(deep);
  MenuState *rm = ms(root);
  if (!dm || !rm) return;
  bool inPull = g_session->chain.size() > 1;
  if (fs & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_ESC:
        // A hidden bar (the system menu of an icon) leaves menu mode with its last pull-down.
        if (inPull && (g_session->chain.size() > 2 || VwIsWindowVisible(g_session->root)))
          closeFrom(g_session->chain.size() - 2);
        else
          endSession();
        return;
      case VK_F10:
      case VK_ALT: endSession(); return;
      case VK_LEFT:
      case VK_RIGHT: {
        int dir = vk == VK_RIGHT ? 1 : -1;
        // In a pull-down of a pull-down, Left goes back one level only; from the first pull-down
        // it falls through and moves along the bar.
        if (inPull && g_session->chain.size() > 2 && dir < 0) {
          closeFrom(g_session->chain.size() - 2);
          return;
        }
        // Right on an item with a pull-down opens that one instead of moving to the next bar item.
        if (inPull && dir > 0 && dm->hilite >= 0 && (dm->items[static_cast<size_t>(dm->hilite)].style & MIS_SUBMENU) &&
            g_session->chain.size() > 1 && deep != root) {
          choose(deep, dm->hilite, false);
          return;
        }
        if (isBar(*rm)) {
          // Remembered before closeFrom(), so that moving along the bar with a pull-down open
          // opens the next one too.
          bool wasOpen = inPull;
          int n = step(*rm, rm->hilite, dir);
          closeFrom(0);
          setHilite(root, n, true);
          if (wasOpen && n >= 0 && (rm->items[static_cast<size_t>(n)].style & MIS_SUBMENU)) choose(root, n, false);
        }
        return;
      }
      case VK_UP:
      case VK_DOWN: {
        int dir = vk == VK_DOWN ? 1 : -1;
        // With just the root open, up and down open the highlighted item's pull-down; only a menu
        // that is not a bar moves its highlight with them.
        if (!inPull) {
          if (rm->hilite >= 0 && (rm->items[static_cast<size_t>(rm->hilite)].style & MIS_SUBMENU))
            choose(root, rm->hilite, false);
          else if (!isBar(*rm))
            setHilite(root, step(*rm, rm->hilite, dir), true);
          return;
        }
        setHilite(deep, step(*dm, dm->hilite, dir), true);
        return;
      }
      case VK_ENTER:
      case VK_NEWLINE:
        if (dm->hilite >= 0) choose(deep, dm->hilite, false);
        return;
      default: break;
    }
  }
  if ((fs & KC_CHAR) && ch > ' ') {
    char up = static_cast<char>(std::toupper(ch & 0xFF));
    // Only the deepest open menu is searched, and of several enabled items with the same mnemonic
    // the first is chosen.
    for (size_t i = 0; i < dm->items.size(); ++i)
      if (enabled(dm->items[i]) && mnemonicOf(dm->items[i].text) == up) {
        setHilite(deep, static_cast<int>(i), true);
        choose(deep, static_cast<int>(i), false);
        return;
      }
  }
}

// ---- Items ----

bool findItem(HWND hwnd, USHORT id, bool deep, HWND &owner, int &idx) {
  // A menu's own items are checked before any pull-down is searched, so with duplicate ids the
  // outer one is found. owner and idx are set only on success.
  MenuState *m = ms(hwnd);
  if (!m) return false;
  int i = indexOf(*m, id);
  if (i >= 0) {
    owner = hwnd;
    idx = i;
    return true;
  }
  if (!deep) return false;
  for (const auto &it : m->items)
    if (it.sub && findItem(it.sub, id, true, owner, idx)) return true;
  return false;
}

// Bars and title buttons take part in the frame's layout, so the frame has to arrange itself
// again; a pull-down is measured anew each time it opens and needs only a repaint.
void changed(HWND hwnd, MenuState &m) {
  invalidate(hwnd);
  if (isTitleButton(m) || (m.style & MS_ACTIONBAR)) {
    HWND p = VwQueryWindow(hwnd, QW_PARENT);
    if (isFrameWindow(p)) VwSendMsg(p, WM_UPDATEFRAME, nullptr, nullptr);
  }
}

void destroyItem(Item &it, bool destroySub) {
  // The window may already be gone, for example destroyed by the application, hence the test.
  if (it.sub && destroySub && VwIsWindow(0, it.sub)) VwDestroyWindow(it.sub);
  it.sub = 0;
}

// Copies the caller's structure and text, so neither has to outlive the call. Returns the position
// the item got.
LONG insertItem(HWND hwnd, MenuState &m, const MENUITEM &mi, const char *textp) {
  Item it;
  it.style = mi.afStyle;
  it.attr = mi.afAttribute;
  it.id = mi.id;
  it.sub = mi.hwndSubMenu;
  it.hItem = mi.hItem;
  // At most 1024 characters are taken from the caller's text; a null pointer leaves it empty.
  if (textp) it.text.assign(textp, strnlen(textp, 1024));
  if (it.sub) {
    // The handle alone is enough: the style bit that painting, keys and openSub() test is added
    // here.
    it.style |= MIS_SUBMENU;
    HWND owner = VwQueryWindow(hwnd, QW_OWNER);
    VwSetOwner(it.sub, owner ? owner : hwnd);
  }
  // A negative position or one past the end appends.
  size_t pos = (mi.iPosition < 0 || static_cast<size_t>(mi.iPosition) > m.items.size())
                   ? m.items.size()
                   : static_cast<size_t>(mi.iPosition);
  m.items.insert(m.items.begin() + static_cast<long>(pos), it);
  // The highlight stays on the same item when a new one goes in at or before it.
  if (m.hilite >= static_cast<int>(pos)) ++m.hilite;
  changed(hwnd, m);
  return static_cast<LONG>(pos);
}

// ---- Templates ----

// Parses one template (pb, cb) into the menu window; false for bad data.
bool parseInto(HWND menu, HWND owner, const uint8_t *pb, size_t cb, int depth) {
  // The 10 bytes cover the header fields read below, and the depth limit bounds the recursion for
  // templates nested in each other.
  if (depth > 16 || cb < 10) return false;
  size_t len = le16(pb);
  uint16_t version = le16(pb + 2);
  // The template states its own length. It may be shorter than the data given but not longer, and
  // all later checks use it as the limit.
  if (version > 1 || len < 10 || len > cb) return false;
  // The items start after the header, 10 bytes long in version 0 and 12 in version 1.
  size_t pos = version == 0 ? 10 : 12;
  while (pos < len) {
    // Style, attribute and id take 2 bytes each and must fit as a whole.
    if (pos + 6 > len) return false;
    MENUITEM mi{};
    mi.iPosition = MIT_END;
    mi.afStyle = le16(pb + pos);
    mi.afAttribute = le16(pb + pos + 2);
    mi.id = le16(pb + pos + 4);
    pos += 6;
    std::string text;
    if (!(mi.afStyle & MIS_SEPARATOR)) {
      size_t e = pos;
      while (e < len && pb[e]) ++e;
      // A text without its closing zero before the end of the template is bad data.
      if (e >= len) return false;
      // The text is cut at 255 characters, but pos moves past all of it, or the next item would be
      // read from its middle. "~File" with its zero advances by 6.
      text.assign(reinterpret_cast<const char *>(pb + pos), std::min<size_t>(e - pos, 255));
      pos = e + 1;
    }
    if (mi.afStyle & MIS_SUBMENU) {
      if (pos + 10 > len) return false;
      size_t sublen = le16(pb + pos);
      // A nested template has to lie completely inside this one, and its minimum of 10 bytes also
      // makes sure that pos moves on.
      if (sublen < 10 || pos + sublen > len) return false;
      HWND sub =
          VwCreateWindow(HWND_OBJECT, WC_MENU, nullptr, 0, 0, 0, 0, 0, owner, HWND_BOTTOM, mi.id, nullptr, nullptr);
      if (!sub) return false;
      // Filled before it is attached. Until then no item refers to the new window, so it has to be
      // destroyed here on failure.
      if (!parseInto(sub, owner, pb + pos, sublen, depth + 1)) {
        VwDestroyWindow(sub);
        return false;
      }
      mi.hwndSubMenu = sub;
      pos += sublen;
    }
    // From here on the item holds the pull-down, which is then destroyed together with the menu.
    // insertItem() copies the text, so the local string may go.
    if (LONGFROMMR(VwSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text.c_str()))) < 0) return false;
  }
  return true;
}

// Made under the object window and without WS_VISIBLE, so it stays hidden until openSub() moves it
// to the desktop.
HWND makePullDown(HWND owner, USHORT id) {
  return VwCreateWindow(HWND_OBJECT, WC_MENU, nullptr, 0, 0, 0, 0, 0, owner, HWND_BOTTOM, id, nullptr, nullptr);
}

void addItem(HWND menu, USHORT style, USHORT id, const char *text, HWND sub = 0) {
  MENUITEM mi{};
  mi.iPosition = MIT_END;
  mi.afStyle = style;
  mi.id = id;
  mi.hwndSubMenu = sub;
  VwSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text));
}

}  // namespace

// Builds the whole tree of menus or nothing. When a template turns out to be bad, destroying the
// top menu also destroys the pull-downs already attached to it, and 0 is returned.
HWND menuFromTemplate(HWND hwndParent, HWND hwndOwner, const uint8_t *pb, size_t cb, ULONG style, ULONG id) {
  HWND menu = VwCreateWindow(hwndParent ? hwndParent : HWND_OBJECT, WC_MENU, nullptr, style, 0, 0, 0, 0, hwndOwner,
                             HWND_TOP, id, nullptr, nullptr);
  if (!menu) return 0;
  // Without an owner, the new menu itself owns its pull-downs.
  if (!parseInto(menu, hwndOwner ? hwndOwner : menu, pb, cb, 0)) {
    VwDestroyWindow(menu);
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  return menu;
}

// A title-button menu with a single item that opens the pull-down. The id SC_SYSMENU matters:
// openSub() uses it to bring the items up to date, and the mouse handlers to treat a double click
// as Close.
HWND makeSysMenu(HWND frame) {
  HWND sys = VwCreateWindow(frame, WC_MENU, nullptr, WS_VISIBLE | MS_TITLEBUTTON, 0, 0, 0, 0, frame, HWND_TOP,
                            FID_SYSMENU, nullptr, nullptr);
  if (!sys) return 0;
  HWND pull = makePullDown(frame, SC_SYSMENU);
  // Positions 0..4 are Restore, Move, Size, Minimize, Maximize.
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_RESTORE, "~Restore");
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_MOVE, "~Move");
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_SIZE, "~Size");
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_MINIMIZE, "Mi~nimize");
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_MAXIMIZE, "Ma~ximize");
  addItem(pull, MIS_SEPARATOR, 0, "");
  addItem(pull, MIS_TEXT | MIS_SYSCOMMAND, SC_CLOSE, "~Close\tAlt+F4");
  // Attached last with an empty text, which makes paintMenu() draw the symbol. From here on the
  // pull-down is destroyed with the system menu.
  addItem(sys, MIS_SUBMENU | MIS_SYSCOMMAND, SC_SYSMENU, "", pull);
  return sys;
}

// The buttons have no pull-downs and empty texts, so they are drawn as symbols, and clicking one
// posts WM_SYSCOMMAND to the frame. With neither flag set the menu is still made, but stays empty.
HWND makeMinMax(HWND frame, ULONG fcf) {
  HWND mm = VwCreateWindow(frame, WC_MENU, nullptr, WS_VISIBLE | MS_TITLEBUTTON, 0, 0, 0, 0, frame, HWND_TOP,
                           FID_MINMAX, nullptr, nullptr);
  if (!mm) return 0;
  if (fcf & FCF_MINBUTTON) addItem(mm, MIS_TEXT | MIS_SYSCOMMAND, SC_MINIMIZE, "");
  if (fcf & FCF_MAXBUTTON) addItem(mm, MIS_TEXT | MIS_SYSCOMMAND, SC_MAXIMIZE, "");
  return mm;
}

SIZEL menuPreferredSize(HWND hwndMenu, LONG width) {
  MenuState *m = ms(hwndMenu);
  if (!m) return SIZEL{0, 0};
  return preferred(hwndMenu, *m, width);
}

// Validity is asked first because MM_QUERYITEMATTR answers 0 both for an unknown id and for an
// item with no attributes. attr is left alone when false is returned.
bool menuItemAttr(HWND hwndMenu, USHORT id, USHORT &attr) {
  if (!VwSendMsg(hwndMenu, MM_ISITEMVALID, MPFROM2SHORT(id, TRUE), nullptr)) return false;
  attr = static_cast<USHORT>(
      LONGFROMMR(VwSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(0xFFFF))));
  return true;
}

bool menuMnemonic(HWND hwndMenu, char ch) {
  MenuState *m = ms(hwndMenu);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (enabled(m->items[i]) && mnemonicOf(m->items[i].text) == ch) {
      // Menu mode has to start before the highlight is set, as setHilite() tells the owner only
      // during a session. For a plain command, choose() ends it again at once.
      startSession(hwndMenu);
      setHilite(hwndMenu, static_cast<int>(i), true);
      choose(hwndMenu, static_cast<int>(i), false);
      return true;
    }
  return false;
}

void endMenuMode() { endSession(); }

void endMenuModeWithin(HWND frame) {
  if (!g_session) return;
  // Follows the parents up from the root menu, so menu mode ends if it began in this frame or in
  // any window inside it.
  for (HWND h = g_session->root; h; h = VwQueryWindow(h, QW_PARENT))
    if (h == frame) {
      endSession();
      return;
    }
}
bool menuModeActive() { return g_session != nullptr; }

namespace {

// ---- The window procedure: a handler a message ----

// An item found by id (in the menu, or in its pull-downs too when deep): the menu that holds
// it and its index there.
struct Found {
  HWND owner = 0;
  int idx = -1;
  MenuState *menu() const { return ms(owner); }
  // Valid only after a successful search, and only until the item list changes: the reference
  // points into the vector.
  Item &item() const { return ms(owner)->items[static_cast<size_t>(idx)]; }
};

// The item named by mp1 (its id, and in the high word whether to search the pull-downs).
bool foundBy(HWND hwnd, const MenuState *m, MPARAM mp1, Found &f) {
  // The search flag is the high word of mp1, so MPFROM2SHORT(id, TRUE) includes the pull-downs and
  // a plain id does not.
  return m && findItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, f.owner, f.idx);
}

MRESULT createMenu(HWND hwnd, MPARAM mp2) {
  MenuState *m = newState<MenuState>(hwnd);
  auto *cs = static_cast<PCREATESTRUCT>(PVOIDFROMMP(mp2));
  // Only the low 16 bits, where the MS_* styles are, are kept; the general window styles lie above
  // them.
  m->style = cs ? (cs->flStyle & 0xFFFF) : 0;
  return nullptr;
}

MRESULT destroyMenu(HWND hwnd, MenuState *m) {
  // Menu mode must end before the state goes, whichever level of the open chain this window is.
  if (g_session && levelOf(hwnd) != SIZE_MAX) endSession();
  if (m) {
    for (auto &it : m->items) destroyItem(it, true);
    dropState(hwnd, m);
  }
  return nullptr;
}

// MM_DELETEITEM destroys the item's pull-down with it; MM_REMOVEITEM only hides it.
MRESULT removeItem(HWND hwnd, MenuState *m, ULONG msg, MPARAM mp1) {
  Found f;
  // An unknown id changes nothing and returns the current count.
  if (!foundBy(hwnd, m, mp1, f)) return MRFROMLONG(m ? static_cast<LONG>(m->items.size()) : 0);
  MenuState *om = f.menu();
  const int idx = f.idx;
  // The pull-down is closed while its item still exists, because closeFrom() reads the item's id
  // for WM_MENUEND.
  if (g_session && om->open == idx) closeFrom(levelOf(f.owner));
  destroyItem(f.item(), msg == MM_DELETEITEM);
  if (msg == MM_REMOVEITEM && f.item().sub) VwShowWindow(f.item().sub, FALSE);
  om->items.erase(om->items.begin() + idx);
  if (om->hilite == idx)
    om->hilite = -1;
  else if (om->hilite > idx)
    --om->hilite;
  // Moves down with the items: with item 3 open, removing item 1 makes it 2. The case of the open
  // item itself was dealt with above.
  if (om->open > idx) --om->open;
  changed(f.owner, *om);
  return MRFROMLONG(static_cast<LONG>(om->items.size()));
}

MRESULT queryItem(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  auto *out = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
  Found f;
  if (!out || !foundBy(hwnd, m, mp1, f)) return nullptr;
  const Item &it = f.item();
  out->iPosition = static_cast<SHORT>(f.idx);
  out->afStyle = it.style;
  out->afAttribute = it.attr;
  out->id = it.id;
  out->hwndSubMenu = it.sub;
  out->hItem = it.hItem;
  return MRFROMLONG(1);
}

// The item is looked up by the id in the structure; mp1 only says whether to search the
// pull-downs. Text, id and position stay as they are.
MRESULT setItem(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  auto *in = static_cast<PMENUITEM>(PVOIDFROMMP(mp2));
  Found f;
  if (!m || !in || !findItem(hwnd, in->id, SHORT2FROMMP(mp1) != 0, f.owner, f.idx)) return nullptr;
  Item &it = f.item();
  it.style = in->afStyle;
  it.attr = in->afAttribute;
  // MIS_SUBMENU is added only for a different pull-down. A caller that keeps the same one has to
  // include the bit in afStyle, since the style was replaced above.
  if (in->hwndSubMenu != it.sub) {
    it.sub = in->hwndSubMenu;
    if (it.sub) {
      it.style |= MIS_SUBMENU;
      HWND o = VwQueryWindow(f.owner, QW_OWNER);
      VwSetOwner(it.sub, o ? o : f.owner);
    }
  }
  it.hItem = in->hItem;
  changed(f.owner, *f.menu());
  return MRFROMLONG(1);
}

MRESULT setItemText(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  Found f;
  // Unlike the attribute messages, the text messages search the pull-downs every time, because
  // here the high word of mp1 is not a search flag.
  if (!m || !findItem(hwnd, SHORT1FROMMP(mp1), true, f.owner, f.idx)) return nullptr;
  const char *t = static_cast<const char *>(PVOIDFROMMP(mp2));
  f.item().text = t ? std::string(t, strnlen(t, 1024)) : std::string();
  changed(f.owner, *f.menu());
  return MRFROMLONG(1);
}

// MM_QUERYITEMTEXT and MM_QUERYITEMTEXTLENGTH.
MRESULT queryItemText(HWND hwnd, MenuState *m, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Found f;
  if (!m || !findItem(hwnd, SHORT1FROMMP(mp1), true, f.owner, f.idx)) return nullptr;
  const std::string &t = f.item().text;
  if (msg == MM_QUERYITEMTEXTLENGTH) return MRFROMLONG(static_cast<LONG>(t.size()));
  return copyTextOut(t, mp1, mp2);
}

MRESULT setItemAttr(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  Found f;
  if (!foundBy(hwnd, m, mp1, f)) return nullptr;
  USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
  Item &it = f.item();
  USHORT before = it.attr;
  // Only the bits in the mask change: attribute 5 with mask 4 and data 0 becomes 1.
  it.attr = static_cast<USHORT>((it.attr & ~mask) | (data & mask));
  // Attributes have no part in layout(), so a repaint is enough and the frame need not be told.
  if (before != it.attr) invalidate(f.owner);
  // A pull-down whose own item got disabled closes.
  if ((it.attr & MIA_DISABLED) && g_session && f.menu()->open == f.idx) closeFrom(levelOf(f.owner));
  return MRFROMLONG(1);
}

// Returns just the bits asked for. The 0 for an unknown id looks the same as "none set";
// MM_ISITEMVALID tells them apart.
MRESULT queryItemAttr(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  Found f;
  if (!foundBy(hwnd, m, mp1, f)) return nullptr;
  return MRFROMLONG(f.item().attr & SHORT1FROMMP(mp2));
}

MRESULT itemIdAt(MenuState *m, MPARAM mp1) {
  LONG pos = LONGFROMMP(mp1);
  if (!m || pos < 0 || pos >= static_cast<LONG>(m->items.size())) return MRFROMLONG(MIT_ERROR);
  return MRFROMLONG(m->items[static_cast<size_t>(pos)].id);
}

MRESULT itemRect(HWND hwnd, MenuState *m, MPARAM mp1, MPARAM mp2) {
  auto *out = static_cast<PRECTL>(PVOIDFROMMP(mp2));
  // Only the menu's own items have a rectangle here, as the result is in this window's
  // coordinates.
  int idx = m ? indexOf(*m, SHORT1FROMMP(mp1)) : -1;
  if (!out || idx < 0) return nullptr;
  *out = layout(hwnd, *m)[static_cast<size_t>(idx)];
  return MRFROMLONG(1);
}

MRESULT startMenuMode(HWND hwnd, MenuState *m, MPARAM mp1) {
  if (!m) return nullptr;
  startSession(hwnd);
  // An existing highlight is kept; otherwise the first selectable item gets it, or none in a menu
  // without one.
  int first = m->hilite >= 0 ? m->hilite : step(*m, -1, 1);
  setHilite(hwnd, first, true);
  // A nonzero low word in mp1 also opens the item's pull-down, with its first item highlighted as
  // for the keyboard.
  if (SHORT1FROMMP(mp1) && first >= 0 && (m->items[static_cast<size_t>(first)].style & MIS_SUBMENU))
    choose(hwnd, first, false);
  return MRFROMLONG(1);
}

MRESULT selectItem(HWND hwnd, MenuState *m, MPARAM mp1) {
  Found f;
  if (!foundBy(hwnd, m, mp1, f)) return nullptr;
  choose(f.owner, f.idx, false);
  return MRFROMLONG(1);
}

// A press (or double click) of button 1 in menu mode.
MRESULT pressInSession(HWND hwnd, ULONG msg, MPARAM mp1) {
  // The root has the capture, so the coordinates are relative to it even over a pull-down or
  // another window; in screen coordinates they can be tested against every open menu.
  POINTL scr = toScreen(hwnd, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  HWND menu = 0;
  int idx = -1;
  // A press outside all open menus ends menu mode and is used up by that.
  if (!hitChain(scr, menu, idx)) {
    endSession();
    return MRFROMLONG(1);
  }
  g_session->pressed = true;
  MenuState *hm = ms(menu);
  HWND owner = ownerOfMenu(g_session->root);
  const bool dbl = msg == WM_BUTTON1DBLCLK, onRoot = menu == g_session->root;
  // Goes before the test for closing below, which the same double click would also meet.
  if (dbl && onRoot && VwQueryWindowUShort(menu, QWS_ID) == FID_SYSMENU && (styleOf(owner) & WS_MINIMIZED)) {
    endSession();  // the system menu of an icon lies over it: a double click on the icon restores
    VwPostMsg(owner, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
    return MRFROMLONG(1);
  }
  if (dbl && onRoot && hm && idx >= 0 && hm->items[static_cast<size_t>(idx)].id == SC_SYSMENU) {
    endSession();  // a double click on the system menu closes the window
    VwPostMsg(owner, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    return MRFROMLONG(1);
  }
  if (onRoot && hm && idx == hm->open && idx >= 0) {
    endSession();  // a second click on the open item closes it
    return MRFROMLONG(1);
  }
  if (idx >= 0) {
    setHilite(menu, idx, true);
    // Only pull-downs react to the press. Commands wait for release(), so the user can still slide
    // off the item.
    if (hm && (hm->items[static_cast<size_t>(idx)].style & MIS_SUBMENU)) choose(menu, idx, true);
  }
  return MRFROMLONG(1);
}

// A press (or double click) of button 1 outside menu mode: it starts menu mode, after the
// activation any click gets.
MRESULT pressToStart(HWND hwnd, MenuState &m, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND top = VwQueryWindow(hwnd, QW_PARENT);
  // Menus directly under the object window have no window to activate, so the default handling is
  // left out for them.
  if (top && top != VwQueryObjectWindow(HWND_DESKTOP)) VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
  int idx = itemAt(hwnd, m, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  // A press on a disabled item, a separator or a static item is used up without starting menu
  // mode.
  if (idx < 0 || !enabled(m.items[static_cast<size_t>(idx)])) return MRFROMLONG(1);
  if (msg == WM_BUTTON1DBLCLK && m.items[static_cast<size_t>(idx)].id == SC_SYSMENU) {
    VwPostMsg(ownerOfMenu(hwnd), WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    return MRFROMLONG(1);
  }
  startSession(hwnd);
  // Taking the focus sends messages, and their receivers can end menu mode again at once.
  if (!g_session) return MRFROMLONG(1);
  g_session->pressed = true;
  g_session->pressItem = idx;
  setHilite(hwnd, idx, true);
  if (m.items[static_cast<size_t>(idx)].style & MIS_SUBMENU) choose(hwnd, idx, true);
  return MRFROMLONG(1);
}

// Only the root of a session handles movement; it has the capture and so sees the mouse over the
// pull-downs too.
MRESULT mouseMove(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!g_session || g_session->root != hwnd) return VwDefWindowProc(hwnd, msg, mp1, mp2);
  POINTL scr = toScreen(hwnd, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  HWND menu = 0;
  int idx = -1;
  // Outside all menus the last highlight stays as it is.
  if (!hitChain(scr, menu, idx)) return MRFROMLONG(1);
  MenuState *hm = ms(menu);
  if (!hm) return MRFROMLONG(1);
  if (menu == hwnd && isBar(*hm) && hm->open >= 0 && idx >= 0 && idx != hm->open) {
    // Sliding along the bar with a pull-down open opens the next one.
    setHilite(menu, idx, true);
    if (hm->items[static_cast<size_t>(idx)].style & MIS_SUBMENU)
      choose(menu, idx, true);
    else
      closeFrom(0);
    return MRFROMLONG(1);
  }
  // A bar follows the mouse only while the button is down, whereas an open pull-down follows it at
  // any time. Index -1 clears the highlight between items.
  if (menu != hwnd || !isBar(*hm) || g_session->pressed) setHilite(menu, idx, true);
  return MRFROMLONG(1);
}

MRESULT release(HWND hwnd, MPARAM mp1) {
  if (!g_session || g_session->root != hwnd) return MRFROMLONG(1);
  bool wasPressed = g_session->pressed;
  g_session->pressed = false;
  POINTL scr = toScreen(hwnd, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  HWND menu = 0;
  int idx = -1;
  if (!hitChain(scr, menu, idx)) {
    // Letting go outside ends menu mode if nothing is open; an open pull-down stays, to be used
    // with further clicks.
    if (g_session->chain.size() == 1) endSession();
    return MRFROMLONG(1);
  }
  MenuState *hm = ms(menu);
  // A release whose press was not seen in this session chooses nothing, for instance when menu
  // mode was started from the keyboard.
  if (!wasPressed || !hm || idx < 0) return MRFROMLONG(1);
  const Item &it = hm->items[static_cast<size_t>(idx)];
  if (it.style & MIS_SUBMENU) {
    // Letting go on an item with a pull-down leaves it open. On the bar the press has already
    // opened it, so only deeper levels may have to do it here.
    if (menu != g_session->root && hm->open != idx) choose(menu, idx, true);
    return MRFROMLONG(1);
  }
  choose(menu, idx, true);
  // choose() ends the session itself for a command. What is left is a release on something it
  // refused, such as a disabled title button, with nothing open.
  if (g_session && g_session->chain.size() == 1 && ms(g_session->root) && ms(g_session->root)->open < 0 &&
      !(it.attr & MIA_NODISMISS))
    endSession();
  return MRFROMLONG(1);
}

// In menu mode the root uses up every key, releases included, so nothing typed reaches the default
// handling.
MRESULT key(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!g_session || g_session->root != hwnd) return VwDefWindowProc(hwnd, msg, mp1, mp2);
  if (keyDown(mp1)) sessionKey(hwnd, CHARMSG_FS(mp1), CHARMSG_CHR(mp2), CHARMSG_VKEY(mp2));
  return MRFROMLONG(1);
}

}  // namespace

// Serves bars, pull-downs and title-button menus alike. Messages about items work on the window's
// own state; mouse, key and focus messages depend on g_session, the menu mode of this thread.
MRESULT EXPENTRY menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MenuState *m = stateOf<MenuState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createMenu(hwnd, mp2);
    case WM_DESTROY: return destroyMenu(hwnd, m);
    case WM_PAINT:
      if (m) paintMenu(hwnd, *m);
      return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_MENU);
    case MM_INSERTITEM: {
      auto *mi = static_cast<PMENUITEM>(PVOIDFROMMP(mp1));
      if (!m || !mi) return MRFROMLONG(MIT_ERROR);
      return MRFROMLONG(insertItem(hwnd, *m, *mi, static_cast<const char *>(PVOIDFROMMP(mp2))));
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: return removeItem(hwnd, m, msg, mp1);
    case MM_QUERYITEM: return queryItem(hwnd, m, mp1, mp2);
    case MM_SETITEM: return setItem(hwnd, m, mp1, mp2);
    case MM_QUERYITEMCOUNT: return MRFROMLONG(m ? static_cast<LONG>(m->items.size()) : 0);
    case MM_SETITEMTEXT: return setItemText(hwnd, m, mp1, mp2);
    case MM_QUERYITEMTEXT:
    case MM_QUERYITEMTEXTLENGTH: return queryItemText(hwnd, m, msg, mp1, mp2);
    case MM_SETITEMATTR: return setItemAttr(hwnd, m, mp1, mp2);
    case MM_QUERYITEMATTR: return queryItemAttr(hwnd, m, mp1, mp2);
    case MM_ITEMIDFROMPOSITION: return itemIdAt(m, mp1);
    case MM_ITEMPOSITIONFROMID: return MRFROMLONG(m ? indexOf(*m, SHORT1FROMMP(mp1)) : MIT_NONE);
    case MM_ISITEMVALID: {
      Found f;
      return MRFROMLONG(foundBy(hwnd, m, mp1, f) ? 1 : 0);
    }
    case MM_QUERYITEMRECT: return itemRect(hwnd, m, mp1, mp2);
    case MM_STARTMENUMODE: return startMenuMode(hwnd, m, mp1);
    case MM_ENDMENUMODE: endSession(); return MRFROMLONG(1);
    case MM_SELECTITEM: return selectItem(hwnd, m, mp1);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!m) return nullptr;
      // Any session on this thread counts, so a press while one is running is first judged against
      // its open menus.
      return g_session ? pressInSession(hwnd, msg, mp1) : pressToStart(hwnd, *m, msg, mp1, mp2);
    case WM_MOUSEMOVE: return mouseMove(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP: return release(hwnd, mp1);
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON1CLICK: return MRFROMLONG(1);
    case WM_CHAR: return key(hwnd, msg, mp1, mp2);
    case WM_SETFOCUS:
      // Losing the focus, as when another window is activated, ends menu mode. The ending flag
      // keeps focus changes made by endSession() out of this.
      if (!mp2 && g_session && g_session->root == hwnd && !g_session->ending) endSession();
      return nullptr;
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl

using namespace tvx;
using namespace tvx::ctl;

extern "C" {

HWND APIENTRY VwCreateMenu(HWND hwndParent, PVOID pMenuTemplate) {
  if (!pMenuTemplate) {
    setError(VWERR_NULL_POINTER);
    return 0;
  }
  auto *pb = static_cast<const uint8_t *>(pMenuTemplate);
  size_t cb = le16(pb);
  HWND parent = hwndParent ? hwndParent : HWND_OBJECT;
  // The object window is no use as an owner for menu messages, so such a menu starts without one.
  HWND owner = (parent == HWND_OBJECT || parent == VwQueryObjectWindow(HWND_DESKTOP)) ? 0 : parent;
  return menuFromTemplate(parent, owner, pb, cb, 0, 0);
}

HWND APIENTRY VwLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu) {
  const uint8_t *pb = nullptr;
  ULONG cb = 0;
  if (!resourceBytes(hmod, RT_MENU, idMenu, pb, cb)) {
    setError(VWERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  bool frame = hwndFrame && isFrameWindow(hwndFrame);
  // For anything but a frame the menu is loaded hidden, with the given window as its owner, ready
  // to be used as a pull-down.
  if (!frame) return menuFromTemplate(HWND_OBJECT, hwndFrame, pb, cb, 0, idMenu);
  bool hadMenu = false;
  if (HWND old = VwWindowFromID(hwndFrame, FID_MENU)) {
    hadMenu = true;
    // The old bar goes before the new one is made, as both use the id FID_MENU.
    VwDestroyWindow(old);
  }
  HWND menu = menuFromTemplate(hwndFrame, hwndFrame, pb, cb, WS_VISIBLE | MS_ACTIONBAR, FID_MENU);
  if (!menu) return 0;
  // A frame without a client (a dialog) grows upwards to make room for a new menu bar.
  if (!hadMenu && !VwWindowFromID(hwndFrame, FID_CLIENT)) {
    SWP swp{};
    VwQueryWindowPos(hwndFrame, &swp);
    // The position is the lower left corner, so a greater height with the same y grows the frame
    // upwards: 200 with a bar of 22 becomes 222. Minimized and maximized frames keep their size.
    if (swp.cx > 0 && swp.cy > 0 && !(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE)))
      VwSetWindowPos(hwndFrame, 0, swp.x, swp.y, swp.cx, swp.cy + menuPreferredSize(menu, swp.cx).cy, SWP_SIZE);
  }
  // Sent after any resizing, so the frame places the new bar within its final size.
  VwSendMsg(hwndFrame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), nullptr);
  return menu;
}

// The mask is limited to MIA_CHECKED, so the other attributes are untouched. The item may be in a
// pull-down; FALSE means that the id was not found.
BOOL APIENTRY VwCheckMenuItem(HWND hwndMenu, USHORT id, BOOL fCheck) {
  return VwSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                   MPFROM2SHORT(MIA_CHECKED, fCheck ? MIA_CHECKED : 0))
             ? TRUE
             : FALSE;
}

// The attribute says "disabled", so the flag is turned round: enabling clears the bit.
BOOL APIENTRY VwEnableMenuItem(HWND hwndMenu, USHORT id, BOOL fEnable) {
  return VwSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                   MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED))
             ? TRUE
             : FALSE;
}

// Also FALSE when there is no such item.
BOOL APIENTRY VwIsMenuItemChecked(HWND hwndMenu, USHORT id) {
  return LONGFROMMR(VwSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_CHECKED))) ? TRUE
                                                                                                             : FALSE;
}

BOOL APIENTRY VwIsMenuItemEnabled(HWND hwndMenu, USHORT id) {
  // Without this test an unknown id would count as enabled, because its attribute query returns 0.
  if (!VwSendMsg(hwndMenu, MM_ISITEMVALID, MPFROM2SHORT(id, TRUE), nullptr)) return FALSE;
  return LONGFROMMR(VwSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED))) ? FALSE
                                                                                                              : TRUE;
}

BOOL APIENTRY VwSetMenuItemText(HWND hwndMenu, USHORT id, PCSZ pszText) {
  return VwSendMsg(hwndMenu, MM_SETITEMTEXT, MPFROMSHORT(id), MPFROMP(pszText)) ? TRUE : FALSE;
}

}  // extern "C"
