/* Stand-in of the memory-mapping driver "\DEV\MEMPEEK$": what tests need to drive it.
 *
 * The device lives in the layer (libtarvex) and serves a kernel memory image: a file, by
 * default "memdrv.img" in the emulation root, or the path that tarvex.conf gives as
 * "memdrv.image" (a platform path such as "C:\KERNEL.IMG", or a host path). Without that
 * file the device cannot be opened (ERROR_FILE_NOT_FOUND): the machine has no driver.
 * "memdrv.open.rc = N" makes every open fail with N. The image is read again whenever the
 * file changes, so an open handle always serves the current image.
 *
 * Requests (device I/O control, category 0x80; parameter length = the number of ULONGs;
 * data block {ULONG status, ULONG address} with data length 6; both words are written):
 *   0x5B query  {0x70, 0}                  -> address = the image's anchor address
 *   0x5A map    {0, kernel address, size}  -> address (below 4 GB) where the bytes can be
 *                                             read; pages the image does not commit are
 *                                             inaccessible, and TxQueryMem answers the
 *                                             committed length from the address
 *   0x58 unmap  {mapped address}
 * A wrong category or function gives ERROR_INVALID_FUNCTION, wrong lengths or parameters
 * ERROR_INVALID_PARAMETER, an unmap of an address the driver did not map
 * ERROR_INVALID_ADDRESS, a request without a readable image ERROR_NOT_READY; the status
 * word is 0 in all these cases. A scripted answer in the image replaces the answer of
 * the request it matches (see TVXMEMDRV_RULE).
 *
 * Image file (little-endian):
 *   char  magic[8] = "TVXKMEM1"
 *   ULONG anchor, ruleCount, regionCount
 *   TVXMEMDRV_RULE rules[ruleCount]
 *   regionCount times: ULONG kernelAddress, ULONG length, BYTE bytes[length]
 *     (page-aligned address, a whole number of pages, regions not overlapping)
 */
#ifndef TVXMEMDRV_H
#define TVXMEMDRV_H

#include "tvxdefs.h"

TVX_BEGIN_C

#define TVXMEMDRV_DEVICE "\\DEV\\MEMPEEK$"
#define TVXMEMDRV_MAGIC "TVXKMEM1"
#define TVXMEMDRV_CATEGORY 0x80u
#define TVXMEMDRV_MAP 0x5Au
#define TVXMEMDRV_QUERY 0x5Bu
#define TVXMEMDRV_UNMAP 0x58u
#define TVXMEMDRV_ANY_ADDRESS 0xFFFFFFFFu

/* A scripted answer: a request of this function (for a map, of this kernel address or of
 * any with TVXMEMDRV_ANY_ADDRESS; the address is ignored for the other requests) returns
 * rc with this status word; with grant set the request is also carried out and its
 * address returned, else the address word is 0. The first matching rule applies. */
typedef struct _TVXMEMDRV_RULE {
  ULONG function;
  ULONG address;
  ULONG rc;
  ULONG status;
  ULONG grant;
} TVXMEMDRV_RULE;

/* What the stand-in did in this process. */
typedef struct _TVXMEMDRVSTATS {
  ULONG cOpens;         /* successful opens */
  ULONG cMappings;      /* mappings made and not yet unmapped */
  ULONG cRequests;      /* I/O control requests received */
  ULONG ulLastOpenMode; /* open mode of the last successful open */
} TVXMEMDRVSTATS;

void TxMemDrvQueryStats(TVXMEMDRVSTATS *stats);

TVX_END_C

#endif
