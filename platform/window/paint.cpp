// Painting: update regions, WM_PAINT, begin/end paint, window presentation spaces through
// the provider (a built-in one that fills rectangles and draws pointers), scrolling, the
// desktop update lock and draw targets.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

// Adds rgn, given in w's own coordinates, to the area that w still has to paint; wmState().mu must
// be held. The region is first cut to the window's size, so a rectangle wholly outside it changes
// nothing. The desktop collects no update region here: its share is passed down to its children.
void invalidateLocked(const WindowPtr &w, const Region &rgn, bool includeChildren) {
  if (!w || !w->alive || w->object) return;
  Region r = rgn;
  r.intersect(Rect{0, 0, w->cx, w->cy});
  if (r.empty()) return;
  if (w->desktop) {
    for (HWND c : w->children)
      if (auto cw = findWindow(c)) {
        // Moves the region into the child's coordinates. A rectangle {10,10,50,50} over a child at
        // (20,30) becomes {-10,-20,30,20}, and the recursive call cuts off the negative part.
        Region cr = r;
        cr.offset(-cw->x, -cw->y);
        invalidateLocked(cw, cr, true);
      }
    return;
  }
  for (const auto &rc : r.rects()) w->update.add(rc);
  ++w->updateSerial;
  // Children are painted again when asked, or when the parent paints over them.
  if (includeChildren || !(w->style & WS_CLIPCHILDREN)) {
    for (HWND c : w->children) {
      auto cw = findWindow(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      Region cr = r;
      cr.offset(-cw->x, -cw->y);
      invalidateLocked(cw, cr, includeChildren);
    }
  }
  // No WM_PAINT is posted here. The pending region itself is what windowToPaint looks for, so it
  // must be recorded before the queue is woken.
  wakeQueue(w->queue);
  touchActivity();
}

// Repaints what w covered, with rectInParent in the parent's coordinates. The parent is
// invalidated without asking for its children, so under WS_CLIPCHILDREN the siblings would be
// missed; the loop below reaches them. An area reported twice does no harm, since regions merge.
void invalidateParentArea(const Window &w, const Rect &rectInParent) {
  auto p = findWindow(w.parent);
  if (!p) return;
  if (p->desktop) return;  // the screen is composed again from the windows below
  invalidateLocked(p, Region(rectInParent), false);
  // Siblings that the window covered show again.
  for (HWND c : p->children) {
    if (c == w.hwnd) continue;
    auto cw = findWindow(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    Rect i = rectInParent.intersect(windowRectInParent(*cw));
    if (i.empty()) continue;
    invalidateLocked(cw, Region(i.offset(-cw->x, -cw->y)), true);
  }
}

// Picks the next window of queue q to get WM_PAINT, or null when none is due. The one nearest the
// top of the tree wins, so a parent paints before its children can be painted over by it. A filter
// admits that window and its descendants, found by walking up the parents from each candidate.
WindowPtr windowToPaint(const QueuePtr &q, HWND filter) {
  WindowPtr best;
  int bestDepth = 0;
  for (auto &[h, w] : wmState().windows) {
    if (!w->alive || w->queue != q || w->update.empty() || w->updateOff) continue;
    if (!isShowing(*w)) continue;
    if (filter) {
      bool in = false;
      for (HWND x = h; x;) {
        if (x == filter) {
          in = true;
          break;
        }
        auto xw = findWindow(x);
        x = xw ? xw->parent : 0;
      }
      if (!in) continue;
    }
    Region u = w->update;
    u.intersect(Rect{0, 0, w->cx, w->cy});
    if (u.empty()) {
      // What is left lies outside the window, for example {60,0,80,10} after a shrink to 50 wide.
      // It can't be painted, so it is dropped rather than examined on each later search.
      w->update.clear();
      continue;
    }
    int d = depthOf(*w);
    if (!best || d < bestDepth) {
      best = w;
      bestDepth = d;
    }
  }
  return best;
}

bool drawTargetLocked(const Window &w, DrawTarget &out, const Region *limit) {
  out = DrawTarget{};
  out.hwnd = w.hwnd;
  if (w.desktop) {
    out.surface = screenTable().desktop();
    if (!out.surface) return false;
    out.clip = Region(out.surface->bounds());
    if (limit) out.clip.intersect(*limit);
    return true;
  }
  WindowPtr top;
  int32_t ox = 0, oy = 0;
  if (!originInTop(w, ox, oy, top) || !top->surface) return false;
  out.surface = top->surface;
  out.dx = ox;
  out.dy = oy;
  Region clip(Rect{ox, oy, ox + w.cx, oy + w.cy});
  // Within every ancestor below the top-level window, and visible all the way up.
  bool visible = true;
  int32_t ax = ox, ay = oy;  // origin of the current node in top coordinates
  WindowPtr node = findWindow(w.hwnd);
  // Climbs from w to the top-level window, narrowing the clip at each step. The loop stops before
  // top, so top's own WS_VISIBLE is not looked at. The guard ends the walk if the parent links
  // ever form a loop.
  for (int guard = 0; node && node != top && guard < 1000; ++guard) {
    if (!(node->style & WS_VISIBLE)) visible = false;
    auto parent = findWindow(node->parent);
    if (!parent) break;
    // The parent's origin in surface coordinates. With the node at (25,35) there and at (5,5) in
    // its parent, the parent starts at (20,30), and a sibling's position is added to that.
    int32_t px = ax - node->x, py = ay - node->y;
    if (node->style & WS_CLIPSIBLINGS) {
      for (HWND sib : parent->children) {
        // Children are listed from the front to the back, so the siblings before this node cover
        // it and those after it don't.
        if (sib == node->hwnd) break;  // only those above
        auto sw = findWindow(sib);
        if (sw && (sw->style & WS_VISIBLE))
          clip.subtract(Rect{px + sw->x, py + sw->y, px + sw->x + sw->cx, py + sw->y + sw->cy});
      }
    }
    if (parent != top)
      clip.intersect(Rect{px, py, px + parent->cx, py + parent->cy});
    else
      clip.intersect(Rect{0, 0, top->cx, top->cy});
    ax = px;
    ay = py;
    node = parent;
  }
  // An empty clip instead of a failure lets programs draw to a hidden window: the calls succeed
  // and nothing appears.
  if (!visible) clip.clear();
  if (w.style & WS_CLIPCHILDREN)
    for (HWND c : w.children) {
      auto cw = findWindow(c);
      if (cw && (cw->style & WS_VISIBLE))
        clip.subtract(Rect{ox + cw->x, oy + cw->y, ox + cw->x + cw->cx, oy + cw->y + cw->cy});
    }
  if (limit) {
    Region l = *limit;
    l.offset(ox, oy);
    clip.intersect(l);
  }
  out.clip = std::move(clip);
  return true;
}

// Takes wmState().mu itself, so a caller that already holds it must use drawTargetLocked. The clip
// is a snapshot and doesn't follow later moves of the window.
bool windowDrawTarget(HWND hwnd, DrawTarget &out, const Region *limit) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w) return false;
  return drawTargetLocked(*w, out, limit);
}

