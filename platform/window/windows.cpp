// Window classes and windows: creation and destruction, the window tree (parent, owner,
// z-order), ids, window words, text, position and size, visibility, enabling, the default
// window procedure and enumeration.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "tarvex/txsys.h"
#include "tarvex/vg.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

// The test for a parent comes first because the desktop handle may still be 0: a window without a
// parent would otherwise match it and pass as top-level.
bool isTopLevel(const Window &w) { return w.parent && w.parent == wmState().desktop; }

// Climbs the parent links until it meets the window whose parent is the desktop: for a button in a
// client in a frame the third round returns the frame. The result is 0 for an unknown handle, for
// the desktop or object window itself and for everything below the object window. The round limit
// ends the walk if the links should ever form a loop.
HWND topLevelOf(HWND hwnd) {
  for (int guard = 0; guard < 1000; ++guard) {
    auto w = findWindow(hwnd);
    if (!w || w->desktop || w->object) return 0;
    if (w->parent == wmState().desktop) return w->hwnd;
    hwnd = w->parent;
  }
  return 0;
}

// The handles are compared before the lookup, so a window lies within itself. A handle of 0 gives
// false, which passFocus relies on when no window has the focus.
bool withinOrSame(HWND hwnd, HWND ancestor) {
  for (HWND h = hwnd; h;) {
    if (h == ancestor) return true;
    auto w = findWindow(h);
    h = w ? w->parent : 0;
  }
  return false;
}

// The style of the window and of each ancestor below the desktop must have WS_VISIBLE; one hidden
// ancestor is enough for false. Windows under the object window never show. The state lock must be
// held: p outlives pp in each round only because the window table keeps its own reference to the
// window.
bool isShowing(const Window &w) {
  const Window *p = &w;
  for (int guard = 0; p && guard < 1000; ++guard) {
    if (p->desktop) return true;
    if (p->object) return false;
    if (!(p->style & WS_VISIBLE)) return false;
    auto pp = findWindow(p->parent);
    p = pp.get();
  }
  return false;
}

// y is the bottom edge, as coordinates grow upwards: a window at 10,20 of size 100 by 50 gives
// left 10, bottom 20, right 110, top 70.
Rect windowRectInParent(const Window &w) { return Rect{w.x, w.y, w.x + w.cx, w.y + w.cy}; }

// On a hit x and y are changed from the parent's coordinates to the child's, so a caller can go
// down the tree by calling again with the result; on a miss they stay as they were. The children
// are listed topmost first, so the first hit is the one in front. Point 30,40 in a child placed at
// 10,20 becomes 20,20.
WindowPtr visibleChildAt(const Window &parent, int32_t &x, int32_t &y) {
  for (HWND c : parent.children) {
    auto cw = findWindow(c);
    if (cw && (cw->style & WS_VISIBLE) && windowRectInParent(*cw).contains(x, y)) {
      x -= cw->x;
      y -= cw->y;
      return cw;
    }
  }
  return nullptr;
}

// Adds up the places of the window and its ancestors, leaving out the desktop or object window at
// the end. A top-level window at 100,100 with a client at 5,5 and a button at 10,20 in it gives
// 115,125 for the button. When the chain breaks off the result is false and x and y hold only a
// partial sum.
bool screenOrigin(const Window &w, int32_t &x, int32_t &y) {
  x = y = 0;
  const Window *p = &w;
  for (int guard = 0; p && guard < 1000; ++guard) {
    if (p->desktop || p->object) return true;
    x += p->x;
    y += p->y;
    auto pp = findWindow(p->parent);
    p = pp.get();
  }
  return false;
}

// Unlike screenOrigin this stops before adding the top-level window's own place, so the result
// counts from that window's lower left corner: with a client at 5,5 and a button at 10,20 in it
// the button gives 15,25. A top-level window itself gives 0,0. top is set only when the result is
// true.
bool originInTop(const Window &w, int32_t &x, int32_t &y, WindowPtr &top) {
  x = y = 0;
  WindowPtr cur = findWindow(w.hwnd);
  for (int guard = 0; cur && guard < 1000; ++guard) {
    if (cur->desktop || cur->object) return false;
    if (cur->parent == wmState().desktop) {
      top = cur;
      return true;
    }
    x += cur->x;
    y += cur->y;
    cur = findWindow(cur->parent);
  }
  return false;
}

// A window without a parent has depth 0, its children 1, their children 2. A parent that can no
// longer be found ends the count and is not counted itself.
int depthOf(const Window &w) {
  int d = 0;
  HWND p = w.parent;
  for (; p && d < 1000; ++d) {
    auto pw = findWindow(p);
    if (!pw) break;
    p = pw->parent;
  }
  return d;
}

