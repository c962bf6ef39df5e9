/* Vistrel window manager: frame windows and their controls (title bar, system menu,
 * minimise/maximise control, menu bar, scroll bars, client), menus and accelerator tables.
 *
 * A frame is a window of class WC_FRAME. Its controls are its children with the FID_* ids;
 * the frame lays them out whenever it is sized (and on WM_UPDATEFRAME) and hands their
 * messages to the client: WM_COMMAND, WM_INITMENU, WM_MENUSELECT, WM_MENUEND, WM_HELP,
 * WM_VSCROLL, WM_HSCROLL, WM_CONTROL, WM_ACTIVATE and WM_MINMAXFRAME go on to the client
 * (FID_CLIENT) when there is one. A dialog is a frame without a client: its dialog
 * procedure gets these messages itself (tarvex/vwdlg.h). */
#ifndef TARVEX_VWFRM_H
#define TARVEX_VWFRM_H

#include "tarvex/vw.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Standard window classes (names usable with VwCreateWindow) ---- */
#define WC_FRAME "#1"
#define WC_COMBOBOX "#2"
#define WC_BUTTON "#3"
#define WC_MENU "#4"
#define WC_STATIC "#5"
#define WC_ENTRYFIELD "#6"
#define WC_LISTBOX "#7"
#define WC_SCROLLBAR "#8"
#define WC_TITLEBAR "#9"
#define WC_SPINBUTTON "#32"

/* ---- Frame control ids ---- */
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

/* ---- Frame styles (low word of a WC_FRAME window's style) ---- */
#define FS_ICON 0x0001
#define FS_ACCELTABLE 0x0002
#define FS_SHELLPOSITION 0x0004
#define FS_TASKLIST 0x0008
#define FS_NOBYTEALIGN 0x0010
#define FS_NOMOVEWITHOWNER 0x0020
#define FS_SYSMODAL 0x0040
#define FS_DLGBORDER 0x0080
#define FS_BORDER 0x0100
#define FS_SCREENALIGN 0x0200
#define FS_MOUSEALIGN 0x0400
#define FS_SIZEBORDER 0x0800
#define FS_AUTOICON 0x1000
#define FS_STANDARD (FS_ICON | FS_ACCELTABLE | FS_SHELLPOSITION | FS_TASKLIST)

/* ---- Frame creation flags ---- */
#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u
#define FCF_MENU 0x00000004u
#define FCF_SIZEBORDER 0x00000008u
#define FCF_MINBUTTON 0x00000010u
#define FCF_MAXBUTTON 0x00000020u
#define FCF_MINMAX (FCF_MINBUTTON | FCF_MAXBUTTON)
#define FCF_VERTSCROLL 0x00000040u
#define FCF_HORZSCROLL 0x00000080u
#define FCF_DLGBORDER 0x00000100u
#define FCF_BORDER 0x00000200u
#define FCF_SHELLPOSITION 0x00000400u
#define FCF_TASKLIST 0x00000800u
#define FCF_NOBYTEALIGN 0x00001000u
#define FCF_NOMOVEWITHOWNER 0x00002000u
#define FCF_ICON 0x00004000u
#define FCF_ACCELTABLE 0x00008000u
#define FCF_SYSMODAL 0x00010000u
#define FCF_AUTOICON 0x40000000u
/* Title bar, system menu, menu, sizing border, min/max, shell position, task list, icon,
 * accelerators. */
#define FCF_STANDARD 0x0000CC3Fu

/* Control data of a frame (pCtlData of VwCreateWindow with WC_FRAME, and the control data
 * of a dialog template's frame item): which frame controls to make and where the
 * resources (menu, icon, accelerators) come from. */
typedef struct _FRAMECDATA {
  USHORT cb; /* 12 */
  USHORT idResources;
  ULONG flCreateFlags;
  HMODULE hmodResources;
} FRAMECDATA, *PFRAMECDATA;

/* ---- Frame messages ---- */
/* Lays the frame controls out again (mp1 = FCF_* flags of the controls that changed). */
#define WM_UPDATEFRAME 0x0042
/* mp1 = PRECTL, mp2 = TRUE: frame rectangle -> client rectangle; FALSE: the other way.
 * Returns TRUE. */
#define WM_CALCFRAMERECT 0x0043
/* Number of frame controls the frame will place (a subclass that adds controls adds its
 * own count to the answer). */
#define WM_QUERYFRAMECTLCOUNT 0x0044
/* mp1 = PSWP array (WM_QUERYFRAMECTLCOUNT entries), mp2 = PRECTL of the client area
 * (in: the frame's inside; out: what is left for the client). Fills one SWP per frame
 * control (client last) and returns their number; the frame then applies them. A
 * subclass may place controls of its own here. */
