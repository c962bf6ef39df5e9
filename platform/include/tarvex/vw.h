/* Vistrel window manager: anchor blocks, message queues, windows and classes, messages,
 * painting, input, focus and activation, timers, hooks, system values, the switch list,
 * pointers, the clipboard, message boxes, alarms, drag and drop and error information.
 *
 * Coordinates are pels with the origin at the lower left of the parent (the screen for
 * top-level windows). Rectangles (RECTL) include their left and bottom edges and exclude
 * their right and top edges. Handles are 32-bit ids checked on every use; a window handle
 * means the same window in every process (posting to a window of another process works).
 * Every call may be made from any thread; calls that notify a window deliver the
 * notification on the window's own thread. */
#ifndef TARVEX_VW_H
#define TARVEX_VW_H

#include "tarvex/txmodule.h" /* PFN, HMODULE of hook modules */
#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Common records ---- */

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
} RECTL, *PRECTL;

typedef struct _SIZEL {
  LONG cx;
  LONG cy;
} SIZEL, *PSIZEL;

/* Window procedure. */
typedef MRESULT(EXPENTRY *PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

typedef LHANDLE HENUM; /* window enumeration */
typedef ULONG HSTR;    /* drag-and-drop string handle */
typedef ULONG ERRORID; /* severity in the high word, error code in the low word */

/* Queue message; 32 bytes with 32-bit pointers. */
typedef struct _QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time; /* milliseconds of the layer's clock (TxMsCount) */
  POINTL ptl; /* pointer position on the screen when the message was queued */
  ULONG reserved;
} QMSG, *PQMSG;

/* Window position record; 36 bytes with 32-bit pointers. */
typedef struct _SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
} SWP, *PSWP;

/* ---- Pseudo window handles ---- */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)
#define HWND_THREADCAPTURE ((HWND)5)
#define HMQ_CURRENT ((HMQ)1)

/* ---- Messages (user messages start at WM_USER) ---- */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_SETWINDOWPARAMS 0x000A
#define WM_QUERYWINDOWPARAMS 0x000B
#define WM_HITTEST 0x000C
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_SYSCOLORCHANGE 0x002B
#define WM_SYSVALUECHANGED 0x002D
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_CONTROLPOINTER 0x0038
#define WM_QUERYDLGCODE 0x003A
#define WM_INITDLG 0x003B
#define WM_SAVEAPPLICATION 0x003E
#define WM_ERASEBACKGROUND 0x004F
#define WM_MINMAXFRAME 0x0046
#define WM_SETICON 0x0047
#define WM_QUERYICON 0x0048
#define WM_MOUSEFIRST 0x0070
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_BUTTON2DBLCLK 0x0076
#define WM_BUTTON3DOWN 0x0077
#define WM_BUTTON3UP 0x0078
#define WM_BUTTON3DBLCLK 0x0079
#define WM_MOUSELAST 0x0079
#define WM_CHAR 0x007A
#define WM_BUTTON1CLICK 0x0080
#define WM_BUTTON2CLICK 0x0081
#define WM_BUTTON3CLICK 0x0082
#define WM_BEGINDRAG 0x0083
#define WM_ENDDRAG 0x0084
#define DM_DRAGOVER 0x032E
#define DM_DRAGLEAVE 0x032F
#define DM_DROP 0x032D
#define HM_ERROR 0x0228
#define WM_USER 0x1000
/* Posted by the desktop shell to the window a program object was opened for, when the
 * program ends: mp1 = program id (zero-extended), mp2 = 0. */
#define WM_OBJECTDIED (WM_USER + 12)

/* WM_COMMAND: mp1 low word = command id; mp2 low word = source, high word = TRUE when
 * the mouse caused it. */
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_FONTDLG 4
#define CMDSRC_FILEDLG 5
#define COMMANDMSG_CMD(mp1) SHORT1FROMMP(mp1)
#define COMMANDMSG_SOURCE(mp2) SHORT1FROMMP(mp2)

/* WM_CONTROL: mp1 = MPFROM2SHORT(control id, notification code), mp2 = control data. */

/* WM_CHAR: mp1 low word = KC_* flags, byte 2 = repeat count, byte 3 = scan code;
 * mp2 low word = character, high word = virtual key. */
#define KC_NONE 0x0000
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080
#define KC_LONEKEY 0x0100
#define KC_DEADKEY 0x0200
#define KC_COMPOSITE 0x0400
#define KC_INVALIDCOMP 0x0800
#define KC_TOGGLE 0x1000
#define KC_INVALIDCHAR 0x2000
#define CHARMSG_FS(mp1) SHORT1FROMMP(mp1)
#define CHARMSG_REPEAT(mp1) ((UCHAR)((uintptr_t)(mp1) >> 16))
#define CHARMSG_SCANCODE(mp1) ((UCHAR)((uintptr_t)(mp1) >> 24))
#define CHARMSG_CHR(mp2) SHORT1FROMMP(mp2)
#define CHARMSG_VKEY(mp2) SHORT2FROMMP(mp2)