namespace {

// Changes only the parent's list; the window's own parent field keeps its value, and destroyTree
// still reads it afterwards.
void unlinkChild(Window &parent, HWND hwnd) { std::erase(parent.children, hwnd); }

// The list runs from the topmost child to the lowest. Taking the window out first keeps it from
// being listed twice and makes this usable for moving as well as adding: in A, B, C, putting C
// behind A gives A, C, B. When behind is not in the list, or is the window itself, the window goes
// to the top.
void insertChild(Window &parent, HWND hwnd, HWND behind) {
  unlinkChild(parent, hwnd);
  if (behind == HWND_BOTTOM) {
    parent.children.push_back(hwnd);
    return;
  }
  if (behind && behind != HWND_TOP) {
    auto it = std::find(parent.children.begin(), parent.children.end(), behind);
    if (it != parent.children.end()) {
      parent.children.insert(it + 1, hwnd);
      return;
    }
  }
  parent.children.insert(parent.children.begin(), hwnd);
}

std::shared_ptr<Surface> newSurface(int32_t cx, int32_t cy) {
  return screenTable().makeSurface(std::max(cx, 0), std::max(cy, 0), colorOf(SYSCLR_WINDOW));
}

// Invalidates the whole window and its descendants.
void invalidateAll(const WindowPtr &w) { invalidateLocked(w, Region(Rect{0, 0, w->cx, w->cy}), true); }

// Messages go from the top down, removal from the bottom up: a window gets WM_DESTROY while its
// children still exist, then the children are destroyed, and only then is it taken out of the
// tables. The lock may be released while a handler runs. w is passed by value so that the window
// stays valid after its entry in s.windows is erased.
void destroyTree(std::unique_lock<std::mutex> &lk, WindowPtr w) {
  // A WM_DESTROY handler may destroy the same window again; the flag set on the next line makes
  // that inner call return at once.
  if (w->destroying || !w->alive) return;
  w->destroying = true;
  windowGoing(lk, w->hwnd);
  sendLocked(lk, w->hwnd, WM_DESTROY, nullptr, nullptr);
  // A copy, because each child removes itself from w->children as it goes. Each handle is looked
  // up again since a handler may already have destroyed that window.
  auto kids = w->children;
  for (HWND c : kids)
    if (auto cw = findWindow(c)) destroyTree(lk, cw);
  State &s = wmState();
  // Taken after the handlers have run, so a window that was hidden meanwhile asks for no repaint
  // of its parent.
  bool wasShowing = isShowing(*w);
  Rect old = windowRectInParent(*w);
  w->alive = false;
  windowsChanged();
  if (auto p = findWindow(w->parent)) {
    unlinkChild(*p, w->hwnd);
    // Only a child uncovers part of a parent that must paint again; a top-level window leaves the
    // screen through removeWindow further down.
    if (wasShowing && !p->desktop) invalidateParentArea(*w, old);
  }
  removeWindowFromQueue(w->queue, w->hwnd);
  s.windows.erase(w->hwnd);
  // Owned windows are not destroyed with their owner. They only lose the link, so that no window
  // keeps the handle of one that is gone.
  for (auto &[h, o] : s.windows)
    if (o->owner == w->hwnd) o->owner = 0;
  if (s.clip.owner == w->hwnd) s.clip.owner = 0;
  if (s.capture == w->hwnd) {
    s.capture = 0;
    screenTable().setCapture(0);
  }
  if (s.focus == w->hwnd) s.focus = 0;
  if (s.active == w->hwnd) s.active = 0;
  // The screen's focus is released only when this process has neither a focus window nor an active
  // one left.
  if (!s.focus && !s.active) screenTable().dropFocus();
  // This still works after the unlinking above, because w->parent keeps the desktop's handle.
  if (isTopLevel(*w)) display().removeWindow(w->hwnd);
  touchActivity();
}

// A position change on its way through setWindowPos: the request (adjusted by the window)
// and what applying it changed.
struct PosChange {
  HWND hwnd = 0;
  // The window's procedure gets a pointer to this and may write to it in WM_ADJUSTWINDOWPOS and
  // WM_MINMAXFRAME, so the later steps read place and size from here.
  SWP swp{};
  // The flags the steps go by. They are copied from swp.fl once, after WM_ADJUSTWINDOWPOS; later
  // steps add SWP_SIZE and SWP_MOVE here when they supply a place, and swp.fl is not read again.
  ULONG fl = 0;
  bool top = false;  // a top-level window: the screen shows it
  // These two look at the whole chain of ancestors, while shown and hidden below tell whether the
  // window's own WS_VISIBLE changed. A child shown inside a hidden parent has shown set but
  // showingAfter false.
  bool showingBefore = false, showingAfter = false;
  Rect oldRect;  // in the parent, before
  // The old and the new size, the new one never below 0; notifyChange sends both with WM_SIZE.
  int32_t ocx = 0, ocy = 0, ncx = 0, ncy = 0;
  bool moved = false, sized = false, restacked = false, shown = false, hidden = false;
  // The place the caller gave with SWP_MINIMIZE or SWP_MAXIMIZE that the window replaced by
  // its icon's or its full place: the place to restore to.
  std::optional<Rect> normalPlace;
};

// Step 1: WM_ADJUSTWINDOWPOS lets the window change the request (unless SWP_NOADJUST).
// False when the window went meanwhile.
bool adjustRequest(std::unique_lock<std::mutex> &lk, PosChange &c, WindowPtr &w) {
  // Requests that only show, hide, restack or activate are not offered to the window.
  if (!(c.fl & (SWP_SIZE | SWP_MOVE | SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) || (c.fl & SWP_NOADJUST)) return true;
  // Kept because the handler writes into c.swp; only by comparing with the copy can a replaced
  // place be noticed.
  const SWP asked = c.swp;
  sendLocked(lk, c.hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&c.swp), nullptr);
  w = findWindow(c.hwnd);
  if (!w) return false;
  c.fl = c.swp.fl;
  const ULONG place = SWP_MOVE | SWP_SIZE;
  const bool replaced = c.swp.x != asked.x || c.swp.y != asked.y || c.swp.cx != asked.cx || c.swp.cy != asked.cy;
  // All three conditions are needed: a minimise or maximise, a full place from the caller, and a
  // different one from the window. Asked to maximise at 10,10 with 200 by 100 and answered with
  // 0,0 and 320 by 240, the window goes to the answer and normalPlace becomes 10,10 to 210,110.
  if ((asked.fl & (SWP_MINIMIZE | SWP_MAXIMIZE)) && (asked.fl & place) == place && replaced)
    c.normalPlace = Rect{asked.x, asked.y, asked.x + asked.cx, asked.y + asked.cy};
  return true;
}

// Minimising or maximising keeps the place to restore; maximising without a place of the
// caller's fills the parent.
void minimizeOrMaximize(Window &w, PosChange &c) {
  // Only the step out of the normal state records a place. Maximising a minimised window keeps the
  // earlier one, so restoring leads back to the normal place and not to the icon's.
  if (!(w.style & (WS_MINIMIZED | WS_MAXIMIZED))) {
    w.restore = c.normalPlace ? *c.normalPlace : windowRectInParent(w);
    w.hasRestore = true;
  }
  // With both flags given, minimising wins. It changes just the style here; the window moves only
  // if the request carries a place.
  if (c.fl & SWP_MINIMIZE) {
    w.style = (w.style | WS_MINIMIZED) & ~WS_MAXIMIZED;
    return;
  }
  w.style = (w.style | WS_MAXIMIZED) & ~WS_MINIMIZED;
  // Both flags must be added along with the parent's size, since applyPlace ignores the numbers in
  // swp without them.
  if (!(c.fl & (SWP_SIZE | SWP_MOVE)))
    if (auto p = findWindow(w.parent)) {
      c.swp.x = c.swp.y = 0;
      c.swp.cx = p->cx;
      c.swp.cy = p->cy;
      c.fl |= SWP_SIZE | SWP_MOVE;
    }
}

// Restoring goes back to the place kept, unless the caller gives one.
void restoreFromMinMax(Window &w, PosChange &c) {
  w.style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
  if (w.hasRestore && !(c.fl & (SWP_SIZE | SWP_MOVE))) {
    c.swp.x = w.restore.xl;
    c.swp.y = w.restore.yb;
    c.swp.cx = w.restore.width();
    c.swp.cy = w.restore.height();
    c.fl |= SWP_SIZE | SWP_MOVE;
  }
  // Dropped even when the caller gave a place, so a second SWP_RESTORE without a minimise or
  // maximise in between moves nothing.
  w.hasRestore = false;
}

// Step 2: WM_MINMAXFRAME, and unless the window handled it, the minimised/maximised style
// and the restore rectangle. False when the window went meanwhile.
bool applyMinMax(std::unique_lock<std::mutex> &lk, PosChange &c, WindowPtr &w) {
  if (!(c.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))) return true;
  // Any non-null answer means the window did the work itself: style and restore place are then
  // left alone, but the remaining steps still run with whatever it wrote into swp.
  bool handled = sendLocked(lk, c.hwnd, WM_MINMAXFRAME, MPFROMP(&c.swp), nullptr) != nullptr;
  w = findWindow(c.hwnd);
  if (!w) return false;
  if (handled) return true;
  if (c.fl & (SWP_MINIMIZE | SWP_MAXIMIZE))
    minimizeOrMaximize(*w, c);
  else if (c.fl & SWP_RESTORE)
    restoreFromMinMax(*w, c);
  return true;
}

// The z-order of step 3: a top-level window's is the screen's (other processes' windows
// count), a child's its parent's list.
void applyZOrder(Window &w, PosChange &c) {
  HWND behind = c.swp.hwndInsertBehind ? c.swp.hwndInsertBehind : HWND_TOP;
  if (c.top) {
    restackTop(w, behind);
  } else if (auto p = findWindow(w.parent)) {
    // Comparing with the old order keeps a request that changes nothing from causing repaints. For
    // top-level windows restacked stays false, as the screen does their restacking.
    auto before = p->children;
    insertChild(*p, c.hwnd, behind);
    c.restacked = before != p->children;
  }
}