#define WM_FORMATFRAME 0x0041
/* mp1 = HACCEL (0 removes); returns TRUE. WM_QUERYACCELTABLE returns the frame's table. */
#define WM_SETACCELTABLE 0x0049
#define WM_QUERYACCELTABLE 0x004A
/* Title bar: mp1 = TRUE shows it as active. */
#define TBM_SETHILITE 0x01E3
#define TBM_QUERYHILITE 0x01E4

/* System commands (WM_SYSCOMMAND mp1 low word; mp2 as WM_COMMAND's). */
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007 /* id of the system menu's item that holds its pull-down */
#define SC_RESTORE 0x8008
#define SC_TASKMANAGER 0x8009

/* A frame with its client and the frame controls of *pflCreateFlags; resources (menu,
 * icon, accelerator table, all with id idResources) come from module hmod (0: the
 * program). The frame is a child of hwndParent (HWND_DESKTOP for a top-level window, or
 * a client window: document windows). flStyle: WS_* and FS_* bits of the frame (WS_VISIBLE
 * shows it when complete). The client gets class pszClientClass (NULL or "": no client),
 * style flClientStyle and id FID_CLIENT; its WM_CREATE comes while the frame is still
 * being built. FCF_SHELLPOSITION places the frame where the shell suggests
 * (VwQueryTaskSizePos); without it the frame starts at (0, 0) with size 0 and the program
 * places it. FCF_TASKLIST adds a switch-list entry with the title. Returns the frame, 0 on
 * failure (then no window is left). */
HWND APIENTRY VwCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                                PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources, HWND *phwndClient);
/* Makes the frame controls of pfcdata->flCreateFlags for an existing frame (title bar
 * text pszTitle). */
BOOL APIENTRY VwCreateFrameControls(HWND hwndFrame, PFRAMECDATA pfcdata, PCSZ pszTitle);
/* fClient TRUE: *prcl (a frame rectangle) becomes the client rectangle inside it; FALSE:
 * *prcl (a client rectangle) becomes the frame rectangle around it. Uses the frame's
 * controls as they are. */
BOOL APIENTRY VwCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);
/* Where the shell would put a new top-level frame (x, y, cx, cy; successive frames
 * cascade). */
BOOL APIENTRY VwQueryTaskSizePos(HAB hab, ULONG flags, PSWP pswp);

/* ---- Menus ----
 * A menu is a window of class WC_MENU; an action bar (MS_ACTIONBAR) lays its items out in
 * a row, a pull-down in a column. An item with MIS_SUBMENU holds its pull-down, itself a
 * WC_MENU window (kept hidden under the object window until it opens). A menu sends its
 * notifications to its owner (the frame for the frame's menus): WM_INITMENU (mp1 = id of
 * the item whose pull-down opens, SC_SYSMENU for the system menu's; mp2 = the pull-down)
 * before a pull-down opens, WM_MENUSELECT (mp1 = MPFROM2SHORT(id, fPost), mp2 = the menu)
 * when an item is highlighted (fPost FALSE) or chosen (TRUE), then WM_MENUEND (mp1 = id,
 * mp2 = menu) when it closes; a chosen item is posted to the owner as WM_COMMAND (mp1 = id,
 * mp2 = MPFROM2SHORT(CMDSRC_MENU, fMouse)), or WM_SYSCOMMAND for MIS_SYSCOMMAND items,
 * or WM_HELP for MIS_HELP items. Disabled items cannot be chosen. */
#define MS_ACTIONBAR 0x0001
#define MS_TITLEBUTTON 0x0002
#define MS_VERTICALFLIP 0x0004
#define MS_CONDITIONALCASCADE 0x0040

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100 /* shown, never highlighted or chosen */
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)

typedef struct _MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem; /* the bitmap of MIS_BITMAP items, else free for the program */
} MENUITEM, *PMENUITEM;

/* Menu messages. "fIncludeSubmenus" searches the pull-downs (recursively) for the id. */
/* mp1 = PMENUITEM (iPosition MIT_END appends), mp2 = text; returns the position or
 * MIT_ERROR. */
#define MM_INSERTITEM 0x0180
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus); destroys the item's pull-down; returns the
 * number of items left in the menu that held it. */
#define MM_DELETEITEM 0x0181
/* As MM_DELETEITEM, but the pull-down is kept (hidden). */
#define MM_REMOVEITEM 0x0182
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus), mp2 = PMENUITEM out; TRUE when found. */
#define MM_QUERYITEM 0x0183
/* mp1 = MPFROM2SHORT(0, fIncludeSubmenus), mp2 = PMENUITEM: the item with that id takes
 * style, attributes, pull-down and handle. */
#define MM_SETITEM 0x0184
#define MM_QUERYITEMCOUNT 0x0185
/* mp1 = id, mp2 = text; TRUE when found (pull-downs included). */
#define MM_SETITEMTEXT 0x0186
/* mp1 = MPFROM2SHORT(id, cchMax), mp2 = buffer; returns the length copied. */
#define MM_QUERYITEMTEXT 0x0187
#define MM_QUERYITEMTEXTLENGTH 0x0188
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus), mp2 = MPFROM2SHORT(mask, data); TRUE when
 * found. MM_QUERYITEMATTR: mp2 = mask; returns the attributes under the mask. */