/* Virtual keys. */
#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BUTTON3 0x03
#define VK_BREAK 0x04
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ALTGRAF 0x0C
#define VK_PAUSE 0x0D
#define VK_CAPSLOCK 0x0E
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_PRINTSCRN 0x19
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_SCRLLOCK 0x1C
#define VK_NUMLOCK 0x1D
#define VK_ENTER 0x1E
#define VK_SYSRQ 0x1F
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B
#define VK_MENU VK_F10

/* Mouse messages: mp1 = MPFROM2SHORT(x, y) in window pels; mp2 = MPFROM2SHORT(hit-test
 * result, KC_* shift flags). */
#define MOUSEMSG_X(mp1) ((SHORT)SHORT1FROMMP(mp1))
#define MOUSEMSG_Y(mp1) ((SHORT)SHORT2FROMMP(mp1))
#define HT_NORMAL 0
#define HT_TRANSPARENT (-1)
#define HT_DISCARD (-2)
#define HT_ERROR (-3)

/* WM_ACTIVATE: mp1 = TRUE when activated, mp2 = the window at the other end of the change
 * (on deactivation the window being activated, on activation the one being deactivated).
 * WM_SETFOCUS: mp1 = the window at the other end, mp2 = TRUE when gaining the focus. */

/* WM_SIZE: mp1 = MPFROM2SHORT(old cx, old cy), mp2 = MPFROM2SHORT(new cx, new cy). */

/* WM_CREATE: mp1 = control data, mp2 = PCREATESTRUCT; return TRUE to refuse creation. */
typedef struct _CREATESTRUCT {
  PVOID pPresParams;
  PVOID pCtlData;
  ULONG id;
  HWND hwndInsertBehind;
  HWND hwndOwner;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  ULONG flStyle;
  PCSZ pszText;
  PCSZ pszClass;
  HWND hwndParent;
} CREATESTRUCT, *PCREATESTRUCT;

/* Presentation parameters handed to VwCreateWindow (pPresParams): cb bytes of PARAM records,
 * each its id, the size of its value and the value. Static controls and check boxes and
 * radio buttons take PP_BACKGROUNDCOLORINDEX (a LONG colour index) as the colour they fill
 * behind their text instead of the dialog background, so that they sit on a window of
 * another colour. */
typedef struct _PARAM {
  ULONG id;
  ULONG cb;
  BYTE ab[1];
} PARAM, *PPARAM;
typedef struct _PRESPARAMS {
  ULONG cb;
  PARAM aparam[1];
} PRESPARAMS, *PPRESPARAMS;
#define PP_BACKGROUNDCOLORINDEX 4

/* WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS: mp1 = PWNDPARAMS. The default window
 * procedure keeps the window text; a class that shows its text elsewhere handles these. */
#define WPM_TEXT 0x0001
#define WPM_CTLDATA 0x0002
#define WPM_PRESPARAMS 0x0004
#define WPM_CCHTEXT 0x0008
#define WPM_CBCTLDATA 0x0010
#define WPM_CBPRESPARAMS 0x0020
typedef struct _WNDPARAMS {
  ULONG fsStatus;
  ULONG cchText;
  PSZ pszText;
  ULONG cbPresParams;
  PVOID pPresParams;
  ULONG cbCtlData;
  PVOID pCtlData;
} WNDPARAMS, *PWNDPARAMS;

/* ---- Window styles (high word common, low word class-specific) ---- */
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_MINIMIZED 0x01000000u
#define WS_MAXIMIZED 0x00800000u
#define WS_ANIMATE 0x00400000u
#define WS_GROUP 0x00010000u
#define WS_TABSTOP 0x00020000u
#define WS_MULTISELECT 0x00040000u

/* Class styles. CS_FRAME marks a class whose windows are frames: they take part in
 * activation and in frame-only broadcasts. */
#define CS_MOVENOTIFY 0x00000001u
#define CS_SIZEREDRAW 0x00000004u
#define CS_HITTEST 0x00000008u
#define CS_PUBLIC 0x00000010u
#define CS_FRAME 0x00000020u
#define CS_CLIPCHILDREN 0x20000000u
#define CS_CLIPSIBLINGS 0x10000000u
#define CS_PARENTCLIP 0x08000000u
#define CS_SAVEBITS 0x04000000u
#define CS_SYNCPAINT 0x02000000u

