// Scroll bars: range, position and thumb size; arrows, page areas and a slider that is
// dragged; held arrows and page areas repeat on a timer; keys when it has the focus. The
// bar reports every action to its owner (WM_VSCROLL / WM_HSCROLL) and leaves moving the
// position to it.
#include <algorithm>

#include "ctl.hpp"

namespace tvx::ctl {

namespace {

enum Part { None, LineUp, LineDown, PageUp, PageDown, Thumb };

struct ScrollState {
  SHORT first = 0, last = 0, pos = 0;
  SHORT visible = 0, total = 0;
  Part pressed = None;
  bool tracking = false;
  LONG grabOffset = 0;  // pointer offset inside the thumb while dragging
  SHORT trackPos = 0;
  RepeatTimer timer;  // while an arrow or a page area is held
};

bool vertical(HWND h) { return (styleOf(h) & SBS_VERT) != 0; }

struct Geometry {
  LONG len = 0;                     // along the bar
  LONG arrow = 0;                   // arrow size
  LONG troughLo = 0, troughHi = 0;  // trough along the bar (low coordinate to high)
  LONG thumb = 0;                   // thumb length
  LONG thumbLo = 0;                 // thumb's low coordinate
  bool arrows = false;              // the arrows work: a range to move in and the bar enabled
  bool track = false;               // and there is room between them for a thumb
};

Geometry geometry(HWND hwnd, const ScrollState &s, SHORT pos) {
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  Geometry g;
  bool v = vertical(hwnd);
  g.len = v ? r.yTop : r.xRight;
  LONG breadth = v ? r.xRight : r.yTop;
  g.arrow = std::min<LONG>(breadth, g.len / 2);
  g.troughLo = g.arrow;
  g.troughHi = g.len - g.arrow;
  LONG trough = g.troughHi - g.troughLo;
  // A bar only as long as its two arrows (beside a number field) still steps with them.
  g.arrows = s.last > s.first && !(styleOf(hwnd) & WS_DISABLED);
  g.track = g.arrows && trough > 4;
  if (!g.track) return g;
  if (s.visible > 0 && s.total > 0 && s.visible < s.total)
    g.thumb = std::max<LONG>(trough * s.visible / s.total, 8);
  else
    g.thumb = std::max<LONG>(std::min<LONG>(breadth, trough), 8);
  g.thumb = std::min(g.thumb, trough);
  LONG span = trough - g.thumb;
  LONG off = span * (std::clamp<SHORT>(pos, s.first, s.last) - s.first) / (s.last - s.first);
  // Vertical bars have their first position at the top.
  g.thumbLo = v ? g.troughHi - g.thumb - off : g.troughLo + off;
  return g;
}

// The position for a thumb whose low edge is at lo.
SHORT posForThumb(HWND hwnd, const ScrollState &s, const Geometry &g, LONG lo) {
  LONG span = g.troughHi - g.troughLo - g.thumb;
  if (span <= 0) return s.first;
  LONG off = vertical(hwnd) ? g.troughHi - g.thumb - lo : lo - g.troughLo;
  off = std::clamp<LONG>(off, 0, span);
  return static_cast<SHORT>(s.first + (off * (s.last - s.first) + span / 2) / span);
}

Part partAt(HWND hwnd, const ScrollState &s, LONG x, LONG y) {
  Geometry g = geometry(hwnd, s, s.pos);
  bool v = vertical(hwnd);
  LONG a = v ? y : x;
  if (!g.arrows) return None;
  // "Up" is the top arrow of a vertical bar and the left arrow of a horizontal one.
  if (a >= g.troughHi) return v ? LineUp : LineDown;
  if (a < g.troughLo) return v ? LineDown : LineUp;
  if (!g.track) return None;
  if (v) {
    if (a >= g.thumbLo + g.thumb) return PageUp;
    if (a < g.thumbLo) return PageDown;
  } else {
    if (a < g.thumbLo) return PageUp;
    if (a >= g.thumbLo + g.thumb) return PageDown;
  }
  return Thumb;
}

void report(HWND hwnd, USHORT cmd, SHORT pos) {
  HWND to = notifyTarget(hwnd);
  if (!to) return;
  VwSendMsg(to, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MPFROMSHORT(idOf(hwnd)), MPFROM2SHORT(pos, cmd));
}

USHORT commandOf(Part p) {
  switch (p) {
    case LineUp: return SB_LINEUP;
    case LineDown: return SB_LINEDOWN;
    case PageUp: return SB_PAGEUP;
    case PageDown: return SB_PAGEDOWN;
    default: return 0;
  }
}

void paintScroll(HWND hwnd, ScrollState &s) {
  HPS ps = VwBeginPaint(hwnd, 0, nullptr);
  if (!ps) return;
  RECTL r{};
  VwQueryWindowRect(hwnd, &r);
  bool v = vertical(hwnd);
  SHORT shownPos = s.tracking ? s.trackPos : s.pos;
  Geometry g = geometry(hwnd, s, shownPos);
  fill(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_SCROLLBAR);
  auto box = [&](LONG lo, LONG hi) -> RECTL {
    return v ? RECTL{r.xLeft, lo, r.xRight, hi} : RECTL{lo, r.yBottom, hi, r.yTop};
  };
  LONG arrowColor = g.arrows ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT;
  // Arrows.
  RECTL up = v ? box(g.troughHi, g.len) : box(0, g.troughLo);
  RECTL down = v ? box(0, g.troughLo) : box(g.troughHi, g.len);
  for (auto [rc, part] : {std::pair{up, LineUp}, std::pair{down, LineDown}}) {
    fill(ps, rc.xLeft, rc.yBottom, rc.xRight, rc.yTop, SYSCLR_BUTTONMIDDLE);
    bevel(ps, rc.xLeft, rc.yBottom, rc.xRight, rc.yTop, !(s.pressed == part));
    int dir = v ? (part == LineUp ? 0 : 1) : (part == LineUp ? 2 : 3);
    arrow(ps, (rc.xLeft + rc.xRight) / 2, (rc.yBottom + rc.yTop) / 2,
          std::min<LONG>(rc.xRight - rc.xLeft, rc.yTop - rc.yBottom) / 2, dir, arrowColor);
  }
  if (g.track) {
    RECTL t = box(g.thumbLo, g.thumbLo + g.thumb);
    fill(ps, t.xLeft, t.yBottom, t.xRight, t.yTop, SYSCLR_BUTTONMIDDLE);
    bevel(ps, t.xLeft, t.yBottom, t.xRight, t.yTop, true);
  }
  frameRect(ps, r.xLeft, r.yBottom, r.xRight, r.yTop, SYSCLR_BUTTONDARK);
  VwEndPaint(ps);
}

MRESULT createScroll(HWND hwnd, MPARAM mp1) {
  auto *s = newState<ScrollState>(hwnd);
  if (auto *d = static_cast<PSBCDATA>(PVOIDFROMMP(mp1)); d && d->cb >= sizeof(SBCDATA)) {
    s->first = d->posFirst;
    s->last = std::max(d->posFirst, d->posLast);
    s->pos = std::clamp(d->posThumb, s->first, s->last);
    s->visible = d->cVisible;
    s->total = d->cTotal;
  }
  return nullptr;
}

// SBM_SETSCROLLBAR, SBM_SETPOS and SBM_SETTHUMBSIZE: the owner moves the bar.
MRESULT setScrollBar(HWND hwnd, ScrollState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return nullptr;
  s->first = static_cast<SHORT>(SHORT1FROMMP(mp2));
  s->last = std::max<SHORT>(s->first, static_cast<SHORT>(SHORT2FROMMP(mp2)));
  s->pos = std::clamp<SHORT>(static_cast<SHORT>(SHORT1FROMMP(mp1)), s->first, s->last);
  invalidate(hwnd);
  return MRFROMLONG(1);
}

MRESULT setScrollPos(HWND hwnd, ScrollState *s, MPARAM mp1) {
  if (!s) return nullptr;
  s->pos = std::clamp<SHORT>(static_cast<SHORT>(SHORT1FROMMP(mp1)), s->first, s->last);
  invalidate(hwnd);
  return MRFROMLONG(1);
}

MRESULT setScrollThumbSize(HWND hwnd, ScrollState *s, MPARAM mp1) {
  if (!s) return nullptr;
  s->visible = static_cast<SHORT>(SHORT1FROMMP(mp1));
  s->total = static_cast<SHORT>(SHORT2FROMMP(mp1));
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// Button 1 on the thumb starts dragging it; on an arrow or a page area it reports the
// action at once and again while held.
MRESULT pressScroll(HWND hwnd, ScrollState *s, MPARAM mp1, MPARAM mp2) {
  VwDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
  if (!s || !VwIsWindowEnabled(hwnd)) return MRFROMLONG(1);
  Part p = partAt(hwnd, *s, MOUSEMSG_X(mp1), MOUSEMSG_Y(mp1));
  if (p == None) return MRFROMLONG(1);
  s->pressed = p;
  VwSetCapture(HWND_DESKTOP, hwnd);
  if (p == Thumb) {
    Geometry g = geometry(hwnd, *s, s->pos);
    s->tracking = true;
    s->trackPos = s->pos;
    s->grabOffset = (vertical(hwnd) ? MOUSEMSG_Y(mp1) : MOUSEMSG_X(mp1)) - g.thumbLo;
  } else {
    report(hwnd, commandOf(p), s->pos);
    if ((s = stateOf<ScrollState>(hwnd))) s->timer.start(hwnd, SV_FIRSTSCROLLRATE);
  }
  invalidate(hwnd);
  return MRFROMLONG(1);
}

// The repeat timer: the held part reports again while the pointer is over it.
MRESULT repeatScroll(HWND hwnd, ScrollState *s, MPARAM mp1, MPARAM mp2) {
  if (!s || !RepeatTimer::ours(mp1)) return VwDefWindowProc(hwnd, WM_TIMER, mp1, mp2);
  if (s->pressed == None || s->pressed == Thumb) {
    s->timer.stop(hwnd);
    return nullptr;
  }
  POINTL p{0, 0};
  VwQueryPointerPos(HWND_DESKTOP, &p);
  VwMapWindowPoints(HWND_DESKTOP, hwnd, &p, 1);
  if (partAt(hwnd, *s, p.x, p.y) == s->pressed) report(hwnd, commandOf(s->pressed), s->pos);
  if ((s = stateOf<ScrollState>(hwnd)) && s->timer.running) s->timer.start(hwnd, SV_SCROLLRATE);
  return nullptr;
}

MRESULT dragThumb(HWND hwnd, ScrollState *s, MPARAM mp1, MPARAM mp2) {
  if (!s || !s->tracking) return VwDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
  Geometry g = geometry(hwnd, *s, s->pos);
  LONG a = (vertical(hwnd) ? MOUSEMSG_Y(mp1) : MOUSEMSG_X(mp1)) - s->grabOffset;
  SHORT np = posForThumb(hwnd, *s, g, a);
  if (np != s->trackPos) {
    s->trackPos = np;
    invalidate(hwnd);
    report(hwnd, SB_SLIDERTRACK, np);
  }
  return MRFROMLONG(1);
}

MRESULT releaseScroll(HWND hwnd, ScrollState *s) {
  if (!s || s->pressed == None) return MRFROMLONG(1);
  bool track = s->tracking;
  SHORT tp = s->trackPos;
  s->tracking = false;
  s->pressed = None;
  s->timer.stop(hwnd);
  if (VwQueryCapture(HWND_DESKTOP) == hwnd) VwSetCapture(HWND_DESKTOP, 0);
  invalidate(hwnd);
  if (track) report(hwnd, SB_SLIDERPOSITION, tp);
  if ((s = stateOf<ScrollState>(hwnd))) report(hwnd, SB_ENDSCROLL, s->pos);
  return MRFROMLONG(1);
}

// Keys while the bar has the focus: arrows along it, page keys, Home and End.
MRESULT scrollKey(HWND hwnd, ScrollState *s, MPARAM mp1, MPARAM mp2) {
  if (!s) return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  USHORT fs = CHARMSG_FS(mp1), vk = CHARMSG_VKEY(mp2);
  if (!(fs & KC_VIRTUALKEY) || (fs & (KC_CTRL | KC_ALT))) return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  bool v = vertical(hwnd);
  USHORT cmd = 0;
  SHORT pos = s->pos;
  // clang-format off
  if (vk == (v ? VK_UP : VK_LEFT)) cmd = SB_LINEUP;
  else if (vk == (v ? VK_DOWN : VK_RIGHT)) cmd = SB_LINEDOWN;
  else if (vk == VK_PAGEUP) cmd = SB_PAGEUP;
  else if (vk == VK_PAGEDOWN) cmd = SB_PAGEDOWN;
  else if (vk == VK_HOME) { cmd = SB_SLIDERPOSITION; pos = s->first; }
  else if (vk == VK_END) { cmd = SB_SLIDERPOSITION; pos = s->last; }
  // clang-format on
  if (!cmd) return VwDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  if (fs & KC_KEYUP)
    report(hwnd, SB_ENDSCROLL, s->pos);
  else
    report(hwnd, cmd, pos);
  return MRFROMLONG(1);
}

}  // namespace

MRESULT EXPENTRY scrollProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto *s = stateOf<ScrollState>(hwnd);
  switch (msg) {
    case WM_CREATE: return createScroll(hwnd, mp1);
    case WM_DESTROY:
      if (s) s->timer.stop(hwnd);
      dropState(hwnd, s);
      return nullptr;
    case WM_PAINT:
      if (s) paintScroll(hwnd, *s);
      return nullptr;
    case WM_ENABLE: invalidate(hwnd); return nullptr;
    case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_SCROLLBAR);
    case SBM_SETSCROLLBAR: return setScrollBar(hwnd, s, mp1, mp2);
    case SBM_SETPOS: return setScrollPos(hwnd, s, mp1);
    case SBM_QUERYPOS: return MRFROMLONG(s ? s->pos : 0);
    case SBM_QUERYRANGE: return s ? MRFROM2SHORT(s->first, s->last) : nullptr;
    case SBM_SETTHUMBSIZE: return setScrollThumbSize(hwnd, s, mp1);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: return pressScroll(hwnd, s, mp1, mp2);
    case WM_TIMER: return repeatScroll(hwnd, s, mp1, mp2);
    case WM_MOUSEMOVE: return dragThumb(hwnd, s, mp1, mp2);
    case WM_BUTTON1UP: return releaseScroll(hwnd, s);
    case WM_CHAR: return scrollKey(hwnd, s, mp1, mp2);
    default: return VwDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace tvx::ctl