DrawTarget screenDrawTarget() {
  DrawTarget t;
  t.surface = display().screen();
  t.clip = Region(t.surface->bounds());
  t.screen = true;
  return t;
}

bool windowScreenRect(HWND hwnd, Rect &out) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = findWindow(hwnd);
  if (!w) return false;
  int32_t x, y;
  screenOrigin(*w, x, y);
  out = Rect{x, y, x + w->cx, y + w->cy};
  return true;
}

// ---- The built-in presentation spaces ----

namespace {

// Keeps only the window handle and the paint clip for each space, and works out the surface and
// visible area again on every draw, so moving, covering or hiding the window takes effect at once.
// mu_ guards the table alone and is released before the window lock or a surface lock is taken.
class BuiltinPs : public PsProvider {
 public:
  HPS create(HWND hwnd, bool screen, const Region *paintClip) override {
    std::lock_guard<std::mutex> g(mu_);
    Ps ps;
    ps.hwnd = hwnd;
    ps.screen = screen;
    // A null clip means no limit, whereas an empty region lets nothing through. hasClip keeps the
    // two apart.
    if (paintClip) {
      ps.hasClip = true;
      ps.clip = *paintClip;
    }
    HPS h = next_++;
    table_[h] = ps;
    return h;
  }
  bool release(HPS hps) override {
    std::lock_guard<std::mutex> g(mu_);
    return table_.erase(hps) > 0;
  }
  bool setPaintClip(HPS hps, const Region *paintClip) override {
    std::lock_guard<std::mutex> g(mu_);
    auto it = table_.find(hps);
    if (it == table_.end()) return false;
    it->second.hasClip = paintClip != nullptr;
    it->second.clip = paintClip ? *paintClip : Region();
    return true;
  }
  // Gives 0 both for an unknown handle and for a screen space.
  HWND window(HPS hps) override {
    std::lock_guard<std::mutex> g(mu_);
    auto it = table_.find(hps);
    return it == table_.end() || it->second.screen ? 0 : it->second.hwnd;
  }
  bool fillRect(HPS hps, const RECTL &rcl, LONG color) override {
    DrawTarget t;
    // The target must be found before the surface is locked. target() may take wmState().mu, and
    // VwScrollWindow locks the surface while holding that mutex, so the opposite order here could
    // deadlock.
    if (!target(hps, t)) return false;
    Rect r{rcl.xLeft + t.dx, rcl.yBottom + t.dy, rcl.xRight + t.dx, rcl.yTop + t.dy};
    std::lock_guard<std::mutex> g(t.surface->mutex());
    t.surface->fill(t.clip, r, colorOf(color));
    return true;
  }
  // Draws a cx by cy block whose first row lands at y and the next at y + 1. Pels whose mask byte
  // is 0 are left as they were, and a null mask draws the whole block.
  bool drawPels(HPS hps, int32_t x, int32_t y, int32_t cx, int32_t cy, const uint32_t *pels,
                const uint8_t *mask) override {
    DrawTarget t;
    if (!target(hps, t)) return false;
    std::lock_guard<std::mutex> g(t.surface->mutex());
    for (int32_t j = 0; j < cy; ++j)
      for (int32_t i = 0; i < cx; ++i) {
        // Rows are packed without padding: with cx = 16, column 3 of row 2 is entry 35.
        size_t k = static_cast<size_t>(j) * static_cast<size_t>(cx) + static_cast<size_t>(i);
        if (mask && !mask[k]) continue;
        int32_t sx = x + i + t.dx, sy = y + j + t.dy;
        if (t.clip.contains(sx, sy)) t.surface->row(sy)[sx] = pels[k] & 0xFFFFFFu;
      }
    // Reports the whole block as changed, including pels that the mask or clip held back.
    t.surface->touch(Rect{x, y, x + cx, y + cy}.offset(t.dx, t.dy));
    return true;
  }

