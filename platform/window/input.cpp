// Focus, activation and capture; the keyboard state; routing of keyboard and mouse input
// to windows (clicks and double clicks included); input hooks of a queue, of this process
// and of other processes.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "tarvex/txsys.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

bool isFrame(const Window &w) { return isTopLevel(w) || (w.cls && (w.cls->style & CS_FRAME)); }

// The windows that take part in activation for a focus window: its frames and its
// top-level window, innermost first.
std::vector<HWND> frameChain(HWND focus) {
  std::vector<HWND> chain;
  for (int guard = 0; focus && guard < 1000; ++guard) {
    auto w = findWindow(focus);
    if (!w || w->desktop || w->object) break;
    if (isFrame(*w)) chain.push_back(w->hwnd);
    focus = w->parent;
  }
  return chain;
}

bool contains(const std::vector<HWND> &v, HWND h) { return std::find(v.begin(), v.end(), h) != v.end(); }

// Top-level window that should become active when the given one goes away: the next one
// on the screen that shows and is enabled, whichever process's.
HWND nextActiveCandidate(HWND leaving) {
  for (const ScreenWindow &sw : screenTable().windows()) {
    if (sw.hwnd == leaving || !sw.shown || !sw.enabled) continue;
    if (isForeign(sw.hwnd)) return sw.hwnd;
    auto w = findWindow(sw.hwnd);
    if (w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !w->destroying && w->queue) return sw.hwnd;
  }
  return 0;
}

// The frame a document frame (a frame inside a client) hands the focus to when it goes: the
// uppermost of its sibling frames that shows, is enabled and is not minimised; 0 for none.
HWND siblingFrameBelow(const Window &w) {
  auto p = findWindow(w.parent);
  if (!p || p->desktop || p->object) return 0;
  for (HWND h : p->children) {
    auto s = findWindow(h);
    if (!s || s->hwnd == w.hwnd || !isFrame(*s) || s->destroying) continue;
    if ((s->style & WS_VISIBLE) && !(s->style & (WS_DISABLED | WS_MINIMIZED))) return s->hwnd;
  }
  return 0;
}

// Tells the process that held the focus before this one took it.
void tellLoser(const FocusState &before) {
  HWND h = before.focus ? before.focus : before.active;
  if (h && isForeign(h)) notifySlot(slotOf(h), "FOCUS");
}

}  // namespace

bool setFocusLocked(std::unique_lock<std::mutex> &lk, HWND hwnd, bool evenDisabled) {
  State &s = wmState();
  HWND newF = 0;
  if (hwnd) {
    auto nw = windowOrError(hwnd, kNotObject);
    if (!nw) return false;
    if (!nw->desktop) {
      if ((nw->style & WS_DISABLED) && !evenDisabled) return false;
      newF = nw->hwnd;
    }
  }
  HWND oldF = s.focus;
  if (oldF == newF) {
    // Another process may have taken the screen's focus meanwhile (its note is on the way).
    if (newF && screenTable().focus().focus != newF) tellLoser(display().takeFocus(FocusState{s.active, s.focus}));
    return true;
  }
  std::vector<HWND> oldChain = frameChain(oldF), newChain = frameChain(newF);
  if (oldChain.empty() && s.active) oldChain.push_back(s.active);
  s.focus = newF;
  s.active = newChain.empty() ? 0 : newChain.back();
  FocusState before;
  if (newF) {
    before = display().takeFocus(FocusState{s.active, s.focus});
    tellLoser(before);
  } else {
    screenTable().dropFocus();
  }
  for (HWND h : newChain)
    if (auto w = findWindow(h)) bringToTop(*w);
  touchActivity();
  HWND newInner = newChain.empty() ? 0 : newChain.front();
  HWND oldInner = !oldChain.empty() ? oldChain.front() : (isForeign(before.active) ? before.active : 0);
  if (oldF && findWindow(oldF)) sendLocked(lk, oldF, WM_SETFOCUS, MPFROMLONG(newF), MPFROMLONG(0));
  for (HWND h : oldChain)
    if (!contains(newChain, h) && findWindow(h)) sendLocked(lk, h, WM_ACTIVATE, MPFROMLONG(0), MPFROMLONG(newInner));
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (!contains(oldChain, *it) && findWindow(*it))
      sendLocked(lk, *it, WM_ACTIVATE, MPFROMLONG(1), MPFROMLONG(oldInner));
  if (newF && s.focus == newF && findWindow(newF)) sendLocked(lk, newF, WM_SETFOCUS, MPFROMLONG(oldF), MPFROMLONG(1));
  return true;
}

