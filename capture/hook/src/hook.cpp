// The hot-key input hook: turns the hot key into UM_HOTGRAB for the capture program and,
// while it selects a rectangle, hands it the ending keys and every mouse message. The
// settings live in the module's shared data, written only through the setters.
#include "fotolux/hook.h"

#include "tarvex/tx.h"

namespace {

// The shared block. The layer keeps one mapping per process and emulated machine, so it is
// asked each time rather than remembered here. Every field is one aligned word written by
// a single store; no lock is taken.
HOTSHARED *shared() {
  PVOID pv = nullptr;
  if (TxGetModuleSharedData("FOTOLUX", sizeof(HOTSHARED), &pv) != NO_ERROR) return nullptr;
  return static_cast<HOTSHARED *>(pv);
}

// What a character message becomes (0: left alone).
ULONG charMessage(const HOTSHARED &h, MPARAM mp1, MPARAM mp2) {
  const USHORT fs = SHORT1FROMMP(mp1);
  const USHORT chr = SHORT1FROMMP(mp2);
  const USHORT vk = SHORT2FROMMP(mp2);
  const bool virt = (fs & KC_VIRTUALKEY) != 0;
  const bool select = h.selectionMode != 0;
  if (fs & KC_KEYUP) {
    if (select && ((virt && vk == VK_ESC) || (!virt && (chr & 0xFF) == 27))) return UM_SELCANCEL;
    return 0;
  }
  if (virt) {
    if (select) {
      if (vk == VK_NEWLINE || vk == VK_PRINTSCRN || vk == VK_ENTER) return UM_SELDONE;
      if (vk == VK_ESC) return UM_SELCANCEL;
      return 0;
    }
    return h.hotKey && vk == h.hotKey && !(fs & KC_SHIFT) ? UM_HOTGRAB : 0;
  }
  if (select) {
    if ((chr & 0xFF) == 27) return UM_SELCANCEL;
    if (chr == 0x3700 || (chr & 0xFF) == 13) return UM_SELDONE;
    return 0;
  }
  return chr == 0x3700 && !(fs & KC_SHIFT) ? UM_HOTGRAB : 0;
}

}  // namespace

extern "C" {

BOOL EXPENTRY HOTINPUTHOOKPROC(HAB, PQMSG pqmsg, ULONG) {
  HOTSHARED *h = shared();
  if (!h || !pqmsg || !h->latch) return FALSE;
  ULONG post = 0;
  if (pqmsg->msg == WM_CHAR) {
    post = charMessage(*h, pqmsg->mp1, pqmsg->mp2);
  } else if (pqmsg->msg >= WM_MOUSEMOVE && pqmsg->msg <= WM_BUTTON3DBLCLK && h->selectionMode) {
    post = UM_HOTMOUSE + pqmsg->msg;
  }
  if (post) {
    VwPostMsg(h->target, post, pqmsg->mp1, pqmsg->mp2);
    pqmsg->msg = 0;
    pqmsg->mp1 = nullptr;
    pqmsg->mp2 = nullptr;
  }
  return FALSE;
}

LONG EXPENTRY HOTPARTIALSCREEN(LONG flag) {
  if (HOTSHARED *h = shared()) h->selectionMode = flag;
  return flag;
}

USHORT EXPENTRY HOTKEYCODE(USHORT vk) {
  if (HOTSHARED *h = shared()) h->hotKey = vk;
  return vk;
}

HWND EXPENTRY HOTWNDHANDLE(HWND hwnd) {
  if (HOTSHARED *h = shared()) h->target = hwnd;
  return hwnd;
}

USHORT EXPENTRY HOTKEYINSTALLED(SHORT request) {
  HOTSHARED *h = shared();
  if (!h) return 0;
  if (request == 1) {
    if (h->latch) return 0;
    h->latch = 1;
    return 1;
  }
  if (request == 2) h->latch = 0;
  return 0;
}

SHORT EXPENTRY HOTDLLVERSION(void) { return FOTOLUX_HOOK_VERSION; }

}  // extern "C"
