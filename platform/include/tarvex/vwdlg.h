/* Vistrel window manager: dialogs from templates and the standard controls (static text,
 * group box, bitmap and icon statics, push/check/radio buttons, entry field, list box,
 * combo box, spin button, scroll bar).
 *
 * Controls notify their owner (the dialog for the items of a dialog; the parent when they
 * have no owner): WM_CONTROL with mp1 = MPFROM2SHORT(id, notification code) and mp2 = the
 * control window, sent; push buttons post WM_COMMAND (mp1 = id, mp2 =
 * MPFROM2SHORT(CMDSRC_PUSHBUTTON, fMouse)); scroll bars send WM_VSCROLL or WM_HSCROLL. */
#ifndef TARVEX_VWDLG_H
#define TARVEX_VWDLG_H

#include "tarvex/vw.h"
#include "tarvex/vwfrm.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Dialog templates (resource type 4) ----
 * Little-endian words. Header (14 bytes): +0 cb, +2 type (0), +4 code page, +6 offset of
 * the first item, +8 id of the control that gets the focus first (0: the first tab stop),
 * +10 index of that item (0xFFFF: none), +12 offset of presentation parameters (0).
 * Items of 30 bytes, depth first (an item's children follow it; the first item is the
 * dialog's frame and the others are its children). Names and texts lie elsewhere in the
 * template at the offsets given; a class with name length 0 is the class number in the
 * offset word (1 frame, 2 combo box, 3 button, 4 menu, 5 static, 6 entry field, 7 list
 * box, 8 scroll bar, 32 spin button). Coordinates are dialog units from the lower left of
 * the parent (for the dialog item, of the dialog's parent; for controls, of the dialog
 * frame). Control data at offCtlData starts with its own 16-bit size (FRAMECDATA for the
 * frame item, ENTRYFDATA, SPBCDATA, SBCDATA for those controls). */
#pragma pack(push, 2)
typedef struct _DLGTITEM {
  USHORT fsItemStatus;
  USHORT cChildren;
  USHORT cchClassName;
  USHORT offClassName;
  USHORT cchText;
  USHORT offText;
  ULONG flStyle;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  USHORT id;
  USHORT offPresParams;
  USHORT offCtlData;
} DLGTITEM, *PDLGTITEM;
typedef struct _DLGTEMPLATE {
  USHORT cbTemplate;
  USHORT type;
  USHORT codepage;
  USHORT offadlgti;
  USHORT idFocus;
  USHORT iItemFocus;
  USHORT coffPresParams;
  DLGTITEM adlgti[1];
} DLGTEMPLATE, *PDLGTEMPLATE;
#pragma pack(pop)

/* One dialog unit is DLGUNIT_CX pels across and DLGUNIT_CY pels up. */
#define DLGUNIT_CX 2
#define DLGUNIT_CY 2

/* Dialog results and standard ids. */
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF

/* ---- Dialogs ----
 * A dialog is a frame (WC_FRAME) whose window procedure is the dialog procedure; it
 * passes what it does not handle to VwDefDlgProc. The controls are its children, each
 * later item above the earlier ones (a group box lies below the controls it holds); the tab
 * order is template order. */

/* Creates a dialog from resource idDlg of module hmod (0: the program), hidden unless the
 * template's frame has WS_VISIBLE; sends WM_INITDLG (mp1 = the control that will get the
 * focus, mp2 = pCreateParams) before returning. A WM_INITDLG answer of TRUE means the
 * procedure set the focus itself. Returns the dialog, 0 when the template is missing or
 * bad (VWERR_RESOURCE_NOT_FOUND). */
HWND APIENTRY VwLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                        PVOID pCreateParams);
/* The same from template bytes. */
HWND APIENTRY VwCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PVOID pTemplate, PVOID pCreateParams);
/* Runs the dialog modally: shows and activates it, disables its owner's top-level window
 * while it runs, and handles the thread's messages until VwDismissDlg; then re-enables and
 * activates the owner. Returns the result (DID_ERROR when the dialog is destroyed or a
 * WM_QUIT arrives first; the WM_QUIT is posted again). */