void windowGoing(std::unique_lock<std::mutex> &lk, HWND hwnd) {
  State &s = wmState();
  auto inside = [&](HWND h) {
    for (int guard = 0; h && guard < 1000; ++guard) {
      if (h == hwnd) return true;
      auto w = findWindow(h);
      h = w ? w->parent : 0;
    }
    return false;
  };
  if (s.capture && inside(s.capture)) {
    s.capture = 0;
    screenTable().setCapture(0);
  }
  bool focusIn = s.focus && inside(s.focus);
  bool activeIn = s.active && inside(s.active);
  if (!focusIn && !activeIn) return;
  auto w = findWindow(hwnd);
  HWND next = 0;
  if (w && !isTopLevel(*w) && !activeIn) {
    if (isFrame(*w)) next = siblingFrameBelow(*w);
    auto p = findWindow(w->parent);
    if (!next && p && !p->desktop && !p->object && (p->style & WS_VISIBLE)) next = p->hwnd;
  }
  if (!next) next = nextActiveCandidate(topLevelOf(hwnd) ? topLevelOf(hwnd) : hwnd);
  if (next && isForeign(next)) {
    // Another process's window: this process lets go and that one takes it.
    setFocusLocked(lk, 0);
    notifySlot(slotOf(next), "ACTIVATE\t" + std::to_string(next));
    return;
  }
  setFocusLocked(lk, next);
}

void focusTakenLocked(std::unique_lock<std::mutex> &lk) {
  State &s = wmState();
  if (!s.focus && !s.active) return;
  FocusState now = screenTable().focus();
  HWND holder = now.focus ? now.focus : now.active;
  if (holder && !isForeign(holder)) return;  // taken back meanwhile
  HWND oldF = s.focus;
  std::vector<HWND> oldChain = frameChain(oldF);
  if (oldChain.empty() && s.active) oldChain.push_back(s.active);
  s.focus = s.active = 0;
  touchActivity();
  if (oldF && findWindow(oldF)) sendLocked(lk, oldF, WM_SETFOCUS, MPFROMLONG(now.focus), MPFROMLONG(0));
  for (HWND h : oldChain)
    if (findWindow(h)) sendLocked(lk, h, WM_ACTIVATE, MPFROMLONG(0), MPFROMLONG(now.active));
}

void focusTaken() {
  std::unique_lock<std::mutex> lk(wmState().mu);
  focusTakenLocked(lk);
}

bool restoreFocus(HWND hwnd) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  return setFocusLocked(lk, hwnd, true);
}

bool activateLocked(std::unique_lock<std::mutex> &lk, HWND hwnd) {
  auto w = windowOrError(hwnd, kNotObject);
  if (!w) return false;
  if (w->desktop) return setFocusLocked(lk, 0);
  // Already active with the focus inside: nothing changes.
  for (HWND h = screenTable().focus().focus == wmState().focus ? wmState().focus : 0; h;) {
    if (h == w->hwnd) return true;
    auto hw = findWindow(h);
    h = hw ? hw->parent : 0;
  }
  return setFocusLocked(lk, w->hwnd);
}

// ---- Input hooks ----

bool runInputHooks(HAB hab, const QueuePtr &q, QMSG &qm, ULONG fs) {
  std::vector<PFNINPUTHOOK> chain;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    if (q)
      for (auto it = q->hooks.rbegin(); it != q->hooks.rend(); ++it) chain.push_back(it->fn);
    for (auto it = wmState().systemHooks.rbegin(); it != wmState().systemHooks.rend(); ++it) chain.push_back(it->fn);
  }
  for (const auto &h : foreignHooks()) chain.push_back(h.fn);
  for (PFNINPUTHOOK fn : chain)
    if (fn && fn(hab, &qm, fs)) return true;
  return false;
}