// Step 3: the new place and size, the surface resized, the z-order, shown or hidden. False
// (with the error set) when the surface cannot grow: the window keeps its place and size.
bool applyPlace(Window &w, PosChange &c) {
  // What was true before is recorded first, since the lines below overwrite it and repaintAfter
  // and notifyChange work from the difference.
  c.top = isTopLevel(w);
  c.showingBefore = isShowing(w);
  c.oldRect = windowRectInParent(w);
  c.ocx = w.cx;
  c.ocy = w.cy;
  c.ncx = (c.fl & SWP_SIZE) ? std::max<LONG>(c.swp.cx, 0) : w.cx;
  c.ncy = (c.fl & SWP_SIZE) ? std::max<LONG>(c.swp.cy, 0) : w.cy;
  int32_t nx = (c.fl & SWP_MOVE) ? c.swp.x : w.x;
  int32_t ny = (c.fl & SWP_MOVE) ? c.swp.y : w.y;
  c.moved = nx != w.x || ny != w.y;
  c.sized = c.ncx != w.cx || c.ncy != w.cy;
  // A child has no surface, only a top-level window does. Resizing can run out of memory, so it
  // happens before the new place and size are stored; on failure x, y, cx and cy are still the old
  // ones.
  if (c.sized && w.surface) {
    std::lock_guard<std::mutex> sg(w.surface->mutex());
    try {
      w.surface->resize(c.ncx, c.ncy, colorOf(SYSCLR_WINDOW));
    } catch (const std::bad_alloc &) {
      setError(VGERR_INSUFFICIENT_MEMORY);
      return false;
    }
  }
  w.x = nx;
  w.y = ny;
  w.cx = c.ncx;
  w.cy = c.ncy;
  if (c.fl & SWP_ZORDER) applyZOrder(w, c);
  if ((c.fl & SWP_SHOW) && !(w.style & WS_VISIBLE)) {
    w.style |= WS_VISIBLE;
    // Showing also ends the state VwEnableWindowUpdate leaves behind, in which WS_VISIBLE is off
    // although the window still counts as shown on the screen.
    w.updateOff = false;
    c.shown = true;
  } else if ((c.fl & SWP_HIDE) && (w.style & WS_VISIBLE)) {
    w.style &= ~WS_VISIBLE;
    c.hidden = true;
  }
  c.showingAfter = isShowing(w);
  return true;
}

// Step 4: what must be painted again, in the window and, for a child, in its parent; a
// top-level window is shown anew on the screen.
void repaintAfter(const WindowPtr &w, const PosChange &c) {
  if (c.sized) {
    if (w->cls && (w->cls->style & CS_SIZEREDRAW)) {
      invalidateAll(w);
    } else {
      // Without CS_SIZEREDRAW only the area gained is painted: growing from 100 by 50 to 120 by 50
      // invalidates the strip from x 100 to 120. Shrinking leaves an empty region.
      Region exposed(Rect{0, 0, c.ncx, c.ncy});
      exposed.subtract(Rect{0, 0, c.ocx, c.ocy});
      invalidateLocked(w, exposed, true);
    }
  }
  if (!c.top) {
    bool noRedraw = (c.fl & SWP_NOREDRAW) != 0;
    if (!noRedraw && c.showingBefore && (c.moved || c.sized || c.hidden || c.restacked)) {
      Region area(c.oldRect);
      // When only the size changed, the parent paints just what the child no longer covers: at x
      // 10, shrinking from 100 to 80 wide uncovers x 90 to 110. After a move, hiding or restacking
      // the whole old rectangle is painted again.
      if (!c.moved && !c.hidden && !c.restacked) area.subtract(windowRectInParent(*w));
      for (const auto &r : area.rects()) invalidateParentArea(*w, r);
    }
    // A child has no surface of its own that could carry its picture to the new place, so it is
    // painted in full. A moved top-level window keeps its surface and needs no painting.
    if (c.showingAfter && (c.moved || c.shown || c.restacked)) invalidateAll(w);
  }
  // A change of z-order alone is left out here because restackTop has already passed it to the
  // screen.
  if (c.top && (c.moved || c.sized || c.shown || c.hidden)) publishTop(*w);
  if (c.shown) wakeQueue(w->queue);  // pending paints may now go ahead
}

// WM_MOVE to the descendants of a moved window that asked to hear of moves of their place
// on the screen.
void notifyMovedDescendants(std::unique_lock<std::mutex> &lk, HWND hwnd) {
  // The walk keeps handles, not pointers, because each WM_MOVE handler may destroy windows. A
  // handle is looked up when it is taken from the stack and again after the message, so the
  // children added are those that exist then.
  std::vector<HWND> stack;
  if (auto ww = findWindow(hwnd)) stack = ww->children;
  while (!stack.empty()) {
    HWND c = stack.back();
    stack.pop_back();
    auto cw = findWindow(c);
    if (!cw) continue;
    if (cw->cls && (cw->cls->style & CS_MOVENOTIFY)) sendLocked(lk, c, WM_MOVE, nullptr, nullptr);
    if ((cw = findWindow(c))) stack.insert(stack.end(), cw->children.begin(), cw->children.end());
  }
}

// Step 5: the notifications (WM_SIZE, WM_MOVE, moves of descendants that asked, WM_SHOW).
void notifyChange(std::unique_lock<std::mutex> &lk, const PosChange &c) {
  // A handler may destroy the window, so it is looked up again before each later message. WM_SIZE
  // carries the old size and then the new one; WM_MOVE carries no place.
  HWND hwnd = c.hwnd;
  if (c.sized) sendLocked(lk, hwnd, WM_SIZE, MPFROM2SHORT(c.ocx, c.ocy), MPFROM2SHORT(c.ncx, c.ncy));
  if (c.moved && findWindow(hwnd)) {
    sendLocked(lk, hwnd, WM_MOVE, nullptr, nullptr);
    notifyMovedDescendants(lk, hwnd);
  }
  if ((c.shown || c.hidden) && findWindow(hwnd)) sendLocked(lk, hwnd, WM_SHOW, MPFROMLONG(c.shown ? 1 : 0), nullptr);
}

// Steps 6 and 7: a hidden window gives up the focus, a hidden top-level window its
// activation; SWP_ACTIVATE gives the window the focus (unless it holds it) and brings it to
// the top; SWP_DEACTIVATE gives up its top-level window's activation.
void passFocus(std::unique_lock<std::mutex> &lk, const PosChange &c) {
  HWND hwnd = c.hwnd;
  // The focus may be in a descendant of the hidden window, which must give it up as well.
  if (c.hidden && findWindow(hwnd) && withinOrSame(wmState().focus, hwnd)) windowGoing(lk, hwnd);
  if ((c.fl & SWP_ACTIVATE) && findWindow(hwnd)) {
    // A focus already inside the window stays where it is, so activating a frame does not take the
    // focus from its entry field.
    if (!withinOrSame(wmState().focus, hwnd)) setFocusLocked(lk, hwnd);
    if (auto ww = findWindow(hwnd)) bringToTop(*ww);
  } else if ((c.fl & SWP_DEACTIVATE) && findWindow(hwnd) && wmState().active == topLevelOf(hwnd)) {
    windowGoing(lk, topLevelOf(hwnd));
  }
}

}  // namespace

