// A hook library for the test of system-wide hooks: in whichever process takes the input,
// the key 'x' is swallowed and reported to the window named by VWHOOK_TARGET (posted from
// that process: mp1 the character word, mp2 the process id).
#include <unistd.h>

#include <cstdlib>

#include "tarvex/vistrel.h"

extern "C" __attribute__((visibility("default"))) BOOL EXPENTRY VwTestHookProc(HAB, PQMSG q, ULONG) {
  if (q->msg != WM_CHAR || (CHARMSG_FS(q->mp1) & KC_KEYUP) || CHARMSG_CHR(q->mp2) != 'x') return FALSE;
  const char *target = std::getenv("VWHOOK_TARGET");
  if (!target) return FALSE;
  VwPostMsg(static_cast<HWND>(std::strtoul(target, nullptr, 10)), WM_USER + 0x70, q->mp2,
            MPFROMLONG(static_cast<LONG>(::getpid())));
  return TRUE;
}