namespace {

// Delivers an input message to its window's queue; input that reaches no queue (the
// desktop, a disabled window) is still shown to the system-wide hooks, then dropped.
// Whether the window and its ancestors are enabled (a modal dialog disables its owner's
// frame, and with it every window inside).
bool enabledChain(const Window &w) {
  const Window *p = &w;
  for (int guard = 0; p && !p->desktop && guard < 1000; ++guard) {
    if (p->style & WS_DISABLED) return false;
    auto pp = findWindow(p->parent);
    p = pp.get();
  }
  return true;
}

void deliverInput(std::unique_lock<std::mutex> &lk, const WindowPtr &target, QMSG qm) {
  if (target && target->queue && target->queue->alive && enabledChain(*target)) {
    postLocked(target->queue, qm, true);
    return;
  }
  lk.unlock();
  runInputHooks(0, nullptr, qm, PM_REMOVE);
  lk.lock();
}

USHORT shiftFlags() {
  USHORT f = 0;
  if (wmState().keyState[VK_SHIFT] & 0x8000) f |= KC_SHIFT;
  if (wmState().keyState[VK_CTRL] & 0x8000) f |= KC_CTRL;
  if (wmState().keyState[VK_ALT] & 0x8000) f |= KC_ALT;
  return f;
}

// The deepest visible window under a screen point, top-level windows in z-order.
WindowPtr windowAt(int32_t x, int32_t y) {
  auto d = findWindow(HWND_DESKTOP);
  if (!d) return nullptr;
  WindowPtr cur = d;
  while (WindowPtr hit = visibleChildAt(*cur, x, y)) cur = hit;
  return cur;
}

}  // namespace

APIRET deliverKey(USHORT fs, USHORT ch, USHORT vk) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  ensureDesktop();
  State &s = wmState();
  // The shift keys' state goes with the key.
  for (auto [flag, key] : {std::pair{KC_SHIFT, VK_SHIFT}, std::pair{KC_CTRL, VK_CTRL}, std::pair{KC_ALT, VK_ALT}})
    if (!((fs & KC_VIRTUALKEY) && vk == key)) {
      if (fs & flag)
        s.keyState[key] |= 0x8000;
      else
        s.keyState[key] &= static_cast<uint16_t>(~0x8000);
    }
  if (fs & KC_VIRTUALKEY) {
    uint16_t &st = s.keyState[vk & 0xFF];
    if (fs & KC_KEYUP) {
      st &= static_cast<uint16_t>(~0x8000);
    } else {
      if (!(st & 0x8000)) st ^= 0x0001;
      st |= 0x8000;
    }
  }
  WindowPtr target = findWindow(s.focus);
  if (!target) target = findWindow(s.active);
  uintptr_t mp1 = static_cast<uintptr_t>(fs) | (static_cast<uintptr_t>(1) << 16);
  QMSG qm{target ? target->hwnd : 0,
          WM_CHAR,
          reinterpret_cast<MPARAM>(mp1),
          MPFROM2SHORT(ch, vk),
          TxMsCount(),
          s.pointer,
          0};
  deliverInput(lk, target, qm);
  return NO_ERROR;
}

