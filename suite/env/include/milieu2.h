/* Suite environment library milieu2: configuration by keyword (GETINFO/SETINFO) over the
 * suite's profile files, profile access under the library's own names, level files and
 * version texts, and the search along the level directory tree.
 *
 * Every export is a plain C function taking its arguments in the order shown. Exports that
 * take a buffer and a length use the length in and out: in, the buffer's size; out, the
 * text's length (without the NUL), or on code 7 the size needed (NUL included) where the
 * keyword says so. The library keeps no state between calls: the mode flag, the suite
 * profile pointer and the suite INI are read afresh on every call, so a change made by
 * another program is seen at once. Other libraries import several exports by ordinal
 * (exports.txt); those numbers never change. */
#ifndef MILIEU2_H
#define MILIEU2_H

#include "tvxdefs.h"

/* ---- Result codes of GETINFO, SETINFO and the suite INI ---- */
#define KLU_OK 0
#define KLU_NOT_SET 1         /* no INI value and no fallback */
#define KLU_INI_NOT_OPENED 2  /* the suite INI could not be opened */
#define KLU_NO_POINTER 3      /* the user profile holds no suite profile pointer */
#define KLU_NO_DIRECTORY 4    /* a directory could not be created (the value stands) */
#define KLU_WRITE_FAILED 5    /* a profile write failed, or SETINFO "CLASS" with another value */
#define KLU_BAD_KEYWORD 6     /* unknown keyword, or not settable */
#define KLU_BUFFER_SMALL 7    /* the buffer is too small */
#define KLU_NO_LEVEL 9        /* a level file or version text could not be produced */
#define KLU_NO_GROUPS 11      /* the LAN groups could not be determined */

/* ---- Result codes of KLUSEARCHPATH ---- */
#define KLU_SEARCH_FOUND 0
#define KLU_SEARCH_NO_REMOTE 1     /* the level tree could not be built (REMOTE unknown) */
#define KLU_SEARCH_NOT_FOUND 2
#define KLU_SEARCH_CUT 111         /* found, but the path did not fit the result buffer */
#define KLU_SEARCH_NO_VARIABLE 203 /* the variable named by the path argument is not set */

/* ---- KLUSEARCHPATH flags ---- */
#define KLU_SEARCH_CUR_DIRECTORY 0x0001 /* search the current directory first */
#define KLU_SEARCH_ENVIRONMENT 0x0002   /* the path argument names an environment variable */
#define KLU_SEARCH_INCLUDE_LOCAL 0x0100 /* add the level tree behind the path list */
#define KLU_SEARCH_LOCAL_ONLY 0x0200    /* search the level tree only */
#define KLU_SEARCH_LOCAL_FIRST 0x0400   /* put the level tree in front of the path list */

/* Version text of the library (KLUGETVERSION). */
#define KLU_LIBRARY_VERSION "2.00"

TVX_BEGIN_C

/* ---- Mode flag ---- */
/* The product/internal mode flag: user profile "KLU"/"Environment", 1 when absent. Only
 * its low 16 bits count: 0 there means internal mode. */
LONG IUOORPROD(void);

/* ---- Keyword lookup ----
 * Keywords (any case): INIFILE REMOTE LOCAL DATA TEMP DLL SYSTEM IMAGE EXE OLDCONFIG
 * DATARES NAME SNAME QVFSDRIVE HELP CLASS BOOK BOOKS USER MAILID MAILNODE SITE OSVER OSCSD
 * VER CSD LOGO LOCIMAGE CDIMAGE MACHTYPE MYGROUPS ALLGROUPS.
 *
 * GETINFO: the buffer is emptied first; on success it holds the value and *length its
 * length. A value that does not fit is never cut: the answer is 7 with the size needed in
 * *length, or for VER and CSD 9. *length is 0 after the 7 of OSVER and OSCSD, and after a
 * 7 caused by a suite INI path or a LOCAL too long for the library's own work buffers
 * (which no buffer of the caller's would mend). Directory keywords create the directory they
 * answer (4 when that fails; the value stands; nothing is created on any other code).
 * After codes 1, 2, 3, 6, 9 and 11 the buffer is empty and *length is 0. A null buffer
 * counts as a buffer of 0 bytes. */
USHORT GETINFO(const char *keyword, char *buffer, ULONG *length);

/* SETINFO: stores length bytes of value (less a trailing backslash that is not a root's).
 * The value may be changed in place: the cut backslash and the upper-casing of MAILID,
 * MAILNODE, SITE and CLASS stay visible to the caller. Not settable: DATARES NAME SNAME
 * OSVER OSCSD VER CSD MYGROUPS ALLGROUPS (6). */
USHORT SETINFO(const char *keyword, char *value, ULONG length);

/* ---- Profile access: the platform's profile calls under the library's names. The
 * results are the platform's, unchanged (KLUQUERYPROFILESTRING: the bytes placed, the NUL
 * included). The special handles of the profile interface pass through. ---- */
HINI KLUOPENPROFILE(HAB hab, PCSZ file);
BOOL KLUCLOSEPROFILE(HINI hini);
LONG KLUQUERYPROFILEINT(HINI hini, PCSZ app, PCSZ key, LONG dflt);
ULONG KLUQUERYPROFILESTRING(HINI hini, PCSZ app, PCSZ key, PCSZ dflt, PVOID buffer, ULONG size);
BOOL KLUQUERYPROFILESIZE(HINI hini, PCSZ app, PCSZ key, PULONG size);
BOOL KLUQUERYPROFILEDATA(HINI hini, PCSZ app, PCSZ key, PVOID buffer, PULONG size);
BOOL KLUWRITEPROFILESTRING(HINI hini, PCSZ app, PCSZ key, PCSZ text);
BOOL KLUWRITEPROFILEDATA(HINI hini, PCSZ app, PCSZ key, const void *data, ULONG length);
/* Writes the value as decimal text ("%d" of the 16-bit value: 70000 is written 4464). */
BOOL KLUWRITEPROFILEINT(HINI hini, PCSZ app, PCSZ key, SHORT value);
/* Copies "2.00" into buffer (which needs 5 bytes) and returns its length, 4. */
int KLUGETVERSION(char *buffer);

/* ---- Search along the level tree ----
 * Finds file (a name, possibly with sub-directories and wildcards) along the current
 * directory, a path list or the list in an environment variable, and the LOCAL level tree
 * under REMOTE (SERVER, DOMAIN, COUPLET, SITE, COMPLEX, REGION), in the order the flags
 * choose. previous: an earlier result, to find the next copy further along the list; null
 * or empty for a first search. The result is the full path in lower case. */
USHORT KLUSEARCHPATH(USHORT flags, const char *path, const char *file, const char *previous,
                     char *result, ULONG size);

TVX_END_C

#endif