 private:
  struct Ps {
    HWND hwnd = 0;
    // When set, target() uses the screen and ignores both hwnd and clip.
    bool screen = false;
    bool hasClip = false;
    Region clip;
  };
  bool target(HPS hps, DrawTarget &t) {
    Ps ps;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = table_.find(hps);
      if (it == table_.end()) return false;
      // Copied out so that mu_ is free again before windowDrawTarget takes the window lock.
      ps = it->second;
    }
    if (ps.screen) {
      t = screenDrawTarget();
      return true;
    }
    return windowDrawTarget(ps.hwnd, t, ps.hasClip ? &ps.clip : nullptr);
  }
  std::mutex mu_;
  std::unordered_map<HPS, Ps> table_;
  HPS next_ = 0x00F00001;
};

BuiltinPs &builtinPs() {
  // Never deleted, so it stays usable by code that still runs while the program's static objects
  // are destroyed.
  static BuiltinPs *p = new BuiltinPs;
  return *p;
}

std::atomic<PsProvider *> g_provider{nullptr};
std::atomic<AccelTranslator> g_accel{nullptr};

// Presentation spaces handed out by VwBeginPaint: created here (true) or the caller's.
std::mutex g_paintMu;
std::unordered_map<HPS, bool> g_paintPs;

}  // namespace

