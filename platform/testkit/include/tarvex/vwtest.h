/* Test interface of the window manager and the null display driver: not for the system's
 * own code. Every call takes the process to act on: 0 (or the caller's own id) for the
 * calling process, or the id of another process of the same emulation root that runs the
 * window system (it is reached through the layer's run directory; calls to it wait up to
 * a few seconds for it to come up).
 *
 * The screen is one for every process of the root: with 0, screen pels and the screen's
 * PNG show every process's windows, injected input goes to the process that holds the
 * focus or owns the window under the pointer (or the capture), and a call about another
 * process's window (its pels, its PNG) is asked of that process.
 *
 * Coordinates are screen pels, origin lower left. Colours are 0x00RRGGBB. */
#ifndef TARVEX_VWTEST_H
#define TARVEX_VWTEST_H

#include "tarvex/vw.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* Keyboard input: one WM_CHAR with exactly these flags, character and virtual key, routed
 * to the focus window (else the active window) through the input hooks. */
APIRET APIENTRY VwTestKey(PID pid, USHORT fsFlags, USHORT usChar, USHORT usVk);
/* A key pressed and released: KC_VIRTUALKEY when vk is non-zero, KC_CHAR when ch is
 * non-zero, plus fsShift (KC_SHIFT, KC_CTRL, KC_ALT). */
APIRET APIENTRY VwTestPressKey(PID pid, USHORT usVk, USHORT usChar, USHORT fsShift);
/* Each character of the text pressed and released (a line end as VK_NEWLINE). */
APIRET APIENTRY VwTestTypeText(PID pid, PCSZ pszText);

/* Mouse input: the pointer moves to (x, y) (WM_MOUSEMOVE), a button goes down or up
 * there. The window under the pointer (or the capture window) receives it; WM_BUTTONnCLICK
 * follows an up in the window of the down, and a down within the double-click time and
 * distance of the previous down of that button becomes WM_BUTTONnDBLCLK. */
APIRET APIENTRY VwTestMouseMove(PID pid, LONG x, LONG y);
APIRET APIENTRY VwTestMouseButton(PID pid, ULONG button, BOOL fDown, LONG x, LONG y);
/* Move, down and up. */
APIRET APIENTRY VwTestClick(PID pid, ULONG button, LONG x, LONG y);

/* Waits until every message queue of the process is idle: nothing posted, sent, to paint
 * or due, and every thread that owns a queue waiting for messages. The calling thread's own
 * queue does not count (it takes no messages while it waits). ERROR_TIMEOUT after
 * ulTimeoutMs (real time). */
APIRET APIENTRY VwTestWaitIdle(PID pid, ULONG ulTimeoutMs);

/* Advances the pinned clock of the process (TxAdvanceClock) and lets timers fire. */
APIRET APIENTRY VwTestAdvanceClock(PID pid, ULONG ms);

/* Lists the windows of the process, one line each, depth-first from the desktop and the
 * object desktop, children in z-order from the top:
 *   <indent>hwnd=0x01000003 class="name" id=5 text="..." rect=x,y,cx,cy
 *   style=0x80000000 visible=1 enabled=1 active=0 focus=0 thread=1
 * (text escaped: \\ \" \n \t). *pcbNeeded receives the length with the NUL. */
APIRET APIENTRY VwTestListWindows(PID pid, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);
/* A window of the process by class and/or text (NULL = any), first in list order. */
APIRET APIENTRY VwTestFindWindow(PID pid, PCSZ pszClass, PCSZ pszText, HWND *phwnd);

/* The virtual screen composed in z-order, or a window's own pels (window coordinates). */
APIRET APIENTRY VwTestQueryScreenPel(PID pid, LONG x, LONG y, PULONG pulColor);
APIRET APIENTRY VwTestQueryWindowPel(PID pid, HWND hwnd, LONG x, LONG y, PULONG pulColor);
/* Saves the screen (hwnd NULLHANDLE) or a window as an 8-bit RGB PNG file (platform path). */
APIRET APIENTRY VwTestSavePng(PID pid, HWND hwnd, PCSZ pszPath);

/* Message boxes: answers taken in order by the next boxes, which are not drawn; without one
 * a box takes its default button. With fWait a box without a scripted answer is drawn (a
 * frame titled with its caption, owned by its owner) and waits, handling its thread's
 * messages, until keys or clicks answer it or VwTestAnswerMessageBox does. */
APIRET APIENTRY VwTestPushMessageBoxAnswer(PID pid, ULONG ulAnswer);
APIRET APIENTRY VwTestSetMessageBoxWait(PID pid, BOOL fWait);
APIRET APIENTRY VwTestAnswerMessageBox(PID pid, ULONG ulAnswer);
/* Log of the boxes and alarms so far, one line each, the newest 1000 of them (after older
 * ones went, a first line "(N earlier lines not kept)"):
 *   box title="..." text="..." style=0x4021 id=1 owner=0x... answer=2
 *   alarm type=1 */
APIRET APIENTRY VwTestQueryLog(PID pid, PSZ pszBuffer, ULONG cbBuffer, PULONG pcbNeeded);

/* Drops files (platform paths) at (x, y): the window there gets DM_DRAGOVER and, when it
 * answers DOR_DROP, DM_DROP; otherwise DM_DRAGLEAVE. *pulAnswer = the drag-over answer. */
APIRET APIENTRY VwTestInjectDrop(PID pid, LONG x, LONG y, ULONG cFiles, const PCSZ *apszFiles, PULONG pulAnswer);

/* The system shuts down: every top-level window gets WM_SAVEAPPLICATION posted, then every
 * queue WM_QUIT, except the queues that cancelled shutdown. */
APIRET APIENTRY VwTestShutdown(PID pid);

TVX_END_C

#endif
