/* The 16-bit entry convention. A 16-bit entry of a library is a plain C function (marked
 * APIENTRY16) whose parameters are 16-bit numbers (USHORT, SHORT), 32-bit numbers (ULONG)
 * and 16:16 far pointers (PTR16), in the order of its 16-bit declaration, and whose result
 * is a USHORT (16-bit result) or a ULONG (32-bit result: high word and low word). A caller
 * converts flat pointers with TxFlatToFar16 and calls the entry through a pointer of that
 * exact type; the entry converts its far pointers back with TxFar16ToFlat. A far pointer
 * is selector << 16 | offset; the layer keeps the alias table behind the selectors. */
#ifndef TARVEX_TX16_H
#define TARVEX_TX16_H

#include "tvxdefs.h"

TVX_BEGIN_C

typedef ULONG PTR16;
#define SELECTOROF(p) ((USHORT)((ULONG)(p) >> 16))
#define OFFSETOF(p) ((USHORT)((ULONG)(p)&0xFFFFu))
#define MAKEP16(sel, off) ((PTR16)(((ULONG)(USHORT)(sel) << 16) | (USHORT)(off)))
/* A 32-bit result as the 16-bit convention returns it, and back. */
#define MAKERESULT16(hi, lo) MAKEULONG(lo, hi)

/* Flat address of a far pointer; a null far pointer (selector 0) gives NULL, and so does a
 * selector the layer never handed out. */
PVOID TxFar16ToFlat(PTR16 p);
/* Far pointer of a flat address (NULL gives 0). An address within 64 KB of an address
 * converted before reuses that alias. */
PTR16 TxFlatToFar16(const void *p);

TVX_END_C

#endif
