/* Vistrel window manager and graphics: resources of a module turned into objects
 * (strings, pointers and icons, bitmaps). Module 0 is the program itself. See
 * tarvex/txres.h for the raw bytes. */
#ifndef TARVEX_VWRES_H
#define TARVEX_VWRES_H

#include "tarvex/txres.h"
#include "tarvex/vw.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* String id of module hmod into pszBuffer (cchMax bytes with the NUL; the text is cut to
 * fit). Returns the length copied, 0 when there is no such string. */
LONG APIENTRY VwLoadString(HAB hab, HMODULE hmod, ULONG id, LONG cchMax, PSZ pszBuffer);

/* Pointer or icon resource id; destroy with VwDestroyPointer. 0 when missing. */
HPOINTER APIENTRY VwLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG id);

/* Bitmap resource id as a bitmap of cx x cy pels (0, 0: its own size; otherwise
 * stretched); hps may be 0. 0 when missing or bad. */
HBITMAP APIENTRY VgLoadBitmap(HPS hps, HMODULE hmod, ULONG id, LONG cx, LONG cy);

/* Resource type 1 (RT_POINTER): this header, then cx * cy pels (ULONG 0x00RRGGBB, bottom
 * row first), then cx * cy mask bytes (non-zero = opaque). */
typedef struct _RESPOINTER {
  USHORT cx;
  USHORT cy;
  SHORT xHotspot;
  SHORT yHotspot;
  USHORT fPointer; /* TRUE pointer, FALSE icon */
  USHORT usReserved;
} RESPOINTER, *PRESPOINTER;

TVX_END_C

#endif