// Applies a position change (lock held on entry and exit; released while the window's own
// procedures run, so the window is looked up again after each). In order:
//  1. WM_ADJUSTWINDOWPOS lets the window change the request (unless SWP_NOADJUST);
//  2. WM_MINMAXFRAME, and unless the window handled it, the minimised/maximised style and
//     the restore rectangle (maximising fills the parent, restoring goes back);
//  3. the new place and size, the surface resized, the z-order, shown or hidden;
//  4. what must be painted again, in the window and, for a child, in its parent;
//  5. the notifications (WM_SIZE, WM_MOVE, moves of descendants that asked, WM_SHOW);
//  6. a hidden window gives up the focus, a hidden top-level window its activation;
//  7. SWP_ACTIVATE gives the window the focus (unless it holds it) and brings it to the
//     top; SWP_DEACTIVATE gives up its top-level window's activation.
BOOL setWindowPos(std::unique_lock<std::mutex> &lk, HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy,
                  ULONG fl) {
  auto w = windowOrError(hwnd, kNotDesktop | kNotObject);
  if (!w) return FALSE;
  PosChange c;
  c.hwnd = w->hwnd;
  // SWP lists its members nearly in reverse of this function's parameters: flags, cy, cx, y, x.
  // Swapping two of them would still compile.
  c.swp = SWP{fl, cy, cx, y, x, behind, c.hwnd, 0, 0};
  c.fl = fl;
  if (!adjustRequest(lk, c, w)) return FALSE;
  // Checked after WM_ADJUSTWINDOWPOS, because the window may have asked for a larger size than the
  // caller. Children have no surface and are not limited here.
  if ((c.fl & SWP_SIZE) && w->surface && !pelSizeAllowed(std::max<LONG>(c.swp.cx, 0), std::max<LONG>(c.swp.cy, 0))) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);  // no surface that large
    return FALSE;
  }
  // The order matters: maximising and restoring write the place into c.swp that applyPlace then
  // reads.
  if (!applyMinMax(lk, c, w) || !applyPlace(*w, c)) return FALSE;
  // This must come before notifyChange, whose messages may destroy the window that w refers to.
  repaintAfter(w, c);
  notifyChange(lk, c);
  passFocus(lk, c);
  touchActivity();
  return TRUE;
}

// Passes a top-level window on to the screen. For a child it works out, before the order changes,
// which parts were covered by visible siblings above it, and invalidates just those.
void bringToTop(Window &w) {
  if (isTopLevel(w)) {
    restackTop(w, HWND_TOP);
    return;
  }
  auto p = findWindow(w.parent);
  if (!p) return;
  // What the siblings above it covered of it shows now.
  Rect mine = windowRectInParent(w);
  Region uncovered;
  // The list starts with the topmost child, so the loop ends at the window itself: the siblings
  // after it lie below and cover nothing of it.
  for (HWND sib : p->children) {
    if (sib == w.hwnd) break;
    auto sw = findWindow(sib);
    if (sw && (sw->style & WS_VISIBLE)) uncovered.add(windowRectInParent(*sw).intersect(mine));
  }
  insertChild(*p, w.hwnd, HWND_TOP);
  if (uncovered.empty() || !isShowing(w)) return;
  // From the parent's coordinates to the window's own. For a window at 10,20 of 100 by 50 under a
  // sibling starting at 60,40, the covered part 60,40 to 110,70 becomes 50,20 to 100,50.
  uncovered.offset(-w.x, -w.y);
  invalidateLocked(findWindow(w.hwnd), uncovered, true);
}

// Does nothing for a child or a destroyed window, so callers need not check first. A window whose
// updates are switched off is still passed on as shown, though its WS_VISIBLE is cleared.
void publishTop(const Window &w) {
  if (!isTopLevel(w) || !w.alive) return;
  bool shown = (w.style & WS_VISIBLE) || w.updateOff;
  display().placeWindow(w.hwnd, windowRectInParent(w), shown, !(w.style & WS_DISABLED), w.surface);
  display().titleWindow(w.hwnd, w.text);
}

// The screen is restacked first, then this process's list is sorted to match it; the order cannot
// be worked out here alone, since windows of other processes lie in between.
void restackTop(Window &w, HWND behind) {
  display().restackWindow(w.hwnd, behind);
  // The desktop lists this process's windows in the screen's order.
  auto d = findWindow(HWND_DESKTOP);
  if (!d) return;
  std::vector<ScreenWindow> all = screenTable().windows();
  // The position in the screen's list; a window not listed there ranks last, and the stable sort
  // keeps such windows in their present order. With X, B, Y, A on the screen, where X and Y are
  // foreign, the children A, B have ranks 3 and 1 and become B, A.
  auto rank = [&](HWND h) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].hwnd == h) return i;
    return all.size();
  };
  std::stable_sort(d->children.begin(), d->children.end(), [&](HWND a, HWND b) { return rank(a) < rank(b); });
}

// Looks in the shared screen table first and asks the owning process only for windows that are not
// there; topLevel is true only in the first case. The callers here let go of the state lock before
// calling, so this process's other window calls need not wait for the answer.
bool foreignWindow(HWND hwnd, ForeignWindow &out) {
  out = ForeignWindow{};
  ScreenWindow sw;
  if (screenTable().findWindow(hwnd, sw)) {
    out.pid = sw.pid;
    out.rect = sw.rect;
    out.visible = sw.shown;
    out.topLevel = true;
    return true;
  }
  // A window inside another process's top-level window: that process knows it.
  std::string reply;
  if (slotCall(slotOf(hwnd), "WINFO\t" + std::to_string(hwnd), reply) != NO_ERROR) return false;
  unsigned long pid = 0;
  long x = 0, y = 0, cx = 0, cy = 0;
  int rc = -1, visible = 0;
  // The reply is seven numbers separated by tabs: a result code, the process, x, y, cx, cy and
  // visibility. A shorter reply or a non-zero code counts as failure, and out keeps its empty
  // values.
  if (std::sscanf(reply.c_str(), "%d\t%lu\t%ld\t%ld\t%ld\t%ld\t%d", &rc, &pid, &x, &y, &cx, &cy, &visible) != 7 ||
      rc != 0)
    return false;
  out.pid = static_cast<PID>(pid);
  out.rect = Rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + cx),
                  static_cast<int32_t>(y + cy)};
  out.visible = visible != 0;
  return true;
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

// ---- Classes ----

BOOL APIENTRY VwRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!pszClassName || !*pszClassName || cbWindowData > 0x10000) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  auto c = std::make_shared<ClassRec>();
  c->name = pszClassName;
  c->proc = pfnWndProc;
  c->style = flStyle;
  c->cbData = cbWindowData;
  // Registering a name again replaces the entry for windows created later. Existing windows hold
  // on to their old record and have their own copy of the procedure.
  wmState().classes[c->name] = c;
  return TRUE;
}

BOOL APIENTRY VwQueryClassInfo(HAB, PCSZ pszClassName, PCLASSINFO pci) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!pszClassName || !pci) {
    setError(VWERR_NULL_POINTER);
    return FALSE;
  }
  auto it = wmState().classes.find(pszClassName);
  if (it == wmState().classes.end()) {
    setError(VWERR_INVALID_CLASS);
    return FALSE;
  }
  pci->flClassStyle = it->second->style;
  pci->pfnWindowProc = it->second->proc;
  pci->cbWindowData = it->second->cbData;
  return TRUE;
}

LONG APIENTRY VwQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w || !pch || cchMax <= 0) {
    setError(w ? VWERR_PARAMETER_OUT_OF_RANGE : VWERR_INVALID_HWND);
    return 0;
  }
  std::string name = w->cls ? w->cls->name : (w->desktop ? "#32766" : "#32767");
  // One place is kept for the terminating zero: with room for 3, "Rec" is returned as "Re" and the
  // result is 2.
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(cchMax - 1));
  std::memcpy(pch, name.data(), n);
  pch[n] = 0;
  return static_cast<LONG>(n);
}

