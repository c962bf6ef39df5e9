/* The hot-key input hook library FOTOLUX (libfotolux.so): the capture program's
 * system-wide input hook and the setters of its shared settings. */
#ifndef FOTOLUX_HOOK_H
#define FOTOLUX_HOOK_H

#include "tarvex/vistrel.h"

TVX_BEGIN_C

/* Version HOTDLLVERSION answers; the capture program refuses any other. */
#define FOTOLUX_HOOK_VERSION 210

/* Messages posted to the target window (their parameters are those of the input message). */
#define UM_HOTGRAB (WM_USER + 1)
#define UM_SELCANCEL (WM_USER + 2)
#define UM_SELDONE (WM_USER + 3)
#define UM_STARTSAVE (WM_USER + 4)
/* UM_HOTMOUSE + a mouse message (WM_MOUSEMOVE .. WM_BUTTON3DBLCLK). */
#define UM_HOTMOUSE WM_USER

/* The data every process that loads the library shares (module shared data "FOTOLUX"). */
typedef struct _HOTSHARED {
  LONG selectionMode;
  USHORT hotKey;
  USHORT reserved;
  HWND target;
  LONG latch;
} HOTSHARED;

BOOL EXPENTRY HOTINPUTHOOKPROC(HAB hab, PQMSG pqmsg, ULONG fs);
LONG EXPENTRY HOTPARTIALSCREEN(LONG flag);
USHORT EXPENTRY HOTKEYCODE(USHORT vk);
HWND EXPENTRY HOTWNDHANDLE(HWND hwnd);
USHORT EXPENTRY HOTKEYINSTALLED(SHORT request);
SHORT EXPENTRY HOTDLLVERSION(void);

/* The entry types as the program binds them by name. */
typedef LONG(EXPENTRY *PFNHOTPARTIALSCREEN)(LONG);
typedef USHORT(EXPENTRY *PFNHOTKEYCODE)(USHORT);
typedef HWND(EXPENTRY *PFNHOTWNDHANDLE)(HWND);
typedef USHORT(EXPENTRY *PFNHOTKEYINSTALLED)(SHORT);
typedef SHORT(EXPENTRY *PFNHOTDLLVERSION)(void);

TVX_END_C

#endif