typedef struct _CLASSINFO {
  ULONG flClassStyle;
  PFNWP pfnWindowProc;
  ULONG cbWindowData;
} CLASSINFO, *PCLASSINFO;

/* Window words: indexes 0 and up address the class's window data in bytes (4-byte words;
 * a pointer stored with VwSetWindowPtr takes one word, whatever its width). */
#define QWS_USER 0
#define QWL_USER 0
#define QWP_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)
#define QWP_PFNWP (-3)
#define QWL_HMQ (-4)

/* VwQueryWindow. */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8

/* VwSetWindowPos flags (SWP.fl). */
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000
#define SWP_FOCUSACTIVATE 0x2000
#define SWP_FOCUSDEACTIVATE 0x4000

/* VwPeekMsg. */
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000

/* VwBroadcastMsg. */
#define BMSG_POST 0x0000
#define BMSG_SEND 0x0001
#define BMSG_POSTQUEUE 0x0002
#define BMSG_DESCENDANTS 0x0004
#define BMSG_FRAMEONLY 0x0008

/* VwQueryQueueStatus. */
#define QS_KEY 0x0001
#define QS_MOUSEBUTTON 0x0002
#define QS_MOUSEMOVE 0x0004
#define QS_MOUSE 0x0006
#define QS_TIMER 0x0008
#define QS_PAINT 0x0010
#define QS_POSTMSG 0x0020
#define QS_SENDMSG 0x0040

/* ---- Anchor blocks and message queues ---- */
/* Calls nest per thread: a second VwInitialize returns the thread's anchor block, and only
 * the VwTerminate that matches the first ends it, with the thread's queue and windows. */
HAB APIENTRY VwInitialize(ULONG flOptions);
BOOL APIENTRY VwTerminate(HAB hab);
HAB APIENTRY VwQueryAnchorBlock(HWND hwnd);
/* cmsg 0: the default size. */
HMQ APIENTRY VwCreateMsgQueue(HAB hab, LONG cmsg);
BOOL APIENTRY VwDestroyMsgQueue(HMQ hmq);
/* The queue takes no part in system shutdown (no WM_QUIT from the system). */
BOOL APIENTRY VwCancelShutdown(HMQ hmq, BOOL fCancelAlways);
/* Waits for the next message. Sent messages are handled while waiting. FALSE when the
 * message is WM_QUIT. hwndFilter limits to that window and its descendants; msgFirst..
 * msgLast (0, 0 = all; msgFirst > msgLast = everything outside msgLast+1..msgFirst-1). */
BOOL APIENTRY VwGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
/* Like VwGetMsg without waiting: TRUE when a message was found. */
BOOL APIENTRY VwPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast, ULONG fl);
/* Waits until a message in the range is available (sent messages are handled). */
BOOL APIENTRY VwWaitMsg(HAB hab, ULONG msgFirst, ULONG msgLast);
MRESULT APIENTRY VwDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL APIENTRY VwPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY VwPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Sends and waits for the result. To a window of another thread the call waits while
 * handling the messages sent to its own thread, so two threads may send to each other. */
MRESULT APIENTRY VwSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY VwBroadcastMsg(HWND hwndParent, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG rgf);
/* TRUE while the current thread handles a message sent from another thread. */
BOOL APIENTRY VwInSendMsg(HAB hab);
ULONG APIENTRY VwQueryQueueStatus(HWND hwndDesktop);
BOOL APIENTRY VwQueryWindowProcess(HWND hwnd, PID *ppid, TID *ptid);

/* ---- Classes and windows ---- */
BOOL APIENTRY VwRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
BOOL APIENTRY VwQueryClassInfo(HAB hab, PCSZ pszClassName, PCLASSINFO pci);
LONG APIENTRY VwQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch);
HWND APIENTRY VwCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                             LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                             PVOID pPresParams);
BOOL APIENTRY VwDestroyWindow(HWND hwnd);
BOOL APIENTRY VwIsWindow(HAB hab, HWND hwnd);
HWND APIENTRY VwQueryDesktopWindow(HAB hab, HDC hdc);
HWND APIENTRY VwQueryObjectWindow(HWND hwndDesktop);
HWND APIENTRY VwQueryWindow(HWND hwnd, LONG cmd);
BOOL APIENTRY VwSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL APIENTRY VwSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL APIENTRY VwIsChild(HWND hwnd, HWND hwndParent);
HWND APIENTRY VwWindowFromID(HWND hwndParent, ULONG id);
/* The topmost visible child of hwndParent containing the point (parent coordinates), and
 * with fChildren its deepest such descendant; hwndParent itself when no child contains
 * it and the point lies inside hwndParent; else NULLHANDLE. */