// ---- Windows ----

// No C++ exception leaves an exported call: running out of memory is a failure with an
// error code (function try blocks, so the locks are released first).
HWND APIENTRY VwCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                             LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                             PVOID pPresParams) try {
  std::unique_lock<std::mutex> lk(wmState().mu);
  ensureDesktop();
  QueuePtr q = thisQueue();
  if (!q) {
    setError(VWERR_NO_MSG_QUEUE);
    return 0;
  }
  // Without a parent the window goes under the object window, where it never shows.
  auto p = windowOrError(hwndParent ? hwndParent : HWND_OBJECT);
  if (!p) return 0;
  auto cit = pszClass ? wmState().classes.find(pszClass) : wmState().classes.end();
  if (cit == wmState().classes.end()) {
    setError(VWERR_INVALID_CLASS);
    return 0;
  }
  if (p->desktop && !pelSizeAllowed(std::max<LONG>(cx, 0), std::max<LONG>(cy, 0))) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);  // no surface that large
    return 0;
  }
  HWND owner = 0;
  if (hwndOwner) {
    auto o = windowOrError(hwndOwner);
    if (!o) return 0;
    owner = o->hwnd;
  }
  auto w = std::make_shared<Window>();
  State &s = wmState();
  // A handle is the process's slot in the top byte and a 24-bit counter below: slot 2 and counter
  // 0x12 give 0x02000012. Counter values below 16 are passed over, and once the counter has
  // wrapped so are handles still in use.
  for (;;) {
    uint32_t n = s.nextWindow++ & 0xFFFFFFu;
    if (n < 16) continue;
    w->hwnd = (s.slot << 24) | n;
    if (!s.windows.count(w->hwnd)) break;
  }
  w->cls = cit->second;
  w->proc = w->cls->proc;
  w->parent = p->hwnd;
  w->owner = owner;
  const ULONG classToWindow = CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_PARENTCLIP | CS_SAVEBITS | CS_SYNCPAINT;
  // Some class styles become window styles. WS_VISIBLE is held back even if the caller asked for
  // it, so the window shows only after WM_CREATE and WM_SIZE have been handled.
  w->style = (flStyle | (w->cls->style & classToWindow)) & ~WS_VISIBLE;
  w->id = id;
  w->text = pszName ? pszName : "";
  w->x = x;
  w->y = y;
  w->cx = std::max<LONG>(cx, 0);
  w->cy = std::max<LONG>(cy, 0);
  w->cbData = w->cls->cbData;
  // One entry for each 4 bytes, rounded up: 8 bytes give 2 entries, and so do 5.
  w->words.assign((w->cbData + 3) / 4, 0);
  w->queue = q;
  if (p->desktop) w->surface = newSurface(w->cx, w->cy);
  w->update.add(Rect{0, 0, w->cx, w->cy});
  // Entered in the table before WM_CREATE is sent, so the handler can already use the handle.
  s.windows[w->hwnd] = w;
  if (p->desktop) {
    insertChild(*p, w->hwnd, HWND_TOP);
    // The screen has to know the window before it can be put behind another one, so publishing
    // comes before restacking.
    publishTop(*w);
    if (hwndInsertBehind && hwndInsertBehind != HWND_TOP) restackTop(*w, hwndInsertBehind);
  } else {
    insertChild(*p, w->hwnd, hwndInsertBehind ? hwndInsertBehind : HWND_TOP);
  }
  HWND hwnd = w->hwnd;
  // The handler sees the caller's own flStyle, including a WS_VISIBLE that w->style does not have
  // yet, but the size after negative values were raised to 0.
  CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, owner,    w->cy,  w->cx,
                  y,           x,        flStyle, pszName,          pszClass, p->hwnd};
  MRESULT refused = sendLocked(lk, hwnd, WM_CREATE, MPFROMP(pCtlData), MPFROMP(&cs));
  w = findWindow(hwnd);
  if (!w) return 0;
  // A non-null answer to WM_CREATE refuses the window. It is taken back here without destroyTree,
  // so it gets no WM_DESTROY.
  if (refused) {
    if (isTopLevel(*w)) display().removeWindow(hwnd);
    w->alive = false;
    windowsChanged();
    if (auto pp = findWindow(w->parent)) unlinkChild(*pp, hwnd);
    removeWindowFromQueue(w->queue, hwnd);
    s.windows.erase(hwnd);
    touchActivity();
    return 0;
  }
  if (w->cx || w->cy) sendLocked(lk, hwnd, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(w->cx, w->cy));
  // WS_VISIBLE is carried out as a normal position change, which brings repainting and WM_SHOW
  // with it. The zeros for place and size have no effect without SWP_MOVE and SWP_SIZE.
  if ((flStyle & WS_VISIBLE) && findWindow(hwnd)) setWindowPos(lk, hwnd, 0, 0, 0, 0, 0, SWP_SHOW);
  touchActivity();
  // Each handler called on the way may have destroyed the window, so the handle is returned only
  // if it still exists.
  return findWindow(hwnd) ? hwnd : 0;
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return 0;
}

BOOL APIENTRY VwDestroyWindow(HWND hwnd) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto w = windowOrError(hwnd, kNotDesktop | kNotObject);
  if (!w) return FALSE;
  // For a window already being destroyed this returns at once and the caller still gets TRUE.
  destroyTree(lk, w);
  return TRUE;
}

BOOL APIENTRY VwIsWindow(HAB, HWND hwnd) {
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    if (!isForeign(hwnd)) return findWindow(hwnd) ? TRUE : FALSE;
  }
  ForeignWindow fw;
  return foreignWindow(hwnd, fw) ? TRUE : FALSE;
}

HWND APIENTRY VwQueryDesktopWindow(HAB, HDC) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return resolve(HWND_DESKTOP);
}

HWND APIENTRY VwQueryObjectWindow(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return resolve(HWND_OBJECT);
}

HWND APIENTRY VwQueryWindow(HWND hwnd, LONG cmd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return 0;
  // The desktop's children are every process's top-level windows, in the screen's order.
  auto siblings = [&](const Window &parent) {
    if (!parent.desktop) return parent.children;
    std::vector<HWND> all;
    for (const ScreenWindow &sw : screenTable().windows()) all.push_back(sw.hwnd);
    return all;
  };
  switch (cmd) {
    case QW_PARENT: return w->parent;
    case QW_OWNER:
    case QW_FRAMEOWNER: return w->owner;
    case QW_TOP:
    case QW_BOTTOM: {
      std::vector<HWND> kids = siblings(*w);
      if (kids.empty()) return 0;
      return cmd == QW_TOP ? kids.front() : kids.back();
    }
    // The list runs from front to back, so next means the window just behind: in A, B, C, next of
    // B is C and previous is A. At either end the result is 0 without an error being set.
    case QW_NEXT:
    case QW_PREV:
    case QW_NEXTTOP:
    case QW_PREVTOP: {
      auto p = findWindow(w->parent);
      if (!p) return 0;
      std::vector<HWND> kids = siblings(*p);
      auto it = std::find(kids.begin(), kids.end(), w->hwnd);
      if (it == kids.end()) return 0;
      if (cmd == QW_NEXT || cmd == QW_NEXTTOP) return (it + 1 == kids.end()) ? 0 : *(it + 1);
      return it == kids.begin() ? 0 : *(it - 1);
    }
    default: setError(VWERR_PARAMETER_OUT_OF_RANGE); return 0;
  }
}

