/* Vistrel help manager (stand-in). A help instance stands for one help library; it is a
 * window that takes the HM_* requests, associated with the program's windows. The help
 * libraries themselves lie outside the system: the stand-in checks that the library file
 * exists and records every request (tarvex/vwhelptest.h); tarvex.conf can make it fail.
 *
 * When a window of an associated frame (or a dialog owned by one) asks for help (WM_HELP:
 * the F1 key, a help push button, a menu item with MIS_HELP), the manager looks up the
 * active frame's id in the help table: the panel of the focus control's id in the entry's
 * subtable, else the entry's extended panel, is shown. */
#ifndef TARVEX_VWHELP_H
#define TARVEX_VWHELP_H

#include "tarvex/vw.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* Subtable: the number of words per item (2), then items {control id, panel id}, ended by a
 * 0 word. */
typedef USHORT HELPSUBTABLE, *PHELPSUBTABLE;
/* Help table: entries {window id, subtable, extended-help panel}, ended by an entry with
 * window id 0. */
typedef struct _HELPTABLE {
  USHORT idAppWindow;
  PHELPSUBTABLE phstHelpSubTable;
  USHORT idExtPanel;
} HELPTABLE, *PHELPTABLE;
/* A help table given as resource id (types RT_HELPTABLE and RT_HELPSUBTABLE of
 * hmodHelpTableModule) instead of a pointer. */
#define HELPTABLE_RESOURCE(id) ((PHELPTABLE)(uintptr_t)(0xFFFF0000u | (USHORT)(id)))

typedef struct _HELPINIT {
  ULONG cb;
  ULONG ulReturnCode; /* out: 0, or why the instance cannot show help (HMERR_*) */
  PSZ pszTutorialName;
  PHELPTABLE phtHelpTable;
  HMODULE hmodHelpTableModule;
  HMODULE hmodAccelActionBarModule;
  ULONG idAccelTable;
  ULONG idActionBar;
  PSZ pszHelpWindowTitle;
  ULONG fShowPanelId;
  PSZ pszHelpLibraryName; /* blank-separated names, each found in the current directory
                             or along the platform variable HELP */
} HELPINIT, *PHELPINIT;

/* Creates a help instance. 0 when it cannot be made, and phinit->ulReturnCode says why:
 * HMERR_OPEN_LIB_FILE for a help library that cannot be found, HMERR_HELPTABLE_UNDEFINE
 * for a help table resource that is missing, HMERR_NO_MEMORY when tarvex.conf says
 * help.create = fail. An instance made while tarvex.conf gives help.returncode = N reports
 * N in ulReturnCode. */
HWND APIENTRY VwCreateHelpInstance(HAB hab, PHELPINIT phinit);
BOOL APIENTRY VwDestroyHelpInstance(HWND hwndHelpInstance);
/* Associates the instance with hwndApp's frame (hwndApp may be the frame or its client);
 * hwndHelpInstance 0 removes the association. */
BOOL APIENTRY VwAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
/* The instance associated with hwndApp, its owners or its parents; 0 when none. */
HWND APIENTRY VwQueryHelpInstance(HWND hwndApp);

/* Requests sent to the instance (VwSendMsg); each returns 0 or an HMERR_* code. A request
 * that fails also posts HM_ERROR (mp1 = the code) to the associated window. */
#define HM_RESOURCEID 0
#define HM_PANELNAME 1
#define HM_DISMISS_WINDOW 0x0220
#define HM_EXT_HELP 0x0221
#define HM_DISPLAY_HELP 0x0222 /* mp1 = panel id, mp2 = HM_RESOURCEID */
#define HM_KEYS_HELP 0x0223
#define HM_HELP_CONTENTS 0x0224
#define HM_HELP_INDEX 0x0225
#define HM_GENERAL_HELP 0x0226
#define HM_SET_ACTIVE_WINDOW 0x0227
/* HM_ERROR (tarvex/vw.h, 0x0228): to the associated window, mp1 = HMERR_* code. */
#define HM_QUERY 0x0229

#define HMERR_NO_FRAME_WND_IN_CHAIN 0x1001
#define HMERR_INVALID_ASSOC_APP_WND 0x1002
#define HMERR_INVALID_ASSOC_HELP_INST 0x1003
#define HMERR_INVALID_DESTROY_HELP_INST 0x1004
#define HMERR_NO_HELP_INST_IN_CHAIN 0x1005
#define HMERR_INVALID_HELP_INSTANCE_HDL 0x1006
#define HMERR_HELPTABLE_UNDEFINE 0x1009
#define HMERR_HELPITEM_NOT_FOUND 0x100B
#define HMERR_HELPSUBITEM_NOT_FOUND 0x100D
#define HMERR_INDEX_NOT_FOUND 0x2001
#define HMERR_CONTENT_NOT_FOUND 0x2002
#define HMERR_OPEN_LIB_FILE 0x2003
#define HMERR_NO_MEMORY 0x2007
#define HMERR_PANEL_NOT_FOUND 0x2010

TVX_END_C

#endif