APIRET deliverMouse(ULONG msg, LONG x, LONG y) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  ensureDesktop();
  State &s = wmState();
  s.pointer = POINTL{x, y};
  pointerMoved();
  // The capture is this process's while the screen says so.
  HWND cap = s.capture && screenTable().capture() == s.capture ? s.capture : 0;
  WindowPtr under = windowAt(x, y);
  if (under && under->desktop) under.reset();
  WindowPtr target = cap ? findWindow(cap) : under;
  if (target && target->desktop) target.reset();
  int32_t ox = 0, oy = 0;
  if (target) screenOrigin(*target, ox, oy);
  int32_t wx = x - ox, wy = y - oy;
  auto make = [&](ULONG m) {
    return QMSG{target ? target->hwnd : 0,
                m,
                MPFROM2SHORT(static_cast<USHORT>(wx), static_cast<USHORT>(wy)),
                MPFROM2SHORT(static_cast<USHORT>(HT_NORMAL), shiftFlags()),
                TxMsCount(),
                s.pointer,
                0};
  };
  if (msg == WM_MOUSEMOVE) {
    deliverInput(lk, target, make(WM_MOUSEMOVE));
    return NO_ERROR;
  }
  int b = msg == WM_BUTTON1DOWN || msg == WM_BUTTON1UP ? 0 : (msg == WM_BUTTON2DOWN || msg == WM_BUTTON2UP ? 1 : 2);
  ULONG downMsg = WM_BUTTON1DOWN + 3 * static_cast<ULONG>(b);
  auto &bs = s.buttons[b];
  HWND th = target ? target->hwnd : 0;
  if (msg == downMsg) {
    s.keyState[VK_BUTTON1 + b] |= 0x8000;
    int64_t now = nowMicros();
    LONG dblTime = sysValueLocked(SV_DBLCLKTIME);
    // Two presses on the same window make a double click, whichever window has taken the
    // capture after the first (a menu opened by it, say).
    HWND uh = under ? under->hwnd : 0;
    bool dbl = !bs.wasDbl && bs.lastDownTime >= 0 && bs.lastDownHwnd == uh &&
               now - bs.lastDownTime <= static_cast<int64_t>(dblTime) * 1000 && std::labs(bs.lastDownPos.x - x) <= 4 &&
               std::labs(bs.lastDownPos.y - y) <= 4;
    bs.down = true;
    bs.downHwnd = th;
    bs.downPos = POINTL{x, y};
    bs.wasDbl = dbl;
    bs.lastDownHwnd = uh;
    bs.lastDownPos = POINTL{x, y};
    bs.lastDownTime = now;
    deliverInput(lk, target, make(dbl ? downMsg + 2 : downMsg));
  } else {
    s.keyState[VK_BUTTON1 + b] &= static_cast<uint16_t>(~0x8000);
    bool click = bs.down && bs.downHwnd == th && !bs.wasDbl && std::labs(bs.downPos.x - x) <= 4 &&
                 std::labs(bs.downPos.y - y) <= 4;
    if (bs.wasDbl) bs.lastDownTime = -1;  // a third press starts afresh
    bs.down = false;
    deliverInput(lk, target, make(downMsg + 1));
    if (click && th && (target = findWindow(th)))
      deliverInput(lk, target, make(WM_BUTTON1CLICK + static_cast<ULONG>(b)));
  }
  return NO_ERROR;
}

namespace {

// Sends input to the process that owns window (a request of its port); false when that
// process is gone, and the input is delivered here instead (to no window: the hooks see it).
bool forward(HWND window, const std::string &request, APIRET &rc) {
  std::string reply;
  if (slotCall(slotOf(window), request, reply) != NO_ERROR) return false;
  rc = static_cast<APIRET>(std::strtoul(reply.c_str(), nullptr, 10));
  return true;
}

}  // namespace

APIRET injectKey(USHORT fs, USHORT ch, USHORT vk) {
  HWND to = 0;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    FocusState f = screenTable().focus();
    to = f.focus ? f.focus : f.active;
    if (to && !isForeign(to)) to = 0;
  }
  APIRET rc = NO_ERROR;
  if (to && forward(to, "KEYIN\t" + std::to_string(fs) + "\t" + std::to_string(ch) + "\t" + std::to_string(vk), rc))
    return rc;
  return deliverKey(fs, ch, vk);
}

APIRET injectMouse(ULONG msg, LONG x, LONG y) {
  ScreenTable &st = screenTable();
  HWND to = 0;
  {
    std::lock_guard<std::mutex> g(wmState().mu);
    display().setPointerPos(POINTL{x, y});
    wmState().pointer = POINTL{x, y};
    pointerMoved();
    to = st.capture();
    if (!to)
      for (const ScreenWindow &sw : st.windows())
        if (sw.shown && sw.rect.contains(x, y)) {
          to = sw.hwnd;
          break;
        }
    if (to && !isForeign(to)) to = 0;
  }
  APIRET rc = NO_ERROR;
  if (to && forward(to, "MOUSEIN\t" + std::to_string(msg) + "\t" + std::to_string(x) + "\t" + std::to_string(y), rc))
    return rc;
  return deliverMouse(msg, x, y);
}

}  // namespace tvx::wm

using namespace tvx;
using namespace tvx::wm;

