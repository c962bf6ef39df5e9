// Input from a display driver's host (HostInput, tvxwindow.hpp): keys and the mouse take
// the way of this process's injected input, hooks and all; a close request, a move and the
// host's focus act as the calls a program makes for them (VwPostMsg, VwSetWindowPos,
// VwSetActiveWindow), without the driver calling the public interface.
#include <new>

#include "tarvex/txsys.h"
#include "tvxdisplay.hpp"
#include "wm.hpp"

namespace tvx::wm {

namespace {

class WmHostInput : public HostInput {
 public:
  void key(USHORT fs, USHORT ch, USHORT vk) override { deliverKey(fs, ch, vk); }

  bool hotKey(USHORT fs, USHORT ch, USHORT vk) override {
    uintptr_t mp1 = static_cast<uintptr_t>(fs) | (static_cast<uintptr_t>(1) << 16);
    QMSG qm{0, WM_CHAR, reinterpret_cast<MPARAM>(mp1), MPFROM2SHORT(ch, vk), 0, POINTL{0, 0}, 0};
    return runInputHooks(0, nullptr, qm, PM_REMOVE);
  }

  void mouse(ULONG msg, POINTL pos) override {
    display().pointerMovedOnHost(pos);
    deliverMouse(msg, pos.x, pos.y);
  }

  // Posted as VwPostMsg posts: refused by a queue that has ended or is full.
  void close(HWND hwnd) override {
    std::lock_guard<std::mutex> g(wmState().mu);
    auto w = findWindow(hwnd);
    if (!w || !w->queue) return;
    {
      std::lock_guard<std::mutex> qg(w->queue->mu);
      if (!w->queue->alive || w->queue->posted.size() >= w->queue->cap) return;
    }
    postLocked(w->queue, QMSG{w->hwnd, WM_CLOSE, nullptr, nullptr, TxMsCount(), wmState().pointer, 0}, false);
  }

  void moved(HWND hwnd, const Rect &rect) override {
    try {
      std::unique_lock<std::mutex> lk(wmState().mu);
      setWindowPos(lk, hwnd, 0, rect.xl, rect.yb, rect.width(), rect.height(), SWP_MOVE | SWP_SIZE);
    } catch (const std::bad_alloc &) {
      // Out of memory: the window keeps its place (the driver's thread has no error to set).
    }
  }

  void activated(HWND hwnd) override {
    std::unique_lock<std::mutex> lk(wmState().mu);
    activateLocked(lk, hwnd);
  }

  void focusLost() override {
    screenTable().dropFocus();
    focusTaken();
  }
};

}  // namespace

HostInput &hostInput() {
  static WmHostInput *input = new WmHostInput;  // lives for the process, like the drivers' threads
  return *input;
}

}  // namespace tvx::wm
