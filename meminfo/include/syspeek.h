/* syspeek: system-wide and per-process memory usage, read from the kernel's memory tables
 * through the memory-mapping driver "\DEV\MEMPEEK$".
 *
 * Two 32-bit exports and two 16-bit entries (16:16 far pointers, 32-bit result as high and
 * low word). The caller supplies the records; every offset below is part of the interface.
 * Calls keep their state in per-process storage without locks: two threads of one process
 * must not call the library at the same time. */
#ifndef SYSPEEK_H
#define SYSPEEK_H

#include "tarvex/tx16.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* Results. */
#define EP_OK 0u
/* More than 5 physical ranges, or a driver request failed without a status (or answered
 * address 0). */
#define EP_ERR_MAP 1u
#define EP_ERR_DRIVER 3u        /* opening the driver failed */
#define EP_ERR_ROOM 122u        /* the caller's room for entries is exhausted */
#define EP_ERR_NO_PROCESS 127u  /* EP_get_process_info: no process with that id */
#define EP_ERR_NO_ARENA 0xFFFCu /* no system-arena record */
#define EP_ERR_ACCESS 0xFFFEu   /* access violation, or a damaged kernel table */
#define EP_ERR_LAYOUT 0xFFFFu   /* kernel version or table layout unknown */
/* Any other value is a status word of the driver or a code of the platform's memory
 * functions. */

/* Room of an EP_PROCESS_INFO for object entries. */
#define EP_MAX_OBJECTS 4096

#pragma pack(push, 1)

/* One process of EP_GENERAL_INFO (42 bytes). */
typedef struct _EP_PROCESS_ENTRY {
  USHORT usPid;        /* process id */
  USHORT usNext;       /* the word after the process id in the kernel's task area */
  ULONG aulPrivate[3]; /* private-object sums */
  ULONG aulShared[3];  /* shared-object sums */
  CHAR szName[10];     /* module name, 9 characters and a NUL */
  BYTE abNameTail[4];  /* the characters after the tenth of a longer name and its NUL */
} EP_PROCESS_ENTRY;

/* System-wide usage; allocated by the caller with room for ulEntries process entries
 * (EP_GENERAL_INFO_SIZE). Only ulEntries is read on entry. */
typedef struct _EP_GENERAL_INFO {
  ULONG ulMapped;                 /* 1 once the kernel tables were mapped */
  ULONG ulMemorySize;             /* sum over the physical ranges of first word - second word */
  ULONG ulFlaggedFrames;          /* frames of the ranges whose frame entry has bit 22 (16 bits) */
  ULONG ulP1;                     /* page counter P1 */
  ULONG aulSystem[3];             /* system-arena sums S1, S2, S3 */
  ULONG aulP2toP10[9];            /* page counters P2 to P10 */
  ULONG ulBitmapBits;             /* size of the allocation bitmap in bits */
  ULONG ulBitmapOnes;             /* its 1 bits */
  ULONG ulBitmapHigh;             /* number of its highest 1 bit + 1, 0 when none is set */
  ULONG aulTotals[6];             /* process totals T1 to T6 */
  ULONG aulShared[3];             /* shared-object sums Z1, Z2, Z3 */
  ULONG ulEntries;                /* in: room for process entries; out: entries written */
  EP_PROCESS_ENTRY aProcesses[1]; /* ulEntries of them (room as allocated) */
} EP_GENERAL_INFO;

#define EP_GENERAL_INFO_SIZE(n) (offsetof(EP_GENERAL_INFO, aProcesses) + (size_t)(n) * sizeof(EP_PROCESS_ENTRY))

/* One memory object of a process (38 bytes). */
typedef struct _EP_OBJECT_ENTRY {
  ULONG ulBase;      /* base address, page-aligned */
  USHORT usFlags;    /* the object's flag word, masked with 0x1FFC */
  BYTE bKind;        /* 1: resident pages, 2: pages of c0-c5, 4: pages of c6-c7 (ORed) */
  BYTE bReserved;    /* 0 */
  ULONG ulFirstWord; /* first word of the object's arena record */
  ULONG aulSums[3];  /* the three page sums */
  CHAR szOwner[14];  /* owner name */
} EP_OBJECT_ENTRY;

/* The memory objects of one process: private objects first, then shared ones. */
typedef struct _EP_PROCESS_INFO {
  ULONG aulTotals[3]; /* process totals U1, U2, U3 */
  USHORT usPrivate;   /* number of private objects */
  USHORT usShared;    /* number of shared objects */
  EP_OBJECT_ENTRY aObjects[EP_MAX_OBJECTS];
} EP_PROCESS_INFO;

#pragma pack(pop)

/* 32-bit exports. */
ULONG APIENTRY EP_get_general_info(EP_GENERAL_INFO *pInfo);               /* ordinal 2 */
ULONG APIENTRY EP_get_process_info(USHORT usPid, EP_PROCESS_INFO *pInfo); /* ordinal 1 */

/* 16-bit entries: pInfo is an EP_GENERAL_INFO / EP_PROCESS_INFO far pointer. */
ULONG APIENTRY16 EP16_GET_GENERAL_INFO(PTR16 pInfo);               /* ordinal 4 */
ULONG APIENTRY16 EP16_GET_PROCESS_INFO(USHORT usPid, PTR16 pInfo); /* ordinal 3 */

TVX_END_C

#endif