ULONG APIENTRY VwProcessDlg(HWND hwndDlg);
/* Moves the dialog over the middle of its owner's top-level window (over the middle of the
 * screen when the owner is the desktop or the object window, or is not shown), wholly on
 * the screen. */
BOOL APIENTRY VwCenterDlg(HWND hwndDlg);
/* Load, process and destroy: the result of VwProcessDlg, or DID_ERROR when loading failed. */
ULONG APIENTRY VwDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                        PVOID pCreateParams);
/* Hides the dialog and ends its modal loop with the result (a modeless dialog is only
 * hidden). */
BOOL APIENTRY VwDismissDlg(HWND hwndDlg, ULONG ulResult);
/* Default dialog processing: WM_COMMAND dismisses with the command's id; WM_CLOSE posts
 * WM_COMMAND DID_CANCEL; keys: Tab and Back-tab move between tab stops, arrows within a
 * group (an automatic radio button is checked as it takes the focus), Enter presses the
 * push button with the focus or else the default push button, Esc gives WM_COMMAND
 * DID_CANCEL, Alt with a mnemonic (or the mnemonic alone while a button has the focus)
 * presses or focuses the control whose text marks it with "~"; WM_HELP goes to the help
 * manager; everything else is frame processing. */
MRESULT APIENTRY VwDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL APIENTRY VwSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
/* Returns the length copied (the text is cut to cchBufferMax - 1). */
ULONG APIENTRY VwQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
LONG APIENTRY VwQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem);
/* The item's text becomes the number ("%d" of the value as signed or unsigned 16-bit). */
BOOL APIENTRY VwSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
/* The item's text as a number: blanks around it allowed, a sign when fSigned; FALSE (and
 * *psResult 0) for anything else or a value out of the 16-bit range. */
BOOL APIENTRY VwQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT psResult, BOOL fSigned);
MRESULT APIENTRY VwSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL APIENTRY VwEnableControl(HWND hwndDlg, ULONG idItem, BOOL fEnable);
BOOL APIENTRY VwShowControl(HWND hwndDlg, ULONG idItem, BOOL fShow);
/* Walks the dialog's controls in tab order: EDI_FIRSTTABITEM, EDI_LASTTABITEM (hwnd
 * ignored), EDI_NEXTTABITEM, EDI_PREVTABITEM (enabled, visible controls with WS_TABSTOP,
 * wrapping), EDI_FIRSTGROUPITEM, EDI_LASTGROUPITEM, EDI_NEXTGROUPITEM, EDI_PREVGROUPITEM
 * (enabled, visible controls of hwnd's group, wrapping). 0 when there is none. */
#define EDI_FIRSTTABITEM 0
#define EDI_LASTTABITEM 1
#define EDI_NEXTTABITEM 2
#define EDI_PREVTABITEM 3
#define EDI_FIRSTGROUPITEM 4
#define EDI_LASTGROUPITEM 5
#define EDI_NEXTGROUPITEM 6
#define EDI_PREVGROUPITEM 7
HWND APIENTRY VwEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code);
/* fCalcWindowCoords TRUE: dialog units -> pels; FALSE: pels -> dialog units. */
BOOL APIENTRY VwMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);

/* WM_QUERYDLGCODE answers. */
#define DLGC_ENTRYFIELD 0x0001
#define DLGC_BUTTON 0x0002
#define DLGC_RADIOBUTTON 0x0004
#define DLGC_STATIC 0x0008
#define DLGC_DEFAULT 0x0010
#define DLGC_PUSHBUTTON 0x0020
#define DLGC_CHECKBOX 0x0040
#define DLGC_SCROLLBAR 0x0080
#define DLGC_MENU 0x0100
#define DLGC_TABONCLICK 0x0200
#define DLGC_LISTBOX 0x0400
#define DLGC_COMBOBOX 0x0800
#define DLGC_SPINBUTTON 0x1000

