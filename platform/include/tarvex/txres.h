/* Tarvex kernel: resources bound to a program or library.
 *
 * A program or library keeps its resources (menus, accelerator tables, dialog templates,
 * strings, pointers and icons, bitmaps, help tables) in one readable source file that the
 * resource compiler tvxrc turns into a table compiled into it (see platform/README.md).
 * They are found by module, type and id. The bytes of menu and dialog templates are the
 * platform's binary template formats (tarvex/vwfrm.h, tarvex/vwdlg.h). */
#ifndef TARVEX_TXRES_H
#define TARVEX_TXRES_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Resource types. */
#define RT_POINTER 1       /* pointer or icon: RESPOINTER header, pels, mask */
#define RT_BITMAP 2        /* bitmap: a bitmap file ("BM" header, as VgLoadBitmap reads) */
#define RT_MENU 3          /* menu template */
#define RT_DIALOG 4        /* dialog template */
#define RT_STRING 5        /* one string, NUL-terminated */
#define RT_ACCELTABLE 8    /* accelerator table (ACCELTABLE) */
#define RT_HELPTABLE 18    /* help table: {window id, subtable id, extended panel} words, 0-ended */
#define RT_HELPSUBTABLE 19 /* help subtable: words per item, then items, 0-ended */
#define RT_RCDATA 10       /* bytes as written */

/* The bytes of resource (idType, idName) of a module: hmod 0 is the program itself, else a
 * module handle from TxLoadModule. *ppb points at read-only bytes that stay valid while the
 * module is loaded. ERROR_INVALID_PARAMETER for a null ppb, ERROR_INVALID_HANDLE for a bad
 * module handle, ERROR_RESOURCE_NOT_FOUND when the module has no such resource. */
#define ERROR_RESOURCE_NOT_FOUND 1812
APIRET APIENTRY TxGetResource(HMODULE hmod, ULONG idType, ULONG idName, PVOID *ppb);
/* Size of a resource in bytes (same errors). */
APIRET APIENTRY TxQueryResourceSize(HMODULE hmod, ULONG idType, ULONG idName, PULONG pcb);
/* Releases bytes from TxGetResource (ERROR_INVALID_ADDRESS for anything else). */
APIRET APIENTRY TxFreeResource(PVOID pb);

/* Resource table of a module, as tvxrc generates it: the generated code registers it when
 * the module is loaded (before main for a program); the module is the one that holds the
 * table. Not for hand-written code. */
typedef struct _TXRESENTRY {
  USHORT idType;
  USHORT idName;
  ULONG cb;
  const void *pb;
} TXRESENTRY;
void APIENTRY TxRegisterResources(const TXRESENTRY *paEntries, ULONG cEntries);
void APIENTRY TxDeregisterResources(const TXRESENTRY *paEntries);

TVX_END_C

#endif
