// Events and the main loop: the walk that hands queued events to window handlers, the event
// the caller takes, the merging of repaint and motion events, posting, and the pointer
// exports. The loop's state is module data key 1 of the application; the current event
// lives there until it is released (its release callback runs then, without the lock).
#include "zfint.hpp"

namespace zf {

namespace {

constexpr uint16_t kLoopStateKey = 1;

ZfLoopState *loopState() { return static_cast<ZfLoopState *>(ZFQUERYMODULEDATA(-1, kLoopStateKey)); }

void setCurrent(ZfLoopState *ls, ZFHWND window, const EventNode &ev) {
  ls->window = window;
  ls->sourceKind = ev.sourceKind;
  ls->sourceId = ev.sourceId;
  ls->type = ev.type;
  ls->reserved = 0;
  ls->value1 = ev.value1;
  ls->value2 = ev.value2;
  ls->release = ev.release;
}

ZFEVENT eventOf(ZFHWND window, const EventNode &ev) {
  ZFEVENT e{};
  e.window = window;
  e.sourceKind = ev.sourceKind;
  e.sourceId = ev.sourceId;
  e.type = ev.type;
  e.value1 = ev.value1;
  e.value2 = ev.value2;
  return e;
}

// Marks the current event done and calls its release callback; the caller holds no lock.
void releaseCurrent(ZfLoopState *ls) {
  EventNode ev{};
  ZFHWND window = 0;
  {
    RoutineLock lock;
    if (!lock || lib().initCount.load() == 0 || !ls->type) return;
    window = ls->window;
    ev.sourceKind = ls->sourceKind;
    ev.sourceId = ls->sourceId;
    ev.type = ls->type;
    ev.value1 = ls->value1;
    ev.value2 = ls->value2;
    ev.release = ls->release;
    ls->type = 0;
  }
  releaseEvent(window, ev);
}

bool mergeable(const EventNode &ev, const ZfWindowRecord &rec) {
  return ev.type == ZFEV_PAINT || (ev.type == ZFEV_MOTION && !(rec.style & ZFWS_ALLMOTION));
}

// Takes the window's first event (lock held): a run of repaint events, or of motion events,
// comes out as its last member, the others released. False when the queue is empty.
bool takeOne(uint32_t handle, EventNode &cur) {
  Node *n = store::find(handle, Kind::Window);
  if (!n || !store::takeEvent(n, &cur)) return false;
  bool lookedAgain = false;
  for (;;) {
    n = store::find(handle, Kind::Window);
    const ZfWindowRecord *rec = windowRecord(n);
    if (!rec || !mergeable(cur, *rec)) break;
    EventNode next{};
    if (store::peekEvent(n, &next)) {
      if (next.type != cur.type) break;
      const EventNode replaced = cur;
      store::takeEvent(n, &cur);
      if (replaced.release) {
        LockSuspension unlocked;
        releaseEvent(handle, replaced);
      }
      continue;
    }
    // The queue is empty: a repaint the window system has only marked joins the run.
    if (lookedAgain) break;
    lookedAgain = true;
    convertPaintMark(n);
  }
  return true;
}

bool ownWindowWithHandler(const ZfWindowRecord *rec) {
  return rec && rec->handler && static_cast<PID>(rec->app) == selfPid();
}

enum class Walk { Done, Exit };

// Hands every queued event of the windows with handlers (but the caller's window) to its
// handler, in the store's order; starts again whenever windows came or went meanwhile.
// The caller holds the lock once (ApiLock); handlers run without it.
Walk runHandlers(ZfLoopState *ls, ZFHWND skip, uint32_t &restoreChanged) {
  Library &l = lib();
  for (bool restart = true; restart;) {
    restart = false;
    if (l.windowsChanged) restoreChanged = 1;
    l.windowsChanged = 0;
    for (Node *w = store::root(kWindowList)->firstChild; w && !restart;
         w = restart ? nullptr : store::nextNode(w, 1, 0, 0)) {
      const uint32_t h = w->handle;
      if (h == skip || !ownWindowWithHandler(windowRecord(w))) continue;
      EventNode ev{};
      while (takeOne(h, ev)) {
        Node *n = store::find(h, Kind::Window);
        const ZfWindowRecord *rec = windowRecord(n);
        setCurrent(ls, h, ev);
        if (rec && rec->handler) {
          const ZFEVENTPROC handler = rec->handler;
          void *userData = n->slot[kSlotUser];
          ZFEVENT e = eventOf(h, ev);
          LockSuspension unlocked;
          handler(&e, userData);
        }
        if (ls->exit) return Walk::Exit;
        {
          LockSuspension unlocked;
          releaseCurrent(ls);
        }
        if (l.windowsChanged) break;
      }
      if (l.windowsChanged) {
        restoreChanged = 1;
        restart = true;
      }
    }
  }
  return Walk::Done;
}

// One event for the caller (lock held): of the given window, or of the first window
// without a handler that has one.
bool takeForCaller(ZFHWND window, EventNode &ev, ZFHWND &from, uint32_t &restoreChanged) {
  if (window) {
    from = window;
    return takeOne(window, ev);
  }
  Library &l = lib();
  for (bool restart = true; restart;) {
    restart = false;
    if (l.windowsChanged) restoreChanged = 1;
    l.windowsChanged = 0;
    for (Node *w = store::root(kWindowList)->firstChild; w; w = store::nextNode(w, 1, 0, 0)) {
      const ZfWindowRecord *rec = windowRecord(w);
      if (!rec || rec->handler || static_cast<PID>(rec->app) != selfPid()) continue;
      const uint32_t h = w->handle;
      if (takeOne(h, ev)) {
        from = h;
        return true;
      }
      if (l.windowsChanged) {
        restart = true;
        break;
      }
    }
  }
  return false;
}

uint16_t post(ZFHWND window, uint16_t type, int32_t value1, ZFPTRVAL value2, uint16_t sourceKind, uint16_t sourceId,
              ZFRELEASEPROC release) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  return produceEvent(n, sourceKind, sourceId, type, value1, value2, release) ? 1 : 0;
}

uint16_t pointer(ZFHWND window, int kind, int32_t x, int32_t y) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::lookup(window, Kind::Window);
  if (!n) return 0;
  pointerRequest(n, kind, x, y);
  return 1;
}

}  // namespace