BOOL APIENTRY VwSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw) try {
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto w = findWindow(hwnd);
  auto np = findWindow(hwndNewParent);
  if (!w || !np || w->desktop || w->object) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  // The climb starts at the new parent itself, so a window cannot become its own parent either. A
  // loop in the tree would keep withinOrSame, which has no round limit, from ever ending.
  for (HWND h = np->hwnd; h;) {  // no cycles
    if (h == w->hwnd) {
      setError(VWERR_PARAMETER_OUT_OF_RANGE);
      return FALSE;
    }
    auto hw = findWindow(h);
    h = hw ? hw->parent : 0;
  }
  if (np->hwnd == w->parent) return TRUE;
  if (np->desktop && !w->surface && !pelSizeAllowed(w->cx, w->cy)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);  // no surface that large
    return FALSE;
  }
  bool wasTop = isTopLevel(*w);
  if (wasTop) display().removeWindow(w->hwnd);
  if (auto op = findWindow(w->parent)) {
    // The old parent's area is invalidated while the window is still linked to it; after the
    // parent changes, the same call would concern the new one.
    if (fRedraw && isShowing(*w) && !op->desktop) invalidateParentArea(*w, windowRectInParent(*w));
    unlinkChild(*op, w->hwnd);
  }
  w->parent = np->hwnd;
  insertChild(*np, w->hwnd, HWND_TOP);
  // Keeps the rule that only children of the desktop have a surface: one is made on the way up and
  // released on the way down. x and y are not changed and now count from the new parent's corner.
  if (np->desktop && !w->surface) w->surface = newSurface(w->cx, w->cy);
  if (!np->desktop) w->surface.reset();
  publishTop(*w);
  invalidateAll(w);
  touchActivity();
  return TRUE;
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return FALSE;
}

BOOL APIENTRY VwSetOwner(HWND hwnd, HWND hwndNewOwner) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (hwndNewOwner) {
    auto o = windowOrError(hwndNewOwner);
    if (!o) return FALSE;
    w->owner = o->hwnd;
  } else {
    w->owner = 0;
  }
  return TRUE;
}

// True for descendants at any depth and for the window itself. Unknown handles give FALSE without
// an error.
BOOL APIENTRY VwIsChild(HWND hwnd, HWND hwndParent) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  auto p = findWindow(hwndParent);
  if (!w || !p) return FALSE;
  return withinOrSame(w->hwnd, p->hwnd);
}

HWND APIENTRY VwWindowFromID(HWND hwndParent, ULONG id) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto p = windowOrError(hwndParent);
  if (!p) return 0;
  // Only direct children are searched, topmost first, so of two with the same id the one in front
  // is returned.
  for (HWND c : p->children)
    if (auto cw = findWindow(c); cw && cw->id == id) return c;
  return 0;
}

HWND APIENTRY VwWindowFromPoint(HWND hwndParent, PPOINTL pptl, BOOL fChildren) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto p = findWindow(hwndParent);
  if (!p || !pptl) {
    setError(p ? VWERR_NULL_POINTER : VWERR_INVALID_HWND);
    return 0;
  }
  // The point is in the coordinates of hwndParent. The copies are needed because visibleChildAt
  // changes them at each level, while the last test below needs the original point.
  int32_t x = pptl->x, y = pptl->y;
  WindowPtr cur = p;
  bool found = false;
  if (p->desktop) {
    // The topmost window on the screen, whichever process's.
    for (const ScreenWindow &sw : screenTable().windows()) {
      if (!sw.shown || !sw.rect.contains(x, y)) continue;
      if (!isForeign(sw.hwnd)) break;  // this process's: looked for below
      if (!fChildren) return sw.hwnd;
      // Released before the other process is called, so this process's window functions stay
      // available during the wait.
      lk.unlock();
      std::string reply;
      if (slotCall(slotOf(sw.hwnd),
                   "HIT\t" + std::to_string(sw.hwnd) + "\t" + std::to_string(x - sw.rect.xl) + "\t" +
                       std::to_string(y - sw.rect.yb),
                   reply) == NO_ERROR) {
        unsigned long h = 0;
        int rc = -1;
        if (std::sscanf(reply.c_str(), "%d\t%lu", &rc, &h) == 2 && rc == 0 && h) return static_cast<HWND>(h);
      }
      return sw.hwnd;
    }
  }
  // Each round goes one level deeper; without fChildren the first hit is enough. Only visibility
  // and place are tested, so disabled windows are found too.
  while (WindowPtr hit = visibleChildAt(*cur, x, y)) {
    found = true;
    cur = hit;
    if (!fChildren) break;
  }
  if (found) return cur->hwnd;
  if (p->desktop || Rect{0, 0, p->cx, p->cy}.contains(pptl->x, pptl->y)) return p->hwnd;
  return 0;
}

HENUM APIENTRY VwBeginEnumWindows(HWND hwndParent) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto p = windowOrError(hwndParent);
  if (!p) return 0;
  // The enumeration works on a copy, so windows created or restacked later do not affect it. The
  // entry stays in the table until VwEndEnumWindows removes it.
  std::vector<HWND> kids = p->children;
  if (p->desktop) {  // every process's top-level windows
    kids.clear();
    for (const ScreenWindow &sw : screenTable().windows()) kids.push_back(sw.hwnd);
  }
  HENUM h = wmState().nextEnum++;
  wmState().enums[h] = {std::move(kids), 0};
  return h;
}

HWND APIENTRY VwGetNextWindow(HENUM henum) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto it = wmState().enums.find(henum);
  if (it == wmState().enums.end()) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  auto &[list, pos] = it->second;
  // The position is kept in the entry, so each call goes on after the last window returned. At the
  // end the result is 0 without an error, unlike for an unknown enumeration handle.
  while (pos < list.size()) {
    HWND h = list[pos++];
    if (findWindow(h) || isForeign(h)) return h;  // this process's windows destroyed meanwhile are skipped
  }
  return 0;
}

BOOL APIENTRY VwEndEnumWindows(HENUM henum) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return wmState().enums.erase(henum) ? TRUE : FALSE;
}

PFNWP APIENTRY VwSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w || w->desktop || w->object || !pfnwp) {
    setError(w ? VWERR_NULL_POINTER : VWERR_INVALID_HWND);
    return nullptr;
  }
  // The caller gets a procedure it can pass messages on to, the default one if the window had
  // none. Only this window changes; its class keeps its procedure.
  PFNWP old = w->proc ? w->proc : &VwDefWindowProc;
  w->proc = pfnwp;
  windowsChanged();
  return old;
}

// ---- Window words ----

namespace {

// Long and Ptr both take 4 bytes of the index range, though a pointer is stored in full in its
// entry.
enum class Width { Short, Long, Ptr };

// Turns a byte index into an entry of words and a bit offset in it. With 8 bytes of data, a short
// at 6 is in entry 1 at bit 16 and a long at 4 in entry 1 at bit 0; a long at 6 is past the end
// and a short at 3 is not aligned. Negative indexes go first, since -1 plus 2 as size_t would wrap
// to 1 and pass the range test. On false slot and shift are not set.
bool wordSlot(const Window &w, LONG index, Width width, size_t &slot, int &shift) {
  if (index < 0) return false;
  size_t need = width == Width::Short ? 2 : 4;
  if (static_cast<size_t>(index) + need > w.cbData) return false;
  if (width == Width::Short ? (index % 2) : (index % 4)) return false;
  slot = static_cast<size_t>(index) / 4;
  shift = (index % 4) * 8;
  return true;
}

}  // namespace