/* ---- Static controls (WC_STATIC) ---- */
#define SS_TEXT 0x0001
#define SS_GROUPBOX 0x0002
#define SS_ICON 0x0003
#define SS_BITMAP 0x0004
#define SS_FGNDRECT 0x0005
#define SS_HALFTONERECT 0x0006
#define SS_BKGNDRECT 0x0007
#define SS_FGNDFRAME 0x0008
#define SS_HALFTONEFRAME 0x0009
#define SS_BKGNDFRAME 0x000A
#define SS_SYSICON 0x000B
#define SS_AUTOSIZE 0x0040
/* Text layout of SS_TEXT (DT_LEFT, DT_TOP are 0). */
#define DT_LEFT 0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000
/* mp1 = HBITMAP (SS_BITMAP) or HPOINTER (SS_ICON); the static does not own it. In a
 * template the text "#n" of a bitmap or icon static names resource n of the dialog's
 * module, which the dialog loads (and frees with the dialog). */
#define SM_SETHANDLE 0x0100
#define SM_QUERYHANDLE 0x0101

/* ---- Buttons (WC_BUTTON) ---- */
#define BS_PUSHBUTTON 0
#define BS_CHECKBOX 1
#define BS_AUTOCHECKBOX 2
#define BS_RADIOBUTTON 3
#define BS_AUTORADIOBUTTON 4
#define BS_3STATE 5
#define BS_AUTO3STATE 6
#define BS_USERBUTTON 7
#define BS_PRIMARYSTYLES 0x000F
#define BS_HELP 0x0100       /* a push button that sends WM_HELP instead of WM_COMMAND */
#define BS_SYSCOMMAND 0x0200 /* a push button that sends WM_SYSCOMMAND */
#define BS_DEFAULT 0x0400
#define BS_NOPOINTERFOCUS 0x0800
#define BS_NOBORDER 0x1000
#define BS_AUTOSIZE 0x4000
/* BM_CLICK: acts as a click (mp1 TRUE: pressed up only). BM_QUERYCHECK / BM_SETCHECK
 * (mp1 = 0, 1, 2; returns the previous state). BM_QUERYCHECKINDEX: index of the checked
 * radio button of the group (-1 none). BM_SETHILITE / BM_QUERYHILITE: pressed look.
 * BM_SETDEFAULT (mp1 TRUE): default push button look and role. */
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126
#define BM_QUERYDEFAULT 0x0127
/* Notifications (WM_CONTROL) of check boxes and radio buttons. */
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3
/* Check a button by id (returns the previous state); query its state. */
static inline USHORT VwCheckButton(HWND hwndDlg, ULONG id, USHORT usCheck) {
  return (USHORT)(uintptr_t)VwSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(usCheck), 0);
}
static inline USHORT VwQueryButtonCheckstate(HWND hwndDlg, ULONG id) {
  return (USHORT)(uintptr_t)VwSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, 0, 0);
}

/* ---- Entry fields (WC_ENTRYFIELD) ---- */
#define ES_LEFT 0x0000
#define ES_AUTOSCROLL 0x0004
#define ES_MARGIN 0x0008
#define ES_CENTER 0x0010
#define ES_RIGHT 0x0020
#define ES_READONLY 0x0040
#define ES_UNREADABLE 0x0080 /* shows '*' for every character */
#define ES_AUTOTAB 0x0100
#define ES_COMMAND 0x0200
/* The text limit is 32 characters until EM_SETTEXTLIMIT. */
typedef struct _ENTRYFDATA {
  USHORT cb;
  USHORT cchEditLimit;
  USHORT ichMinSel;
  USHORT ichMaxSel;
} ENTRYFDATA, *PENTRYFDATA;
#define EM_QUERYCHANGED 0x0140 /* TRUE when changed since the last query */
#define EM_QUERYSEL 0x0141     /* MRFROM2SHORT(first, after last) */
#define EM_SETSEL 0x0142       /* mp1 = MPFROM2SHORT(first, after last) */
#define EM_SETTEXTLIMIT 0x0143 /* mp1 = limit; text cut to it */
#define EM_CUT 0x0144
#define EM_COPY 0x0145
#define EM_CLEAR 0x0146
#define EM_PASTE 0x0147
#define EM_QUERYFIRSTCHAR 0x0148
#define EM_SETFIRSTCHAR 0x0149
#define EM_QUERYREADONLY 0x014A
#define EM_SETREADONLY 0x014B   /* mp1 = TRUE; returns the previous state */
#define EM_SETINSERTMODE 0x014C /* mp1 = TRUE inserts, FALSE overwrites; returns previous */
#define EM_QUERYTEXTLIMIT 0x014D
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004 /* the text changed (by typing or by setting it) */
#define EN_SCROLL 0x0008
#define EN_MEMFULL 0x0010
#define EN_OVERFLOW 0x0020 /* typing past the limit was refused */
#define EN_INSERTMODETOGGLE 0x0040

