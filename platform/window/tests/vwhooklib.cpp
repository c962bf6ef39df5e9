// A hook library for the tests of system-wide hooks: in whichever process takes the input,
// the key 'x' is swallowed and reported to the window named by VWHOOK_TARGET (posted from
// that process: mp1 the character word, mp2 the process id); with VWHOOK_MOUSE set, so is
// every button-1 press (WM_USER + WM_BUTTON1DOWN, mp1 the position in its window).
#include <unistd.h>

#include <cstdlib>

#include "tarvex/vistrel.h"

extern "C" __attribute__((visibility("default"))) BOOL EXPENTRY VwTestHookProc(HAB, PQMSG q, ULONG) {
  const char *target = std::getenv("VWHOOK_TARGET");
  if (!target) return FALSE;
  HWND to = static_cast<HWND>(std::strtoul(target, nullptr, 10));
  MPARAM pid = MPFROMLONG(static_cast<LONG>(::getpid()));
  if (q->msg == WM_BUTTON1DOWN && std::getenv("VWHOOK_MOUSE")) {
    VwPostMsg(to, WM_USER + WM_BUTTON1DOWN, q->mp1, pid);
    return TRUE;
  }
  if (q->msg != WM_CHAR || (CHARMSG_FS(q->mp1) & KC_KEYUP) || CHARMSG_CHR(q->mp2) != 'x') return FALSE;
  VwPostMsg(to, WM_USER + 0x70, q->mp2, pid);
  return TRUE;
}