void releaseEvent(ZFHWND window, const EventNode &ev) {
  if (!ev.release) return;
  ZFEVENT e = eventOf(window, ev);
  ev.release(0, &e);
}

}  // namespace zf

using namespace zf;

extern "C" {

uint16_t ZFUSERNEXTEVENT(ZFHWND window, ZFEVENT *out, uint32_t wait) {
  ZfLoopState *ls = nullptr;
  uint32_t restoreChanged = 0;
  {
    ApiLock lock;
    if (!lock || !(ls = loopState())) return 0;
    if (ls->depth == 0) lib().windowsChanged = 0;
    restoreChanged = lib().windowsChanged;
    ++ls->depth;
  }
  EventNode ev{};
  ZFHWND from = 0;
  bool got = false, asked = false, alive = true;
  for (;;) {
    releaseCurrent(ls);
    ApiLock lock;
    if (!lock) {
      alive = false;
      break;
    }
    // From here on every queued event wakes the wait below.
    resetWake();
    if (runHandlers(ls, window, restoreChanged) == Walk::Exit) break;
    if (!ls->handlersOnly && takeForCaller(window, ev, from, restoreChanged)) {
      setCurrent(ls, from, ev);
      got = true;
      break;
    }
    if (!asked) {
      asked = true;
      if (!convertFirstPaintMark() && wait) {
        lock.release();
        waitForEvents();
      }
      continue;
    }
    if (!wait) break;
    asked = false;
  }
  if (alive) {
    ApiLock lock;
    if (lock) {
      --ls->depth;
      lib().windowsChanged = restoreChanged;
    }
  }
  if (out) {
    if (got) {
      *out = eventOf(from, ev);
    } else {
      out->window = 0;
    }
  }
  return got ? 1 : 0;
}

uint16_t ZFUSERMAIN(void) {
  ZfLoopState *ls = nullptr;
  {
    ApiLock lock;
    if (!lock || !(ls = loopState())) return 0;
    ls->exit = 0;
    ls->handlersOnly = 0;
  }
  for (;;) {
    {
      ApiLock lock;
      if (!lock) return 0;
      if (ls->exit) {
        ls->exit = 0;
        return ls->exitCode;
      }
    }
    ZFUSERNEXTEVENT(0, nullptr, 1);
  }
}

uint16_t ZFUSEREXIT(uint16_t code) {
  ApiLock lock;
  ZfLoopState *ls = lock ? loopState() : nullptr;
  if (!ls) return 0;
  ls->exit = 1;
  ls->exitCode = code;
  return 1;
}

uint16_t ZFUSERPROCESSEVENTS(uint32_t handlersOnly) {
  ZfLoopState *ls = nullptr;
  {
    ApiLock lock;
    if (!lock || !(ls = loopState())) return 0;
    ls->handlersOnly = handlersOnly;
  }
  while (ZFUSERNEXTEVENT(0, nullptr, 0)) {}
  ApiLock lock;
  if (lock) ls->handlersOnly = 0;
  return 1;
}

uint16_t ZFUSERPOSTEVENT(ZFHWND window, uint16_t type, int32_t value1, ZFPTRVAL value2, uint16_t sourceKind,
                         uint16_t sourceId) {
  return post(window, type, value1, value2, sourceKind, sourceId, nullptr);
}

uint16_t ZFUSERCTLPOSTEVENT(ZFHWND window, uint16_t type, int32_t value1, ZFPTRVAL value2, uint16_t sourceKind,
                            uint16_t sourceId, ZFRELEASEPROC release) {
  return post(window, type, value1, value2, sourceKind, sourceId, release);
}

uint16_t ZFUSERGRABPOINTER(ZFHWND window) { return pointer(window, kPointerCapture, 0, 0); }

uint16_t ZFUSERRELEASEPOINTER(ZFHWND window) { return pointer(window, kPointerRelease, 0, 0); }

uint16_t ZFUSERMOVEPOINTER(ZFHWND window, ZFR_POINT *point) {
  const uint16_t r = check(point, ZFRT_POINT);
  if (r != ZFERR_OK) return r;
  return pointer(window, kPointerMove, point->x, point->y);
}

}  // extern "C"