// Later calls look up every handle in the provider installed at that moment, so change it only
// while no spaces are in use.
void setPsProvider(PsProvider *provider) { g_provider = provider; }
PsProvider &psProvider() {
  PsProvider *p = g_provider.load();
  return p ? *p : builtinPs();
}
void setAccelTranslator(AccelTranslator fn) { g_accel = fn; }
AccelTranslator accelTranslator() { return g_accel.load(); }

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

// Takes over the window's pending region: it becomes the clip of the space and is removed from the
// window, which keeps windowToPaint from choosing it again. Anything invalidated from then on
// waits for the next paint. With nothing pending, the clip is empty and drawing has no effect.
HPS APIENTRY VwBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
  Region upd;
  HWND real;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = windowOrError(hwnd, kNotObject);
    if (!w) return 0;
    real = w->hwnd;
    upd = w->update;
    upd.intersect(Rect{0, 0, w->cx, w->cy});
    w->update.clear();
    ++w->updateSerial;
    touchActivity();
  }
  Rect b = upd.bounds();
  // Only the bounding box: for {0,0,10,10} and {50,50,60,60} it is {0,0,60,60}, though the clip
  // still leaves out the gap.
  if (prclPaint) *prclPaint = RECTL{b.xl, b.yb, b.xr, b.yt};
  PsProvider &pp = psProvider();
  if (hps) {
    if (!pp.setPaintClip(hps, &upd)) {
      setLastError(VWERR_INVALID_HPS);
      return 0;
    }
    std::lock_guard<std::mutex> g(g_paintMu);
    // False marks the space as the caller's, so VwEndPaint lifts the clip but doesn't release it.
    g_paintPs[hps] = false;
    return hps;
  }
  HPS made = pp.create(real, false, &upd);
  if (made) {
    std::lock_guard<std::mutex> g(g_paintMu);
    g_paintPs[made] = true;
  }
  return made;
}

// Must follow a VwBeginPaint that returned this handle. The entry is removed here, so a second
// call for the same paint fails with VWERR_INVALID_HPS.
BOOL APIENTRY VwEndPaint(HPS hps) {
  bool created;
  {
    std::lock_guard<std::mutex> g(g_paintMu);
    auto it = g_paintPs.find(hps);
    if (it == g_paintPs.end()) {
      setLastError(VWERR_INVALID_HPS);
      return FALSE;
    }
    created = it->second;
    g_paintPs.erase(it);
  }
  PsProvider &pp = psProvider();
  return (created ? pp.release(hps) : pp.setPaintClip(hps, nullptr)) ? TRUE : FALSE;
}

// A null hwnd stands for the desktop and a null prcl for the whole window.
BOOL APIENTRY VwInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
  bool sync = false;
  HWND real;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = windowOrError(hwnd ? hwnd : HWND_DESKTOP);
    if (!w) return FALSE;
    real = w->hwnd;
    Rect r = prcl ? Rect{prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop} : Rect{0, 0, w->cx, w->cy};
    invalidateLocked(w, Region(r), fIncludeChildren != 0);
    sync = (w->style & WS_SYNCPAINT) && w->queue && w->queue->threadKey == threadKey();
  }
  // A WS_SYNCPAINT window is painted before the call returns, but only on the thread of its own
  // queue. This comes after the lock is released because VwUpdateWindow takes it again.
  if (sync) VwUpdateWindow(real);
  return TRUE;
}