HWND APIENTRY VwWindowFromPoint(HWND hwndParent, PPOINTL pptl, BOOL fChildren);
/* Children of hwndParent from the top of the z-order down. */
HENUM APIENTRY VwBeginEnumWindows(HWND hwndParent);
HWND APIENTRY VwGetNextWindow(HENUM henum);
BOOL APIENTRY VwEndEnumWindows(HENUM henum);
/* Replaces the window's procedure; returns the previous one, which should get the
 * messages the new procedure does not handle. */
PFNWP APIENTRY VwSubclassWindow(HWND hwnd, PFNWP pfnwp);
MRESULT APIENTRY VwDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

ULONG APIENTRY VwQueryWindowULong(HWND hwnd, LONG index);
BOOL APIENTRY VwSetWindowULong(HWND hwnd, LONG index, ULONG ul);
USHORT APIENTRY VwQueryWindowUShort(HWND hwnd, LONG index);
BOOL APIENTRY VwSetWindowUShort(HWND hwnd, LONG index, USHORT us);
PVOID APIENTRY VwQueryWindowPtr(HWND hwnd, LONG index);
BOOL APIENTRY VwSetWindowPtr(HWND hwnd, LONG index, PVOID p);
BOOL APIENTRY VwSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);

BOOL APIENTRY VwSetWindowText(HWND hwnd, PCSZ pszText);
LONG APIENTRY VwQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG APIENTRY VwQueryWindowTextLength(HWND hwnd);

/* ---- Position, size, visibility, enable ---- */
BOOL APIENTRY VwSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL APIENTRY VwSetMultWindowPos(HAB hab, PSWP pswp, ULONG cswp);
BOOL APIENTRY VwQueryWindowPos(HWND hwnd, PSWP pswp);
/* (0, 0, cx, cy) of the window. */
BOOL APIENTRY VwQueryWindowRect(HWND hwnd, PRECTL prcl);
BOOL APIENTRY VwMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
BOOL APIENTRY VwShowWindow(HWND hwnd, BOOL fShow);
BOOL APIENTRY VwIsWindowVisible(HWND hwnd);
BOOL APIENTRY VwEnableWindow(HWND hwnd, BOOL fEnable);
BOOL APIENTRY VwIsWindowEnabled(HWND hwnd);
/* Off: the window is marked invisible without any redrawing; on: it is shown again and
 * redrawn once. */
BOOL APIENTRY VwEnableWindowUpdate(HWND hwnd, BOOL fEnable);

/* ---- Painting ---- */
HPS APIENTRY VwBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL APIENTRY VwEndPaint(HPS hps);
BOOL APIENTRY VwInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL APIENTRY VwValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL APIENTRY VwQueryUpdateRect(HWND hwnd, PRECTL prcl);
BOOL APIENTRY VwUpdateWindow(HWND hwnd);
/* Moves the window's pels by (dx, dy) inside prclScroll (whole window when NULL), clipped
 * to prclClip, and invalidates what was uncovered. */
LONG APIENTRY VwScrollWindow(HWND hwnd, LONG dx, LONG dy, PRECTL prclScroll, PRECTL prclClip, ULONG hrgnUpdate,
                             PRECTL prclUpdate, ULONG fs);
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATERGN 0x0002
/* A presentation space drawing into the window (any thread); release with VwReleasePS. */
HPS APIENTRY VwGetPS(HWND hwnd);
BOOL APIENTRY VwReleasePS(HPS hps);
/* A presentation space of the whole screen that draws over every window. */
HPS APIENTRY VwGetScreenPS(HWND hwndDesktop);
/* Fills the rectangle (PS coordinates) with a colour index (CLR_*, SYSCLR_*). */
BOOL APIENTRY VwFillRect(HPS hps, PRECTL prcl, LONG lColor);
/* Locks updates of the screen to hwndLock and its descendants (HWND_DESKTOP: the whole
 * screen stays as it is; drawing through a screen presentation space still shows);
 * NULLHANDLE unlocks. FALSE when another window holds the lock. */
BOOL APIENTRY VwLockWindowUpdate(HWND hwndDesktop, HWND hwndLock);