extern "C" {

BOOL APIENTRY VwSetFocus(HWND, HWND hwndNewFocus) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  return setFocusLocked(lk, hwndNewFocus) ? TRUE : FALSE;
}

namespace {

// A window the screen names: another process's, or a live one of this process.
HWND liveOrForeign(HWND h) { return h && (isForeign(h) || findWindow(h)) ? h : 0; }

}  // namespace

HWND APIENTRY VwQueryFocus(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return liveOrForeign(screenTable().focus().focus);
}

BOOL APIENTRY VwSetActiveWindow(HWND, HWND hwnd) {
  std::unique_lock<std::mutex> lk(wmState().mu);
  return activateLocked(lk, hwnd) ? TRUE : FALSE;
}

HWND APIENTRY VwQueryActiveWindow(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return liveOrForeign(screenTable().focus().active);
}

BOOL APIENTRY VwSetCapture(HWND, HWND hwnd) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (!hwnd) {
    wmState().capture = 0;
    screenTable().setCapture(0);
    return TRUE;
  }
  auto w = windowOrError(hwnd, kNotDesktop | kNotObject);
  if (!w) return FALSE;
  wmState().capture = w->hwnd;
  screenTable().setCapture(w->hwnd);
  return TRUE;
}

HWND APIENTRY VwQueryCapture(HWND) {
  std::lock_guard<std::mutex> g(wmState().mu);
  return liveOrForeign(screenTable().capture());
}

LONG APIENTRY VwGetKeyState(HWND, LONG vkey) {
  std::lock_guard<std::mutex> g(wmState().mu);
  if (vkey < 0 || vkey > 0xFF) return 0;
  return wmState().keyState[vkey];
}

BOOL APIENTRY VwSetHook(HAB, HMQ hmq, LONG iHook, PFN pfnHook, HMODULE hmod) {
  if (iHook != HK_INPUT || !pfnHook) {
    setLastError(VWERR_INVALID_HOOK);
    return FALSE;
  }
  InputHook h;
  h.pfn = pfnHook;
  h.fn = reinterpret_cast<PFNINPUTHOOK>(reinterpret_cast<void (*)()>(pfnHook));
  h.hmod = hmod;
  if (hmq == NULLHANDLE) {
    // Other processes find a system-wide hook by its library and exported name.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(pfnHook), &info) && info.dli_fname && info.dli_sname) {
      h.lib = info.dli_fname;
      h.sym = info.dli_sname;
    }
    {
      std::lock_guard<std::mutex> g(wmState().mu);
      wmState().systemHooks.push_back(h);
      display().hotKeysWanted(true);
    }
    if (!h.lib.empty()) registerSystemHook(h, true);
    return TRUE;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = queueOrError(hmq);
  if (!q) return FALSE;
  q->hooks.push_back(h);
  return TRUE;
}

BOOL APIENTRY VwReleaseHook(HAB, HMQ hmq, LONG iHook, PFN pfnHook, HMODULE) {
  if (iHook != HK_INPUT) {
    setLastError(VWERR_INVALID_HOOK);
    return FALSE;
  }
  auto same = [&](const InputHook &h) { return h.pfn == pfnHook; };
  if (hmq == NULLHANDLE) {
    InputHook gone;
    {
      std::lock_guard<std::mutex> g(wmState().mu);
      auto &v = wmState().systemHooks;
      auto it = std::find_if(v.rbegin(), v.rend(), same);
      if (it == v.rend()) {
        setError(VWERR_INVALID_HOOK);
        return FALSE;
      }
      gone = *it;
      v.erase(std::next(it).base());
      if (v.empty()) display().hotKeysWanted(false);
    }
    if (!gone.lib.empty()) registerSystemHook(gone, false);
    return TRUE;
  }
  std::lock_guard<std::mutex> g(wmState().mu);
  QueuePtr q = queueOrError(hmq);
  if (!q) return FALSE;
  auto it = std::find_if(q->hooks.rbegin(), q->hooks.rend(), same);
  if (it == q->hooks.rend()) {
    setError(VWERR_INVALID_HOOK);
    return FALSE;
  }
  q->hooks.erase(std::next(it).base());
  return TRUE;
}

}  // extern "C"