/* ---- List boxes (WC_LISTBOX) ---- */
#define LS_MULTIPLESEL 0x0001
#define LS_OWNERDRAW 0x0002
#define LS_NOADJUSTPOS 0x0004
#define LS_HORZSCROLL 0x0008
#define LS_EXTENDEDSEL 0x0010
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_CURSOR (-4)
#define LIT_ERROR (-3)
#define LIT_MEMERROR (-2)
/* mp1 = index (LIT_END, LIT_SORTASCENDING, LIT_SORTDESCENDING), mp2 = text; returns the
 * index or LIT_ERROR. */
#define LM_INSERTITEM 0x0160
/* mp1 = index; returns the number of items left. */
#define LM_DELETEITEM 0x0161
#define LM_DELETEALL 0x0162
#define LM_QUERYITEMCOUNT 0x0163
/* mp1 = index (LIT_NONE with FALSE deselects all), mp2 = fSelect; TRUE when done. */
#define LM_SELECTITEM 0x0164
/* mp1 = LIT_FIRST or the index after which to look (multiple selection); returns the
 * index or LIT_NONE. */
#define LM_QUERYSELECTION 0x0165
/* mp1 = MPFROM2SHORT(index, cchMax), mp2 = buffer; returns the length. */
#define LM_QUERYITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167 /* mp1 = index; LIT_ERROR for a bad index */
#define LM_SETITEMTEXT 0x0168         /* mp1 = index, mp2 = text */
#define LM_SETITEMHANDLE 0x0169       /* mp1 = index, mp2 = handle */
#define LM_QUERYITEMHANDLE 0x016A
#define LM_SETTOPINDEX 0x016B
#define LM_QUERYTOPINDEX 0x016C
/* mp1 = MPFROM2SHORT(LSS_* flags, start index or LIT_FIRST), mp2 = text; returns the index
 * of the first match after the start (wrapping) or LIT_NONE. */
#define LM_SEARCHSTRING 0x016D
#define LM_SETITEMHEIGHT 0x016E
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004
#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5 /* Enter on the list, or a double click on an item */

/* ---- Combo boxes (WC_COMBOBOX): an entry field (id CBID_EDIT) over a list box (id
 * CBID_LIST). List box and entry field messages sent to the combo box go to them. The
 * template's height includes the dropped-down list. ---- */
#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
#define CBS_DROPDOWNLIST 0x0004 /* the entry shows the selection and cannot be typed in */
#define CBID_LIST 0x029A
#define CBID_EDIT 0x029B
#define CBM_SHOWLIST 0x0170 /* mp1 = TRUE drops the list down */
#define CBM_HILITE 0x0171
#define CBM_ISLISTSHOWING 0x0172
#define CBN_EFCHANGE 1
#define CBN_EFSCROLL 2
#define CBN_MEMERROR 3
#define CBN_LBSELECT 4 /* the entry now shows the selected item */
#define CBN_LBSCROLL 5
#define CBN_SHOWLIST 6
#define CBN_ENTER 7 /* a double click on an item of the list */

/* ---- Spin buttons (WC_SPINBUTTON) ----
 * A field and up/down arrows. Numeric (between limits, 0..100 until set) or over an
 * array of texts (SPBM_SETARRAY; the value is the index). Up and Down keys or the arrows
 * step it (and wrap at the ends); a held arrow repeats, faster and faster with
 * SPBS_FASTSPIN. Unless SPBS_READONLY, the field can be typed in; SPBM_QUERYVALUE checks
 * the typed text. */