/* Colour indexes. */
#define CLR_DEFAULT (-3L)
#define CLR_WHITE (-2L)
#define CLR_BLACK (-1L)
#define CLR_BACKGROUND 0L
#define CLR_BLUE 1L
#define CLR_RED 2L
#define CLR_PINK 3L
#define CLR_GREEN 4L
#define CLR_CYAN 5L
#define CLR_YELLOW 6L
#define CLR_NEUTRAL 7L
#define CLR_DARKGRAY 8L
#define CLR_DARKBLUE 9L
#define CLR_DARKRED 10L
#define CLR_DARKPINK 11L
#define CLR_DARKGREEN 12L
#define CLR_DARKCYAN 13L
#define CLR_BROWN 14L
#define CLR_PALEGRAY 15L
/* System colours. */
#define SYSCLR_SHADOWHILITEBGND (-50L)
#define SYSCLR_SHADOWHILITEFGND (-49L)
#define SYSCLR_SHADOWTEXT (-48L)
#define SYSCLR_ENTRYFIELD (-47L)
#define SYSCLR_MENUDISABLEDTEXT (-46L)
#define SYSCLR_MENUHILITE (-45L)
#define SYSCLR_MENUHILITEBGND (-44L)
#define SYSCLR_PAGEBACKGROUND (-43L)
#define SYSCLR_FIELDBACKGROUND (-42L)
#define SYSCLR_BUTTONLIGHT (-41L)
#define SYSCLR_BUTTONMIDDLE (-40L)
#define SYSCLR_BUTTONDARK (-39L)
#define SYSCLR_BUTTONDEFAULT (-38L)
#define SYSCLR_TITLEBOTTOM (-37L)
#define SYSCLR_SHADOW (-36L)
#define SYSCLR_ICONTEXT (-35L)
#define SYSCLR_DIALOGBACKGROUND (-34L)
#define SYSCLR_HILITEFOREGROUND (-33L)
#define SYSCLR_HILITEBACKGROUND (-32L)
#define SYSCLR_INACTIVETITLETEXTBGND (-31L)
#define SYSCLR_ACTIVETITLETEXTBGND (-30L)
#define SYSCLR_INACTIVETITLETEXT (-29L)
#define SYSCLR_ACTIVETITLETEXT (-28L)
#define SYSCLR_OUTPUTTEXT (-27L)
#define SYSCLR_WINDOWSTATICTEXT (-26L)
#define SYSCLR_SCROLLBAR (-25L)
#define SYSCLR_BACKGROUND (-24L) /* the desktop's background */
#define SYSCLR_ACTIVETITLE (-23L)
#define SYSCLR_INACTIVETITLE (-22L)
#define SYSCLR_MENU (-21L)
#define SYSCLR_WINDOW (-20L)
#define SYSCLR_WINDOWFRAME (-19L)
#define SYSCLR_MENUTEXT (-18L)
#define SYSCLR_WINDOWTEXT (-17L)
#define SYSCLR_TITLETEXT (-16L)
#define SYSCLR_ACTIVEBORDER (-15L)
#define SYSCLR_INACTIVEBORDER (-14L)
#define SYSCLR_APPWORKSPACE (-13L)
#define SYSCLR_HELPBACKGROUND (-12L)
#define SYSCLR_HELPTEXT (-11L)
#define SYSCLR_HELPHILITE (-10L)
/* Colour of a system colour index as 0x00RRGGBB (-1 for an unknown index). */
LONG APIENTRY VwQuerySysColor(HWND hwndDesktop, LONG clr, LONG lReserved);

/* ---- Focus, activation, capture, keyboard state ---- */
BOOL APIENTRY VwSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND APIENTRY VwQueryFocus(HWND hwndDesktop);
BOOL APIENTRY VwSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND APIENTRY VwQueryActiveWindow(HWND hwndDesktop);
BOOL APIENTRY VwSetCapture(HWND hwndDesktop, HWND hwnd);
HWND APIENTRY VwQueryCapture(HWND hwndDesktop);
/* 0x8000 while the key is down, 0x0001 toggled (caps lock and the like). */
LONG APIENTRY VwGetKeyState(HWND hwndDesktop, LONG vkey);

/* ---- Timers (on the layer's clock) ---- */
#define TID_USERMAX 0x7FFF
/* Starts or restarts timer idTimer of hwnd (period ms). With hwnd NULLHANDLE the layer
 * picks the id and WM_TIMER goes to the queue. Returns the id, 0 on failure. */
ULONG APIENTRY VwStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL APIENTRY VwStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

/* ---- Input hooks ---- */
#define HK_SENDMSG 0
#define HK_INPUT 1
#define HK_MSGFILTER 2
/* Input hook: sees each keyboard and mouse message when its thread is about to take it
 * from the queue, before the window does. It may change the message in place; returning
 * TRUE swallows it. fs is PM_REMOVE or PM_NOREMOVE. */
typedef BOOL(EXPENTRY *PFNINPUTHOOK)(HAB hab, PQMSG pqmsg, ULONG fs);
/* hmq HMQ_CURRENT or a queue: that queue only. hmq NULLHANDLE: system-wide, in every
 * process that takes input (the hook procedure must then be an export of a shared library,
 * which the layer loads into those processes). */
