/* Vistrel device contexts: window, memory, metafile and printer (queued) device contexts,
 * device capabilities, printer escapes and job properties.
 *
 * Printing goes to the layer's stand-in spooler: a queued device context on a queue named
 * by a printer of the system profile (application "GX_SPOOLER_PRINTER", third ";" field of
 * a printer's description) keeps every page of a document as a PNG file,
 * $TARVEX_ROOT/spool/<queue>/job<NNNN>/page<NNN>.png, with job.txt beside them. */
#ifndef TARVEX_VD_H
#define TARVEX_VD_H

#include "tarvex/vw.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Opening and closing ---- */
#define OD_QUEUED 2L   /* a printer through the spooler */
#define OD_DIRECT 5L   /* a printer; the same as OD_QUEUED here */
#define OD_INFO 6L     /* device information only; drawing is discarded */
#define OD_METAFILE 7L /* records drawing into a metafile */
#define OD_MEMORY 8L   /* draws into the bitmap selected in its presentation space */

/* Job properties (printer driver data). */
typedef struct _DRIVDATA {
  LONG cb; /* length of the whole record */
  LONG lVersion;
  CHAR szDeviceName[32];
  CHAR abGeneralData[1];
} DRIVDATA, *PDRIVDATA;

/* Device open data, fields in order; lCount of VdOpenDC says how many are given. */
typedef struct _DEVOPENSTRUC {
  PCSZ pszLogAddress; /* queue name (queued and direct printers) */
  PCSZ pszDriverName; /* "DISPLAY" or a printer driver, "DRIVER" or "DRIVER.DEVICE" */
  PDRIVDATA pdriv;    /* job properties, or NULL */
  PCSZ pszDataType;   /* "GX_Q_STD" (the default) */
  PCSZ pszComment;
  PCSZ pszQueueProcName;
  PCSZ pszQueueProcParams;
  PCSZ pszSpoolerParams;
  PCSZ pszNetworkParams;
} DEVOPENSTRUC, *PDEVOPENSTRUC;
typedef PCSZ *PDEVOPENDATA;

/* pszToken is "*" (no stored device data). hdcComp: a device context the new memory
 * device context is compatible with (0: the display). 0 on failure. */
HDC APIENTRY VdOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
/* A device context drawing into a window's client (its presentation spaces follow the
 * window as it moves). */
HDC APIENTRY VdOpenWindowDC(HWND hwnd);
/* Closes a device context (its presentation space is dissociated). A metafile device
 * context returns its metafile handle; others DEV_OK; DEV_ERROR on failure. A printer
 * with a document still open ends the document first. */
#define DEV_ERROR 0L
#define DEV_OK 1L
HMF APIENTRY VdCloseDC(HDC hdc);

/* ---- Capabilities ---- */
#define CAPS_FAMILY 0L     /* device type (OD_*, 0 for the display/window) */
#define CAPS_IO_CAPS 1L    /* CAPS_IO_SUPPORTS_OP or CAPS_IO_DUMMY */
#define CAPS_TECHNOLOGY 2L /* CAPS_TECH_* */
#define CAPS_DRIVER_VERSION 3L
#define CAPS_WIDTH 4L  /* pels */
#define CAPS_HEIGHT 5L /* pels */
#define CAPS_WIDTH_IN_CHARS 6L
#define CAPS_HEIGHT_IN_CHARS 7L
#define CAPS_HORIZONTAL_RESOLUTION 8L /* pels per metre */
#define CAPS_VERTICAL_RESOLUTION 9L   /* pels per metre */
#define CAPS_CHAR_WIDTH 10L           /* default font's character cell, pels */
#define CAPS_CHAR_HEIGHT 11L
#define CAPS_COLORS 12L /* distinct colours at once */
#define CAPS_COLOR_PLANES 13L
#define CAPS_COLOR_BITCOUNT 14L      /* bits per pel per plane */
#define CAPS_COLOR_TABLE_SUPPORT 15L /* entries of a logical colour table */
#define CAPS_PHYS_COLORS 16L         /* real colours the device reports */
#define CAPS_COLOR_INDEX 17L         /* largest colour index */
#define CAPS_MOUSE_BUTTONS 18L
#define CAPS_FOREGROUND_MIX_SUPPORT 19L
#define CAPS_BACKGROUND_MIX_SUPPORT 20L
#define CAPS_RASTER_CAPS 21L
#define CAPS_MARKER_WIDTH 22L
#define CAPS_MARKER_HEIGHT 23L
#define CAPS_HORIZONTAL_FONT_RES 24L /* pels per inch */
#define CAPS_VERTICAL_FONT_RES 25L   /* pels per inch */
#define CAPS_DEVICE_FONTS 26L
#define CAPS_BITMAP_FORMATS 27L
#define CAPS_ITEM_COUNT 28L

#define CAPS_IO_DUMMY 1L
#define CAPS_IO_SUPPORTS_OP 2L
#define CAPS_TECH_VECTOR_PLOTTER 1L
#define CAPS_TECH_RASTER_DISPLAY 2L
#define CAPS_TECH_RASTER_PRINTER 3L
#define CAPS_RASTER_BITBLT 0x0001L
#define CAPS_RASTER_BANDING 0x0002L
#define CAPS_RASTER_SET_PEL 0x0010L

/* Fills alArray with lCount items from lStart (items past the last read as 0). */
BOOL APIENTRY VdQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray);

/* ---- Printer escapes ----
 * QUERYESCSUPPORT (pbInData: a LONG escape code; DEV_OK when it is supported), STARTDOC (pbInData: the document name,
 * may be empty), NEWFRAME (the page is finished and spooled; a new blank page begins), ENDDOC (the last page, when
 * anything was drawn on it, is spooled and the job completed), ABORTDOC (the job is dropped). */
#define DEVESC_ERROR (-1L)
#define DEVESC_NOTIMPLEMENTED 0L
#define DEVESC_QUERYESCSUPPORT 0L
#define DEVESC_STARTDOC 1L
#define DEVESC_ENDDOC 2L
#define DEVESC_NEWFRAME 3L
#define DEVESC_ABORTDOC 4L
/* DEV_OK or DEVESC_ERROR; for ENDDOC *pcbOutData (when >= 2) gets the job id as a USHORT. */
LONG APIENTRY VdEscape(HDC hdc, LONG lCode, LONG lInCount, PBYTE pbInData, PLONG plOutCount, PBYTE pbOutData);

/* Job properties of a printer driver: with pdrivData NULL the size of the record; else it
 * is filled (DPDM_QUERYJOBPROP, DPDM_POSTJOBPROP) or checked (DPDM_CHANGEPROP) and DEV_OK
 * is returned; DPDM_ERROR for a bad argument. */
#define DPDM_ERROR (-1L)
#define DPDM_POSTJOBPROP 0L
#define DPDM_CHANGEPROP 1L
#define DPDM_QUERYJOBPROP 2L
LONG APIENTRY VdPostDeviceModes(HAB hab, PDRIVDATA pdrivData, PCSZ pszDriverName, PCSZ pszDeviceName, PCSZ pszName,
                                ULONG flOptions);

TVX_END_C

#endif
