/* The proginst library: lets a 16-bit installer of the suite put a suite program on the
 * desktop. ADDPROG makes sure the suite folder "KELP" (<KELP_KELPFOLDER>) is on the
 * desktop, creates a program object (object id <KELP_APP_key>) in the folder the caller
 * names, replacing an older one of the same key, and puts a shadow of it into
 * <KELP_STARTUP_FOLDER> when asked. REMOVEPROG destroys such an object. FILLLIST lists the
 * desktop's folder tree and makes sure the suite folder is in the list.
 *
 * Every entry is a 16-bit entry (tarvex/tx16.h): far pointers as PTR16, 16-bit results. A
 * null far pointer, or one the layer never handed out, is refused (status 1). The
 * library's shared data (the lister's cache) is one copy for every process, used under the
 * named mutex "\SEM32\PROGINST". */
#ifndef PROGINST_H
#define PROGINST_H

#include "folderlist.h"
#include "tarvex/tx16.h"
#include "tvxdefs.h"

TVX_BEGIN_C

#pragma pack(push, 1)

/* The caller's description of a program. Texts are read at most to their field's end; a
 * field without a NUL ends there. Bytes not named here are not read. */
typedef struct _PROGRECORD {
  BYTE abUnused0[2];
  CHAR szKey[0x300];      /* 0x002: object id <KELP_APP_key>; empty: no object id */
  CHAR szProgram[256];    /* 0x302: EXENAME */
  CHAR szParameters[256]; /* 0x402: PARAMETERS (left out when empty) */
  CHAR szWorkDir[256];    /* 0x502: STARTUPDIR (left out when empty) */
  CHAR szIconFile[256];   /* 0x602: ICONFILE (left out when empty) */
  BYTE abUnused1[0x200];
  CHAR szLocation[256]; /* 0x902: object id or path of the folder receiving the object */
  CHAR szTitle[256];    /* 0xA02: title of the program object and of its shadow */
  BYTE abUnused2[0x100];
  CHAR szExtraSetup[256]; /* 0xC02: setup text appended as it is; "." means none */
  USHORT usStartupShadow; /* 0xD02: non-zero: a shadow in <KELP_STARTUP_FOLDER> */
  BYTE abUnused3[8];
  USHORT usWindowFlags; /* 0xD0C: PRW_* */
  BYTE abUnused4[4];
  USHORT usProgType;   /* 0xD12: PRT_* */
  USHORT usStartFlags; /* 0xD14: PRS_* */
  USHORT usVisibility; /* 0xD16: bit 0 set: NOTVISIBLE=YES, clear: NOTVISIBLE=NO */
} PROGRECORD;

#pragma pack(pop)

/* Window flags: MINWIN=DESKTOP, else MINWIN=VIEWER; CCVIEW=NO, else CCVIEW=YES. */
#define PRW_MINWIN_DESKTOP 0x2000u
#define PRW_MINWIN_VIEWER 0x4000u
#define PRW_CCVIEW_NO 0x0800u
#define PRW_CCVIEW_YES 0x1000u
/* Program types; any other value gives PROGTYPE=DEFAULT. */
#define PRT_FULLSCREEN 1u
#define PRT_WINDOWABLEVIO 2u
#define PRT_GX 3u
/* Start flags: NOAUTOCLOSE=YES; MINIMIZED=YES when PRS_MINIMIZED is set without PRS_NOMINIMIZE. */
#define PRS_NOMINIMIZE 0x0002u
#define PRS_MINIMIZED 0x0004u
#define PRS_NOAUTOCLOSE 0x0008u

/* ADDPROG results. */
#define ADDPROG_OK 0u
#define ADDPROG_FAILED 1u     /* a shell call failed, or the record was refused */
#define ADDPROG_NO_STARTUP 2u /* the shadow was asked for, <KELP_STARTUP_FOLDER> is missing */
#define ADDPROG_NO_SHADOW 3u  /* the shadow could not be made */

/* Setup strings of a program object hold at most this many bytes with their NUL; a record
 * that needs more is refused (ADDPROG_FAILED) before anything changes. */
#define ADDPROG_SETUP_ROOM 2048u

/* The 16-bit entries (pRecord: PROGRECORD far*, pList: FOLDERLIST far*). */
USHORT APIENTRY16 REMOVEPROG(PTR16 pRecord, ULONG ulUnused1, ULONG ulUnused2); /* ordinal 1 */
USHORT APIENTRY16 ADDPROG(PTR16 pRecord);                                      /* ordinal 2 */
USHORT APIENTRY16 FILLLIST(PTR16 pList);                                       /* ordinal 3 */

TVX_END_C

#endif
