/* Tarvex kernel: shared memory. Named blocks ("\SHAREMEM\..."), giveable and gettable
 * blocks and the data a library shares with every process that loads it. Shared blocks lie
 * at the same address in every process, inside a range the layer reserves below 4 GB, so
 * an address can travel between processes as a 32-bit value (a queue element, a decimal
 * number in a setup string). Blocks are file-backed mappings under $TARVEX_ROOT/run/ and
 * live while any process uses them. */
#ifndef TARVEX_TXMEM_H
#define TARVEX_TXMEM_H

#include "tvxdefs.h"

TVX_BEGIN_C

#define PAG_READ 0x0001u
#define PAG_WRITE 0x0002u
#define PAG_EXECUTE 0x0004u
#define PAG_GUARD 0x0008u
#define PAG_COMMIT 0x0010u
#define PAG_DECOMMIT 0x0020u
#define OBJ_TILE 0x0040u
#define OBJ_PROTECTED 0x0080u
#define OBJ_GETTABLE 0x0100u
#define OBJ_GIVEABLE 0x0200u
#define PAG_DEFAULT 0x0400u
#define PAG_SHARED 0x2000u
#define PAG_FREE 0x4000u
#define PAG_BASE 0x10000u

#define TX_SHAREMEM_PREFIX "\\SHAREMEM\\"

/* Allocates a shared block of cb bytes (rounded up to pages, zero-filled).
 * name: "\SHAREMEM\..." (without case) makes a named block, which other processes get with
 * TxGetNamedSharedMem; NULL makes an unnamed block, which needs OBJ_GIVEABLE and/or
 * OBJ_GETTABLE. flags: PAG_READ/PAG_WRITE/PAG_EXECUTE, PAG_COMMIT, OBJ_*.
 * Errors: ERROR_ALREADY_EXISTS (the name is taken), ERROR_INVALID_NAME,
 * ERROR_INVALID_PARAMETER (cb 0, no access flag, unnamed without OBJ_GIVEABLE/GETTABLE),
 * ERROR_NOT_ENOUGH_MEMORY (the shared range is full or could not be reserved). */
APIRET TxAllocSharedMem(PVOID *ppb, PCSZ name, ULONG cb, ULONG flags);
/* Gives the calling process access to a named block (flags: PAG_READ/PAG_WRITE).
 * ERROR_FILE_NOT_FOUND when no such block exists; with PAG_READ alone this is the
 * existence test. The process's uses are counted; each needs a TxFreeMem. */
APIRET TxGetNamedSharedMem(PVOID *ppb, PCSZ name, ULONG flags);
/* Gives the calling process access to a gettable block by its address.
 * ERROR_INVALID_ADDRESS when no gettable block starts there. */
APIRET TxGetSharedMem(PVOID pb, ULONG flags);
/* The same for an address that travelled as a 32-bit value (for instance a decimal number
 * in a setup string): refused with ERROR_INVALID_ADDRESS when no gettable block starts
 * there, and with ERROR_BUFFER_OVERFLOW when the block is smaller than cbNeeded. */
APIRET TxGetSharedMemAt(ULONG address, ULONG cbNeeded, ULONG flags, PVOID *ppb);
/* Gives another process access to a giveable block that the caller can use. The receiver
 * sees it at the same address (the layer maps it there when the receiver reads the queue
 * element that carries the address, or calls TxGetGivenSharedMem); it frees its access with
 * TxFreeMem. ERROR_INVALID_ADDRESS for a block that is not giveable or not the caller's,
 * ERROR_INVALID_PROCID for a process that does not run. */
APIRET TxGiveSharedMem(PVOID pb, PID pid, ULONG flags);
/* Maps a block given to the calling process (ERROR_INVALID_ADDRESS when none was). */
APIRET TxGetGivenSharedMem(PVOID pb);
/* Ends the calling process's use of a shared block (or of a private block from
 * TxAllocMem). The block goes when no process uses it any more. */
APIRET TxFreeMem(PVOID pb);
/* The 32-bit value of a shared block's address (0 when pb is not in the shared range). */
ULONG TxSharedMemValue(const void *pb);

/* Private memory of the process (zero-filled, page-aligned). */
APIRET TxAllocMem(PVOID *ppb, ULONG cb, ULONG flags);
/* Size and attributes of a range of memory: *pcb in: length asked about, out: bytes from
 * pb up to the end of the region that has the same attributes; *pflags: PAG_* of that
 * region (PAG_COMMIT when readable or writable, PAG_FREE when nothing is mapped there,
 * PAG_SHARED for shared blocks, PAG_BASE at the start of a block). Answers for shared
 * blocks, blocks from TxAllocMem, ranges that stand-in drivers map, and other mappings of
 * the process. */
APIRET TxQueryMem(const void *pb, PULONG pcb, PULONG pflags);

/* Data shared by every process that loads a library: the block for `module` (a module name
 * such as "FOTOLUX", without case) of cb bytes, zero when the first process gets it, the
 * same block at the same address in every process after that. A later call with another
 * size is refused (ERROR_INVALID_PARAMETER). The process's use ends with
 * TxReleaseModuleSharedData or at its exit; the block goes when no process uses it. A
 * library typically calls this once from its initialisation. */
APIRET TxGetModuleSharedData(PCSZ module, ULONG cb, PVOID *ppb);
APIRET TxReleaseModuleSharedData(PCSZ module);

TVX_END_C

#endif