BOOL APIENTRY VwSetHook(HAB hab, HMQ hmq, LONG iHook, PFN pfnHook, HMODULE hmod);
BOOL APIENTRY VwReleaseHook(HAB hab, HMQ hmq, LONG iHook, PFN pfnHook, HMODULE hmod);

/* ---- System values ---- */
#define SV_SWAPBUTTON 0
#define SV_DBLCLKTIME 1
#define SV_CXDBLCLK 2
#define SV_CYDBLCLK 3
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
#define SV_ALARM 6
#define SV_CURSORRATE 9
#define SV_FIRSTSCROLLRATE 10
#define SV_SCROLLRATE 11
#define SV_NUMBEREDLISTS 12
#define SV_WARNINGFREQ 13
#define SV_NOTEFREQ 14
#define SV_ERRORFREQ 15
#define SV_WARNINGDURATION 16
#define SV_NOTEDURATION 17
#define SV_ERRORDURATION 18
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXVSCROLL 22
#define SV_CYHSCROLL 23
#define SV_CYVSCROLLARROW 24
#define SV_CXHSCROLLARROW 25
#define SV_CXBORDER 26
#define SV_CYBORDER 27
#define SV_CXDLGFRAME 28
#define SV_CYDLGFRAME 29
#define SV_CYTITLEBAR 30
#define SV_CYVSLIDER 31
#define SV_CXHSLIDER 32
#define SV_CXMINMAXBUTTON 33
#define SV_CYMINMAXBUTTON 34
#define SV_CYMENU 35
#define SV_CXFULLSCREEN 36
#define SV_CYFULLSCREEN 37
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_CXPOINTER 40
#define SV_CYPOINTER 41
#define SV_DEBUG 42
#define SV_CMOUSEBUTTONS 43
#define SV_POINTERLEVEL 44
#define SV_CURSORLEVEL 45
#define SV_TRACKRECTLEVEL 46
#define SV_CTIMERS 47
#define SV_MOUSEPRESENT 48
#define SV_CXALIGN 49
#define SV_CYALIGN 50
#define SV_PRINTSCREEN 51
#define SV_BITCOUNT 52 /* bits per pel of the screen */
#define SV_CSYSVALUES 53
LONG APIENTRY VwQuerySysValue(HWND hwndDesktop, LONG iSysValue);
/* Only SV_PRINTSCREEN, the alarm and timing values and SV_SWAPBUTTON are settable. */
BOOL APIENTRY VwSetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue);

/* ---- Switch list ---- */
#define MAXNAMEL 60
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02
typedef struct _SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  ULONG hprog;
  PID idProcess;
  ULONG idSession;
  ULONG uchVisibility;
  ULONG fbJump;
  CHAR szSwtitle[MAXNAMEL + 4];
  ULONG bProgType;
} SWCNTRL, *PSWCNTRL;
typedef struct _SWENTRY {
  HSWITCH hswitch;
  SWCNTRL swctl;
} SWENTRY, *PSWENTRY;
typedef struct _SWBLOCK {
  ULONG cswentry;
  SWENTRY aswentry[1];
} SWBLOCK, *PSWBLOCK;
/* A title longer than MAXNAMEL characters is cut. */
HSWITCH APIENTRY VwAddSwitchEntry(PSWCNTRL pswctl);
ULONG APIENTRY VwChangeSwitchEntry(HSWITCH hsw, PSWCNTRL pswctl);
ULONG APIENTRY VwRemoveSwitchEntry(HSWITCH hsw);
ULONG APIENTRY VwQuerySwitchEntry(HSWITCH hsw, PSWCNTRL pswctl);
HSWITCH APIENTRY VwQuerySwitchHandle(HWND hwnd, PID pid);
/* Fills pswblk (cb bytes) and returns the number of entries (all entries when pswblk
 * is NULL). */
ULONG APIENTRY VwQuerySwitchList(HAB hab, PSWBLOCK pswblk, ULONG cb);