BOOL APIENTRY VwValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  Rect r = prcl ? Rect{prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop} : Rect{0, 0, w->cx, w->cy};
  std::vector<std::pair<WindowPtr, Rect>> todo{{w, r}};
  while (!todo.empty()) {
    // Copies the entry, since pop_back destroys it and the pushes below may move the vector's
    // storage.
    auto [cw, cr] = todo.back();
    todo.pop_back();
    cw->update.subtract(cr);
    ++cw->updateSerial;
    if (fIncludeChildren)
      for (HWND c : cw->children)
        if (auto kid = findWindow(c)) todo.push_back({kid, cr.offset(-kid->x, -kid->y)});
  }
  touchActivity();
  return TRUE;
}

// Only reports the bounding box of what is pending; unlike VwBeginPaint, it leaves the region in
// place.
BOOL APIENTRY VwQueryUpdateRect(HWND hwnd, PRECTL prcl) {
  std::lock_guard<std::mutex> g(wmState().mu);
  auto w = windowOrError(hwnd);
  if (!w) return FALSE;
  Region u = w->update;
  u.intersect(Rect{0, 0, w->cx, w->cy});
  Rect b = u.bounds();
  if (prcl) *prcl = RECTL{b.xl, b.yb, b.xr, b.yt};
  return u.empty() ? FALSE : TRUE;
}

BOOL APIENTRY VwUpdateWindow(HWND hwnd) {
  // Paints the window and its descendants now, parents first.
  std::vector<HWND> order;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = windowOrError(hwnd);
    if (!w) return FALSE;
    std::vector<HWND> level{w->hwnd};
    while (!level.empty()) {
      std::vector<HWND> next;
      for (HWND h : level) {
        auto x = findWindow(h);
        if (!x) continue;
        order.push_back(h);
        next.insert(next.end(), x->children.begin(), x->children.end());
      }
      level.swap(next);
    }
  }
  for (HWND h : order) {
    bool need;
    {
      std::lock_guard<std::mutex> g(wmState().mu);
      auto x = findWindow(h);
      // Checked afresh for each window because the lock is not held while windows paint, and an
      // earlier WM_PAINT may have destroyed, hidden or already painted this one.
      need = x && !x->update.empty() && isShowing(*x) && !x->updateOff && x->queue;
    }
    if (need) {
      QMSG qm{h, WM_PAINT, nullptr, nullptr, 0, {0, 0}, 0};
      if (callerOwns(h))
        VwDispatchMsg(0, &qm);
      else
        VwSendMsg(h, WM_PAINT, nullptr, nullptr);
    }
  }
  return TRUE;
}