#define SPBS_ALLCHARACTERS 0x0000
#define SPBS_NUMERICONLY 0x0001
#define SPBS_READONLY 0x0002
#define SPBS_JUSTLEFT 0x0000
#define SPBS_JUSTRIGHT 0x0004
#define SPBS_JUSTCENTER 0x000C
#define SPBS_MASTER 0x0010
#define SPBS_SERVANT 0x0000
#define SPBS_NOBORDER 0x0020
#define SPBS_PADWITHZEROS 0x0080
#define SPBS_FASTSPIN 0x0100
typedef struct _SPBCDATA {
  ULONG cbSize;
  ULONG ulTextLimit;
  LONG lLowerLimit;
  LONG lUpperLimit;
  ULONG idMasterSpb;
} SPBCDATA, *PSPBCDATA;
#define SPBM_OVERRIDESETLIMITS 0x0200
#define SPBM_QUERYLIMITS 0x0201 /* mp1 = PLONG upper, mp2 = PLONG lower */
#define SPBM_SETTEXTLIMIT 0x0202
#define SPBM_SPINUP 0x0203 /* mp1 = steps */
#define SPBM_SPINDOWN 0x0204
/* mp1 = PLONG (or a buffer with SPBQ_... text), mp2 = MPFROM2SHORT(cchBuffer, SPBQ_*).
 * SPBQ_UPDATEIFVALID: a valid typed text becomes the value; SPBQ_ALWAYSUPDATE: an invalid
 * one is also replaced by the value shown before; SPBQ_DONOTUPDATE: nothing changes.
 * Returns TRUE when the field's text is valid (a number within the limits, or an entry of
 * the array); *plValue is the value then in force. */
#define SPBM_QUERYVALUE 0x0205
#define SPBM_SETARRAY 0x0206        /* mp1 = PSZ array (copied), mp2 = count */
#define SPBM_SETLIMITS 0x0207       /* mp1 = upper, mp2 = lower (numeric mode) */
#define SPBM_SETCURRENTVALUE 0x0208 /* mp1 = value or array index; FALSE when outside */
#define SPBM_SETMASTER 0x0209
#define SPBQ_UPDATEIFVALID 0
#define SPBQ_ALWAYSUPDATE 1
#define SPBQ_DONOTUPDATE 3
#define SPBN_UPARROW 1
#define SPBN_DOWNARROW 2
#define SPBN_ENDSPIN 3
#define SPBN_CHANGE 4 /* the value shown changed */
#define SPBN_SETFOCUS 5
#define SPBN_KILLFOCUS 6

/* ---- Scroll bars (WC_SCROLLBAR) ----
 * Position between first and last (first at the top or left). The scroll bar does not move
 * itself on line and page actions: it reports them to its owner, which sets the position.
 * WM_VSCROLL / WM_HSCROLL: mp1 = id, mp2 = MPFROM2SHORT(position, SB_* command); the
 * slider is dragged with SB_SLIDERTRACK reports and dropped with SB_SLIDERPOSITION. */
#define SBS_HORZ 0x0000
#define SBS_VERT 0x0001
#define SBS_THUMBSIZE 0x0002
#define SBS_AUTOTRACK 0x0004
typedef struct _SBCDATA {
  USHORT cb;
  USHORT sHilite;
  SHORT posFirst;
  SHORT posLast;
  SHORT posThumb;
  SHORT cVisible;
  SHORT cTotal;
} SBCDATA, *PSBCDATA;
#define SBM_SETSCROLLBAR 0x01A0 /* mp1 = position, mp2 = MPFROM2SHORT(first, last) */
#define SBM_SETPOS 0x01A1
#define SBM_QUERYPOS 0x01A2
#define SBM_QUERYRANGE 0x01A3   /* MRFROM2SHORT(first, last) */
#define SBM_SETTHUMBSIZE 0x01A4 /* mp1 = MPFROM2SHORT(visible, total) */
#define SB_LINEUP 1
#define SB_LINEDOWN 2
#define SB_LINELEFT 1
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGEDOWN 4
#define SB_PAGELEFT 3
#define SB_PAGERIGHT 4
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

TVX_END_C

#endif