/* ---- Pointers ---- */
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_SIZE 4
#define SPTR_MOVE 5
#define SPTR_SIZENWSE 6
#define SPTR_SIZENESW 7
#define SPTR_SIZEWE 8
#define SPTR_SIZENS 9
#define SPTR_APPICON 10
#define SPTR_ICONINFORMATION 11
#define SPTR_ICONQUESTION 12
#define SPTR_ICONERROR 13
#define SPTR_ICONWARNING 14
#define SPTR_ILLEGAL 18
#define SPTR_CPTR 22
typedef struct _POINTERINFO {
  ULONG fPointer; /* TRUE pointer, FALSE icon */
  LONG xHotspot;
  LONG yHotspot;
  HBITMAP hbmPointer;
  HBITMAP hbmColor;
  HBITMAP hbmMiniPointer;
  HBITMAP hbmMiniColor;
} POINTERINFO, *PPOINTERINFO;
HPOINTER APIENTRY VwQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
/* Sets the pointer shape; NULLHANDLE hides the pointer until a shape is set again. */
BOOL APIENTRY VwSetPointer(HWND hwndDesktop, HPOINTER hptr);
HPOINTER APIENTRY VwQueryPointer(HWND hwndDesktop);
BOOL APIENTRY VwQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);
BOOL APIENTRY VwSetPointerPos(HWND hwndDesktop, LONG x, LONG y);
/* Show and hide nest: the pointer shows while the level (SV_POINTERLEVEL) is 0. */
BOOL APIENTRY VwShowPointer(HWND hwndDesktop, BOOL fShow);
BOOL APIENTRY VwQueryPointerInfo(HPOINTER hptr, PPOINTERINFO pptri);
BOOL APIENTRY VwDestroyPointer(HPOINTER hptr);
/* Makes a pointer from cx x cy pels (0x00RRGGBB, bottom row first) with a mask of the
 * same size (non-zero = opaque) and a hot spot. */
HPOINTER APIENTRY VwCreatePointerFromPels(LONG cx, LONG cy, const ULONG *pels, const BYTE *mask, LONG xHot, LONG yHot,
                                          BOOL fPointer);
#define DP_NORMAL 0x0000
#define DP_HALFTONED 0x0001
#define DP_INVERTED 0x0002
/* Draws the pointer with its lower-left corner at (x, y) of the presentation space. */
BOOL APIENTRY VwDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG fs);

/* ---- Clipboard ---- */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DSPTEXT 3
#define CF_DSPBITMAP 4
#define CF_METAFILE 5
#define CF_DSPMETAFILE 6
#define CF_PALETTE 9
#define CFI_OWNERFREE 0x0001
#define CFI_OWNERDISPLAY 0x0002
#define CFI_HANDLE 0x0200
#define CFI_POINTER 0x0400
/* Fails when another thread has the clipboard open (after a short wait). */
BOOL APIENTRY VwOpenClipbrd(HAB hab);
BOOL APIENTRY VwCloseClipbrd(HAB hab);
/* Frees the data of every format (a bitmap handed to the clipboard is destroyed). */
BOOL APIENTRY VwEmptyClipbrd(HAB hab);
/* CF_BITMAP: ulData is an HBITMAP, which the clipboard then owns. CF_TEXT: ulData is a
 * handle from VwAllocClipbrdText. */
BOOL APIENTRY VwSetClipbrdData(HAB hab, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo);
ULONG APIENTRY VwQueryClipbrdData(HAB hab, ULONG fmt);
BOOL APIENTRY VwQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo);
ULONG APIENTRY VwEnumClipbrdFmts(HAB hab, ULONG fmt);
BOOL APIENTRY VwSetClipbrdOwner(HAB hab, HWND hwnd);
HWND APIENTRY VwQueryClipbrdOwner(HAB hab);
/* Text for CF_TEXT: a handle to a copy of the string (owned by the clipboard once set). */
ULONG APIENTRY VwAllocClipbrdText(PCSZ pszText);
/* The text of a CF_TEXT handle, valid until the clipboard is emptied. */
PCSZ APIENTRY VwQueryClipbrdText(ULONG ulData);

/* ---- Message boxes ---- */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_CUANOTIFICATION 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_CUAWARNING 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_CUACRITICAL 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_CUAWARNING
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_CUACRITICAL
#define MB_ERROR MB_CRITICAL
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000
#define MB_NONMODAL 0x8000
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF
/* Shows a modal box owned by hwndOwner (its top-level window disabled meanwhile) and returns
 * the button chosen: Enter presses the focused button (at first the default one), Esc
 * Cancel (in a box of one button, that button), a button's mnemonic or a click that button.
 * Headless, the answer comes from the test script (VwTestPushMessageBoxAnswer, never drawn)
 * or, unless the test asked boxes to wait, is the default button; every box is logged with
 * its title, text, style and window id. */
ULONG APIENTRY VwMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                            ULONG flStyle);

/* ---- Alarms ---- */
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2
/* Sounds (headless: logs) an alarm. */
BOOL APIENTRY VwAlarm(HWND hwndDesktop, ULONG rgfType);

