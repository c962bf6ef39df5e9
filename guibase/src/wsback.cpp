// The window-system side of windows and dialogs: the routines that the window exports run
// on the window-system thread. Each looks its window up again by handle under the library
// lock, since the window may have gone while the caller waited. They keep the window's
// system record: its client area's place in the parent and its scales.
#include <new>

#include "zfint.hpp"

namespace zf {

MRESULT EXPENTRY windowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return VwDefWindowProc(hwnd, msg, mp1, mp2);
}

namespace {

// The lock of a routine on the window-system thread.
class RoutineLock {
 public:
  RoutineLock() : held_(lockTake()) {}
  ~RoutineLock() {
    if (held_) lockGive();
  }
  RoutineLock(const RoutineLock &) = delete;
  RoutineLock &operator=(const RoutineLock &) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

// The client area from the record's sides in the parent's client area, and its scales.
void place(Node *n) {
  ZfWindowRecord *rec = windowRecord(n);
  WindowSys *sys = windowSys(n);
  if (!rec || !sys) return;
  const Sides s = placeSides(areaOf(parentWindow(*rec)), *rec);
  sys->x = s.left;
  sys->y = s.bottom;
  sys->cx = s.right - s.left;
  sys->cy = s.top - s.bottom;
  double xs = 1.0, ys = 1.0;
  scalesOf(*rec, sys->cx, sys->cy, xs, ys);
  sys->xscale = xs;
  sys->yscale = ys;
}

}  // namespace

uint16_t createWindowSide(uint32_t handle) {
  Node *n = store::lookup(handle, Kind::Window);
  if (!n) return 0;
  void *block = store::allocSlot(n, kSlotSystem, sizeof(WindowSys));
  if (!block && !n->slot[kSlotSystem]) return 0;
  if (block) new (block) WindowSys{};
  return callSync([handle]() -> uint16_t {
    RoutineLock lock;
    Node *w = lock ? store::find(handle, Kind::Window) : nullptr;
    if (!w) return 0;
    place(w);
    return 1;
  });
}

uint16_t destroyWindowSide(uint32_t handle) {
  return callSync([handle]() -> uint16_t {
    RoutineLock lock;
    return lock && store::find(handle, Kind::Window) ? 1 : 0;
  });
}

uint16_t changeWindow(uint32_t handle, uint32_t mask) {
  return callSync([handle, mask]() -> uint16_t {
    RoutineLock lock;
    Node *w = lock ? store::find(handle, Kind::Window) : nullptr;
    if (!w) return 0;
    if (mask & (kChangeGeometry | kChangeRect)) place(w);
    return 1;
  });
}

}  // namespace zf