#define MM_SETITEMATTR 0x0189
#define MM_QUERYITEMATTR 0x018A
/* mp1 = position; returns the id or MIT_ERROR. */
#define MM_ITEMIDFROMPOSITION 0x018B
/* mp1 = MPFROM2SHORT(id, 0); returns the position in this menu or MIT_NONE. */
#define MM_ITEMPOSITIONFROMID 0x018C
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus); TRUE when the id is there. */
#define MM_ISITEMVALID 0x018D
/* mp1 = MPFROM2SHORT(fShowSubmenu, 0): enters menu mode (keyboard on the menu). */
#define MM_STARTMENUMODE 0x018E
#define MM_ENDMENUMODE 0x018F
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus), mp2 = MPFROM2SHORT(0, fDismissed): chooses
 * the item as if clicked. */
#define MM_SELECTITEM 0x0190
/* mp1 = MPFROM2SHORT(id, fIncludeSubmenus), mp2 = PRECTL out (menu coordinates). */
#define MM_QUERYITEMRECT 0x0191

/* A menu window from template bytes (RT_MENU format below) as a child of hwndParent
 * (HWND_OBJECT for a stand-alone pull-down); style MS_ACTIONBAR makes an action bar. */
HWND APIENTRY VwCreateMenu(HWND hwndParent, PVOID pMenuTemplate);
/* Loads menu resource id of module hmod as the menu of hwndFrame (id FID_MENU, action
 * bar, owner the frame; replaces a menu it had) and lays the frame out. For a frame that
 * is not a WC_FRAME window the menu is made without a parent (object window). */
HWND APIENTRY VwLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
/* Item attributes by id, pull-downs included; FALSE when no item has the id. */
BOOL APIENTRY VwCheckMenuItem(HWND hwndMenu, USHORT id, BOOL fCheck);
BOOL APIENTRY VwEnableMenuItem(HWND hwndMenu, USHORT id, BOOL fEnable);
BOOL APIENTRY VwIsMenuItemChecked(HWND hwndMenu, USHORT id);
BOOL APIENTRY VwIsMenuItemEnabled(HWND hwndMenu, USHORT id);
BOOL APIENTRY VwSetMenuItemText(HWND hwndMenu, USHORT id, PCSZ pszText);

/* Menu template (resource type 3), little-endian 16-bit words:
 *   +0 cb (whole template), +2 version (0), +4 code page, +6 offset of the items (10),
 *   +8 number of items; then the items: style, attributes, id, the text (NUL-ended) unless
 *   MIS_SEPARATOR, and for MIS_SUBMENU a complete template of the pull-down. */

/* ---- Accelerator tables ---- */
#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

typedef struct _ACCEL {
  USHORT fs;
  USHORT key;
  USHORT cmd;
} ACCEL, *PACCEL;
/* Resource type 8 has this layout. */
typedef struct _ACCELTABLE {
  USHORT cAccel;
  USHORT codepage;
  ACCEL aaccel[1];
} ACCELTABLE, *PACCELTABLE;

/* A key matches an entry when it goes down (not up) and: AF_VIRTUALKEY: its virtual key
 * is the entry's key and Shift, Ctrl and Alt are exactly the entry's; AF_CHAR: its
 * character is the entry's key (case counts) and Ctrl and Alt are exactly the entry's.
 * The match becomes WM_COMMAND (WM_SYSCOMMAND with AF_SYSCOMMAND, WM_HELP with AF_HELP) to
 * the frame, mp1 = cmd, mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE). A command whose
 * menu item (in the frame's menu) is disabled is dropped. The frame's table is looked at
 * first (the innermost frame around the focus window that has one), then the queue's;
 * when neither matches, F1 becomes WM_HELP to the frame. */
HACCEL APIENTRY VwLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable);
HACCEL APIENTRY VwCreateAccelTable(HAB hab, PACCELTABLE pAccelTable);
/* Copies the table into pAccelTable (cbCopyMax bytes; NULL asks the size); returns the
 * bytes copied (or needed). */
ULONG APIENTRY VwCopyAccelTable(HACCEL haccel, PACCELTABLE pAccelTable, ULONG cbCopyMax);
/* A table that is set for a frame or queue stays in use until replaced. */
BOOL APIENTRY VwDestroyAccelTable(HACCEL haccel);
/* hwndFrame 0: the table of the calling thread's queue. */
BOOL APIENTRY VwSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
HACCEL APIENTRY VwQueryAccelTable(HAB hab, HWND hwndFrame);
/* Translates *pqmsg (a WM_CHAR) with haccel for the frame hwnd; TRUE when it became a
 * command message. */
BOOL APIENTRY VwTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, PQMSG pqmsg);

TVX_END_C

#endif