/* ---- Error information ---- */
#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define SEVERITY_SEVERE 0x000C
#define SEVERITY_UNRECOVERABLE 0x0010
#define ERRORIDERROR(id) LOUSHORT(id)
#define ERRORIDSEV(id) HIUSHORT(id)
#define VWERR_OK 0x0000
#define VWERR_INVALID_HWND 0x1001
#define VWERR_INVALID_HAB 0x1002
#define VWERR_INVALID_HMQ 0x1003
#define VWERR_PARAMETER_OUT_OF_RANGE 0x1004
#define VWERR_NO_MSG_QUEUE 0x1005
#define VWERR_QUEUE_ALREADY_EXISTS 0x1006
#define VWERR_INVALID_CLASS 0x1007
#define VWERR_WINDOW_NOT_LOCKED 0x1008
#define VWERR_NOT_IN_A_PM_SESSION 0x1009
#define VWERR_QUEUE_FULL 0x100A
#define VWERR_INVALID_FLAG 0x100B
#define VWERR_INVALID_HPTR 0x100C
#define VWERR_NO_TIMER 0x100D
#define VWERR_INVALID_HOOK 0x100E
#define VWERR_HOOK_MODULE 0x100F
#define VWERR_CLIPBOARD_NOT_OPEN 0x1010
#define VWERR_CLIPBOARD_BUSY 0x1011
#define VWERR_INVALID_HSWITCH 0x1012
#define VWERR_WINDOW_LOCKED 0x1013
#define VWERR_NULL_POINTER 0x1014
#define VWERR_INVALID_HPS 0x1015
#define VWERR_WRONG_THREAD 0x1016
#define VWERR_OTHER_PROCESS_GONE 0x1017
#define VWERR_RESOURCE_NOT_FOUND 0x1018
/* The last error of the calling thread (and clears it). */
ERRORID APIENTRY VwGetLastError(HAB hab);
typedef struct _ERRINFO {
  ULONG cbFixedErrInfo;
  ERRORID idError;
  ULONG cDetailLevel;
  ULONG offaoffszMsg; /* offset (from the record) of an array of cDetailLevel offsets of texts */
  ULONG offBinaryData;
} ERRINFO, *PERRINFO;
/* The last error with its text, or NULL when there is none; free with VwFreeErrorInfo. */
PERRINFO APIENTRY VwGetErrorInfo(HAB hab);
BOOL APIENTRY VwFreeErrorInfo(PERRINFO perrinfo);
/* First text of an error record (convenience). */
PCSZ APIENTRY VwErrorInfoText(PERRINFO perrinfo);

/* ---- Drag and drop of files ---- */
#define DO_DEFAULT 0xBFFE
#define DO_UNKNOWN 0xBFFF
#define DO_COPY 0x0010
#define DO_MOVE 0x0020
#define DO_LINK 0x0018
#define DO_COPYABLE 0x0001
#define DO_MOVEABLE 0x0002
#define DOR_NODROP 0x0000
#define DOR_DROP 0x0001
#define DOR_NODROPOP 0x0002
#define DOR_NEVERDROP 0x0003
typedef struct _DRAGITEM {
  HWND hwndItem;
  ULONG ulItemID;
  HSTR hstrType;
  HSTR hstrRMF;
  HSTR hstrContainerName; /* directory with its trailing backslash */
  HSTR hstrSourceName;    /* file name */
  HSTR hstrTargetName;
  SHORT cxOffset;
  SHORT cyOffset;
  USHORT fsControl;
  USHORT fsSupportedOps;
} DRAGITEM, *PDRAGITEM;
typedef struct _DRAGINFO {
  ULONG cbDraginfo;
  USHORT cbDragitem;
  USHORT usOperation;
  HWND hwndSource;
  SHORT xDrop; /* screen */
  SHORT yDrop;
  USHORT cditem;
  USHORT usReserved;
} DRAGINFO, *PDRAGINFO;
/* DM_DRAGOVER: mp1 = PDRAGINFO, mp2 = MPFROM2SHORT(x, y) on the screen; the target
 * answers MRFROM2SHORT(DOR_*, DO_*). DM_DROP: mp1 = PDRAGINFO. DM_DRAGLEAVE: mp1 =
 * PDRAGINFO when the target refused or the pointer left it. */
#define MRFROM2SHORT(lo, hi) ((MRESULT)(uintptr_t)(((ULONG)(USHORT)(lo)) | (((ULONG)(USHORT)(hi)) << 16)))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((uintptr_t)(mr) >> 16))
BOOL APIENTRY VwAccessDraginfo(PDRAGINFO pdinfo);
PDRAGITEM APIENTRY VwQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
ULONG APIENTRY VwQueryDragitemCount(PDRAGINFO pdinfo);
ULONG APIENTRY VwQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
ULONG APIENTRY VwQueryStrNameLen(HSTR hstr);
HSTR APIENTRY VwAddStrHandle(PCSZ psz);
BOOL APIENTRY VwDeleteStrHandle(HSTR hstr);
BOOL APIENTRY VwDeleteDraginfoStrHandles(PDRAGINFO pdinfo);
BOOL APIENTRY VwFreeDraginfo(PDRAGINFO pdinfo);

TVX_END_C

#endif