// Moves the pels inside the scroll area by (dx, dy) and works out what that uncovers. Returns 0 on
// failure, 1 when nothing was uncovered and 2 otherwise.
LONG APIENTRY VwScrollWindow(HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip, ULONG, PRECTL prclUpdate,
                             ULONG fs) {
  DrawTarget t;
  Region exposed;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = windowOrError(hwnd, kNotDesktop | kNotObject);
    if (!w) return 0;
    Rect whole{0, 0, w->cx, w->cy};
    Rect sc = prclScroll ? Rect{prclScroll->xLeft, prclScroll->yBottom, prclScroll->xRight, prclScroll->yTop} : whole;
    Rect cl = prclClip ? Rect{prclClip->xLeft, prclClip->yBottom, prclClip->xRight, prclClip->yTop} : whole;
    Rect area = sc.intersect(cl).intersect(whole);
    if (!drawTargetLocked(*w, t, nullptr)) return 0;
    if (!area.empty() && t.surface) {
      // Limits the copy to the scroll area and to the visible part of the window, so shifted pels
      // can't spill over their surroundings.
      Region dest(area.offset(t.dx, t.dy));
      dest.intersect(t.clip);
      std::lock_guard<std::mutex> sg(t.surface->mutex());
      t.surface->copyFrom(*t.surface, area.offset(t.dx, t.dy), area.xl + t.dx + dx, area.yb + t.dy + dy, &dest);
    }
    exposed = Region(area);
    // The area less its shifted self: scrolling {0,0,100,100} by dy = 10 uncovers {0,0,100,10}. A
    // diagonal scroll leaves an L shape, whose bounding box in prclUpdate is the whole area.
    exposed.subtract(area.offset(dx, dy));
    // Parts of the update region inside the area move with the pels.
    Region moved = w->update;
    // Pels that were out of date have now been copied elsewhere, so their new place needs painting
    // too. It is added to the old one: {0,0,10,10} pending with dy = 20 also marks {0,20,10,30}.
    moved.intersect(area);
    moved.offset(dx, dy);
    moved.intersect(area);
    for (const auto &r : moved.rects()) w->update.add(r);
    // Only children lying wholly inside the area move; one that sticks out stays put. Their
    // positions are changed directly, without a message.
    if (fs & SW_SCROLLCHILDREN)
      for (HWND c : w->children)
        if (auto cw = findWindow(c); cw && area.intersect(windowRectInParent(*cw)) == windowRectInParent(*cw)) {
          cw->x += dx;
          cw->y += dy;
        }
    // Comes after the children have moved, so that their share of the region is worked out from
    // the new positions. Without SW_INVALIDATERGN the caller has to paint the uncovered part
    // itself.
    if (fs & SW_INVALIDATERGN) invalidateLocked(w, exposed, (fs & SW_SCROLLCHILDREN) != 0);
  }
  Rect b = exposed.bounds();
  if (prclUpdate) *prclUpdate = RECTL{b.xl, b.yb, b.xr, b.yt};
  return exposed.empty() ? 1 : 2;
}

HPS APIENTRY VwGetPS(HWND hwnd) {
  HWND real = realWindow(hwnd);
  if (!real) {
    setLastError(VWERR_INVALID_HWND);
    return 0;
  }
  // The null clip allows drawing on the whole visible window, not just on its pending region as
  // with VwBeginPaint.
  return psProvider().create(real, false, nullptr);
}

BOOL APIENTRY VwReleasePS(HPS hps) {
  if (!psProvider().release(hps)) {
    setLastError(VWERR_INVALID_HPS);
    return FALSE;
  }
  return TRUE;
}

HPS APIENTRY VwGetScreenPS(HWND) { return psProvider().create(desktopWindow(), true, nullptr); }

BOOL APIENTRY VwFillRect(HPS hps, PRECTL prcl, LONG lColor) {
  if (!prcl) {
    setLastError(VWERR_NULL_POINTER);
    return FALSE;
  }
  // Any refusal by the provider is reported as a bad handle; with the built-in one that includes a
  // window that no longer exists or has no surface.
  if (!psProvider().fillRect(hps, *prcl, lColor)) {
    setLastError(VWERR_INVALID_HPS);
    return FALSE;
  }
  return TRUE;
}

// A null hwndLock asks to unlock.
BOOL APIENTRY VwLockWindowUpdate(HWND, HWND hwndLock) {
  // One lock for the screen, whichever process takes it; only its process unlocks it.
  std::lock_guard<std::mutex> g(wmState().mu);
  if (hwndLock) {
    auto w = windowOrError(hwndLock);
    if (!w) return FALSE;
    if (!display().lockUpdates(w->hwnd)) {
      setError(VWERR_WINDOW_LOCKED);
      return FALSE;
    }
    return TRUE;
  }
  if (display().unlockUpdates()) return TRUE;
  // Tells apart a lock that someone else holds and no lock at all.
  setError(screenTable().updatesLockedBy() ? VWERR_WINDOW_LOCKED : VWERR_WINDOW_NOT_LOCKED);
  return FALSE;
}

LONG APIENTRY VwQuerySysColor(HWND, LONG clr, LONG) {
  uint32_t rgb;
  if (!standardColor(clr, rgb)) return -1;
  return static_cast<LONG>(rgb);
}

}  // extern "C"