ULONG APIENTRY VwQueryWindowULong(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return 0;
  switch (index) {
    case QWL_STYLE: return w->style;
    case QWS_ID: return w->id;
    case QWL_HMQ: return w->queue ? w->queue->hmq : 0;
    default: break;
  }
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Long, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  // Gives the low 32 bits only, also when the entry was written by VwSetWindowPtr.
  return static_cast<ULONG>(w->words[slot]);
}

BOOL APIENTRY VwSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (index == QWL_STYLE) {
    // Changes the bits and nothing else: no message is sent, nothing is repainted and the screen
    // is not told. Showing with all its effects goes through VwSetWindowPos.
    w->style = ul;
    return TRUE;
  }
  if (index == QWS_ID) {
    w->id = ul;
    return TRUE;
  }
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Long, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  w->words[slot] = ul;
  return TRUE;
}

USHORT APIENTRY VwQueryWindowUShort(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return 0;
  if (index == QWS_ID) return static_cast<USHORT>(w->id);
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Short, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  // With 0x12345678 in the entry, index 0 gives 0x5678 and index 2 gives 0x1234.
  return static_cast<USHORT>(w->words[slot] >> shift);
}

BOOL APIENTRY VwSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (index == QWS_ID) {
    w->id = us;
    return TRUE;
  }
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Short, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  uint64_t v = w->words[slot] & 0xFFFFFFFFu;  // a short write keeps the word 32-bit
  // Clears the addressed half and leaves the other: writing 0xABCD at index 2 turns 0x12345678
  // into 0xABCD5678.
  v &= ~(static_cast<uint64_t>(0xFFFF) << shift);
  v |= static_cast<uint64_t>(us) << shift;
  w->words[slot] = v;
  return TRUE;
}

PVOID APIENTRY VwQueryWindowPtr(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return nullptr;
  if (index == QWP_PFNWP) return reinterpret_cast<PVOID>(w->proc ? w->proc : &VwDefWindowProc);
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Ptr, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  return reinterpret_cast<PVOID>(static_cast<uintptr_t>(w->words[slot]));
}

BOOL APIENTRY VwSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  if (index == QWP_PFNWP) {
    if (!p) return FALSE;
    w->proc = reinterpret_cast<PFNWP>(p);
    windowsChanged();
    return TRUE;
  }
  size_t slot;
  int shift;
  if (!wordSlot(*w, index, Width::Ptr, slot, shift)) {
    setError(VWERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // The whole pointer goes into one entry, so pointers at index 0 and 4 use entries 0 and 1 and do
  // not overlap, although the indexes are only 4 bytes apart.
  w->words[slot] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  return TRUE;
}

BOOL APIENTRY VwSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask) {
  ULONG v = VwQueryWindowULong(hwnd, index);
  // Bits outside the mask keep their value: 0xF0 with data 0x35 and mask 0x0F becomes 0xF5.
  return VwSetWindowULong(hwnd, index, (v & ~flMask) | (flData & flMask));
}

// ---- Text ----

BOOL APIENTRY VwSetWindowText(HWND hwnd, PCSZ pszText) {
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.pszText = const_cast<PSZ>(pszText ? pszText : "");
  wp.cchText = static_cast<ULONG>(std::strlen(wp.pszText));
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (!windowOrError(hwnd)) return FALSE;
  // The text is set by message, so a window class can treat it in its own way; VwDefWindowProc
  // stores it and answers 1. The result is whatever the window answered.
  return sendLocked(lk, hwnd, WM_SETWINDOWPARAMS, MPFROMP(&wp), nullptr) ? TRUE : FALSE;
}

LONG APIENTRY VwQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer) {
  if (!pchBuffer || cchBufferMax <= 0) return 0;
  // Emptied first, so the caller finds an empty string if the window is unknown or does not
  // answer.
  pchBuffer[0] = 0;
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.cchText = static_cast<ULONG>(cchBufferMax);
  wp.pszText = pchBuffer;
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (!windowOrError(hwnd)) return 0;
  sendLocked(lk, hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&wp), nullptr);
  // The window's own procedure may have filled the buffer to the last byte, and strlen needs a
  // terminator.
  pchBuffer[cchBufferMax - 1] = 0;
  return static_cast<LONG>(std::strlen(pchBuffer));
}

LONG APIENTRY VwQueryWindowTextLength(HWND hwnd) {
  WNDPARAMS wp{};
  wp.fsStatus = WPM_CCHTEXT;
  std::unique_lock<std::mutex> lk(wmState().mu);
  if (!windowOrError(hwnd)) return 0;
  sendLocked(lk, hwnd, WM_QUERYWINDOWPARAMS, MPFROMP(&wp), nullptr);
  // The count starts at 0, so a window that ignores the query has length 0.
  return static_cast<LONG>(wp.cchText);
}

// ---- Position and state ----

BOOL APIENTRY VwSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) try {
  std::unique_lock<std::mutex> lk(wmState().mu);
  return setWindowPos(lk, hwnd, hwndInsertBehind, x, y, cx, cy, fl);
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return FALSE;
}

BOOL APIENTRY VwSetMultWindowPos(HAB, PSWP pswp, ULONG cswp) try {
  if (!pswp && cswp) return FALSE;
  std::unique_lock<std::mutex> lk(wmState().mu);
  BOOL ok = TRUE;
  // The entries are applied one after another. One that fails does not stop the rest, but makes
  // the result FALSE.
  for (ULONG i = 0; i < cswp; ++i)
    if (!setWindowPos(lk, pswp[i].hwnd, pswp[i].hwndInsertBehind, pswp[i].x, pswp[i].y, pswp[i].cx, pswp[i].cy,
                      pswp[i].fl))
      ok = FALSE;
  return ok;
} catch (const std::bad_alloc &) {
  setError(VGERR_INSUFFICIENT_MEMORY);
  return FALSE;
}

BOOL APIENTRY VwQueryWindowPos(HWND hwnd, PSWP pswp) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w || !pswp) {
    setError(w ? VWERR_NULL_POINTER : VWERR_INVALID_HWND);
    return FALSE;
  }
  *pswp = SWP{};
  pswp->hwnd = w->hwnd;
  pswp->x = w->x;
  pswp->y = w->y;
  pswp->cx = w->cx;
  pswp->cy = w->cy;
  // Tells the window's own style: a window inside a hidden parent still reports SWP_SHOW, while
  // VwIsWindowVisible looks at the ancestors too.
  pswp->fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
  if (w->style & WS_MINIMIZED) pswp->fl |= SWP_MINIMIZE;
  if (w->style & WS_MAXIMIZED) pswp->fl |= SWP_MAXIMIZE;
  pswp->hwndInsertBehind = HWND_TOP;
  if (auto p = findWindow(w->parent)) {
    auto it = std::find(p->children.begin(), p->children.end(), w->hwnd);
    // The sibling just in front, which is what insertChild expects as behind; the topmost window
    // reports HWND_TOP.
    if (it != p->children.end() && it != p->children.begin()) pswp->hwndInsertBehind = *(it - 1);
  }
  return TRUE;
}

BOOL APIENTRY VwQueryWindowRect(HWND hwnd, PRECTL prcl) {
  bool foreign;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    foreign = isForeign(hwnd);
  }
  if (foreign) {
    ForeignWindow fw;
    if (!foreignWindow(hwnd, fw) || !prcl) {
      setLastError(prcl ? VWERR_INVALID_HWND : VWERR_NULL_POINTER);
      return FALSE;
    }
    *prcl = RECTL{0, 0, fw.rect.width(), fw.rect.height()};
    return TRUE;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w || !prcl) {
    setError(w ? VWERR_NULL_POINTER : VWERR_INVALID_HWND);
    return FALSE;
  }
  *prcl = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

BOOL APIENTRY VwMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
  // Another process's window by its place on the screen.
  bool foreignFrom, foreignTo;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    foreignFrom = isForeign(hwndFrom);
    foreignTo = isForeign(hwndTo);
  }
  ForeignWindow ff, ft;
  if ((foreignFrom && !foreignWindow(hwndFrom, ff)) || (foreignTo && !foreignWindow(hwndTo, ft))) {
    setLastError(VWERR_INVALID_HWND);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  auto f = foreignFrom ? nullptr : findWindow(hwndFrom ? hwndFrom : HWND_DESKTOP);
  auto t = foreignTo ? nullptr : findWindow(hwndTo ? hwndTo : HWND_DESKTOP);
  if ((!f && !foreignFrom) || (!t && !foreignTo) || (!prgptl && cwpt > 0)) {
    setError(VWERR_INVALID_HWND);
    return FALSE;
  }
  // For a foreign window the rectangle's corner is the origin; for one of this process
  // screenOrigin overwrites these values next. From a window at 100,50 to one at 30,20 the point
  // 5,5 becomes 75,35.
  int32_t fx = ff.rect.xl, fy = ff.rect.yb, tx = ft.rect.xl, ty = ft.rect.yb;
  if (f) screenOrigin(*f, fx, fy);
  if (t) screenOrigin(*t, tx, ty);
  for (LONG i = 0; i < cwpt; ++i) {
    prgptl[i].x += fx - tx;
    prgptl[i].y += fy - ty;
  }
  return TRUE;
}

BOOL APIENTRY VwShowWindow(HWND hwnd, BOOL fShow) {
  return VwSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL APIENTRY VwIsWindowVisible(HWND hwnd) {
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    if (!isForeign(hwnd)) {
      auto w = findWindow(hwnd);
      return w && isShowing(*w) ? TRUE : FALSE;
    }
  }
  ForeignWindow fw;
  return foreignWindow(hwnd, fw) && fw.visible ? TRUE : FALSE;
}

BOOL APIENTRY VwEnableWindow(HWND hwnd, BOOL fEnable) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  auto w = windowOrError(hwnd, kNotDesktop);
  if (!w) return FALSE;
  bool enabled = !(w->style & WS_DISABLED);
  // No change means no WM_ENABLE. The comparison with 0 makes every non-zero fEnable count as
  // true.
  if (enabled == (fEnable != 0)) return TRUE;
  if (fEnable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  publishTop(*w);
  sendLocked(lk, w->hwnd, WM_ENABLE, MPFROMLONG(fEnable ? 1 : 0), nullptr);
  touchActivity();
  return TRUE;
}

BOOL APIENTRY VwIsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  // Looks at the window's own style only; a disabled parent does not matter here.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL APIENTRY VwEnableWindowUpdate(HWND hwnd, BOOL fEnable) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd, kNotDesktop | kNotObject);
  if (!w) return FALSE;
  if (!fEnable) {
    if (w->style & WS_VISIBLE) {
      w->style &= ~WS_VISIBLE;
      // Remembers that the window was visible, so publishTop still reports it as shown although
      // WS_VISIBLE is off. A window that was hidden already is not marked.
      w->updateOff = true;
    }
  } else if (w->updateOff || !(w->style & WS_VISIBLE)) {
    // Also reached by a window that was simply hidden, which this makes visible. The whole window
    // is painted again, since painting may have been missed meanwhile; no WM_SHOW is sent.
    w->style |= WS_VISIBLE;
    w->updateOff = false;
    invalidateAll(w);
  }
  publishTop(*w);
  touchActivity();
  return TRUE;
}

// ---- Default window procedure ----

MRESULT APIENTRY VwDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Called without the state lock. Each case takes it in a small scope and lets go before calling
  // another window function, since the mutex is not recursive and such a call would block on it.
  switch (msg) {
    case WM_SETWINDOWPARAMS: {
      auto *wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
      if (!wp) return nullptr;
      if (wp->fsStatus & WPM_TEXT) {
        // cchText limits the length, so the text need not end in a zero; a zero before that ends
        // it early.
        std::string text = wp->pszText ? std::string(wp->pszText, strnlen(wp->pszText, wp->cchText)) : "";
        std::lock_guard<std::mutex> g(wmState().mu);
        auto w = findWindow(hwnd);
        if (!w) return nullptr;
        w->text = text;
        if (isTopLevel(*w)) display().titleWindow(w->hwnd, text);
      }
      return MRFROMLONG(1);
    }
    case WM_QUERYWINDOWPARAMS: {
      auto *wp = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
      if (!wp) return nullptr;
      std::string text;
      {
        std::lock_guard<std::mutex> g(wmState().mu);
        auto w = findWindow(hwnd);
        if (!w) return nullptr;
        text = w->text;
      }
      if ((wp->fsStatus & WPM_TEXT) && wp->pszText && wp->cchText > 0) {
        // cchText is the buffer size on the way in and the number of characters copied on the way
        // out: "Hello" with 4 gives "Hel" and 3.
        size_t n = std::min<size_t>(text.size(), wp->cchText - 1);
        std::memcpy(wp->pszText, text.data(), n);
        wp->pszText[n] = 0;
        wp->cchText = static_cast<ULONG>(n);
      } else if (wp->fsStatus & WPM_CCHTEXT) {
        wp->cchText = static_cast<ULONG>(text.size());
      }
      return MRFROMLONG(1);
    }
    // Closing only posts WM_QUIT; the window itself is not destroyed here.
    case WM_CLOSE: VwPostMsg(hwnd, WM_QUIT, nullptr, nullptr); return nullptr;
    case WM_PAINT: {
      HPS hps = VwBeginPaint(hwnd, 0, nullptr);
      if (hps) VwEndPaint(hps);
      return nullptr;
    }
    case WM_CHAR:
    case WM_HELP: {
      // Unhandled keys and help requests go up to the parent (the frame of a client).
      HWND parent = 0;
      {
        std::lock_guard<std::mutex> g(wmState().mu);
        auto w = findWindow(hwnd);
        if (!w) return nullptr;
        auto p = findWindow(w->parent);
        // A top-level window has the desktop as parent, so the message ends there. Below that,
        // each parent that leaves it to this procedure passes it on one level further.
        if (p && !p->desktop && !p->object) parent = p->hwnd;
      }
      return parent ? VwSendMsg(parent, msg, mp1, mp2) : nullptr;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN: {
      // A click into a window whose top-level window is inactive activates it.
      HWND top = 0;
      {
        std::lock_guard<std::mutex> g(wmState().mu);
        top = topLevelOf(hwnd);
        // Clearing top when the window is already active leaves out the activation call below.
        if (top && wmState().active == top) top = 0;
      }
      if (top) VwSetActiveWindow(HWND_DESKTOP, top);
      return nullptr;
    }
    case WM_MOUSEMOVE:
      // The arrow, unless a program hid the pointer (a null shape).
      if (!screenTable().pointer().hidden)
        VwSetPointer(HWND_DESKTOP, VwQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
      return MRFROMLONG(1);
    case WM_CONTROLPOINTER: return mp2;
    case WM_HITTEST: return MRFROMLONG(HT_NORMAL);
    case DM_DRAGOVER: return MRFROM2SHORT(DOR_NEVERDROP, 0);
    default: return nullptr;
  }
}

}  // extern "C"
