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
#define KLU_NOT_SET 1           /* no INI value and no fallback */
#define KLU_INI_NOT_OPENED 2    /* the suite INI could not be opened */
#define KLU_NO_POINTER 3        /* the user profile holds no suite profile pointer */
#define KLU_NO_DIRECTORY 4      /* a directory could not be created (the value stands) */
#define KLU_WRITE_FAILED 5      /* a profile write failed, or SETINFO "CLASS" with another value */
#define KLU_BAD_KEYWORD 6       /* unknown keyword, or not settable */
#define KLU_BUFFER_SMALL 7      /* the buffer is too small */
#define KLU_LOG_FAILED 8        /* a log file could not be opened, written or made anew */
#define KLU_NO_LEVEL 9          /* a level file or version text could not be produced */
#define KLU_LOG_NO_TEMPORARY 10 /* the temporary file of a prune could not be written */
#define KLU_NO_GROUPS 11        /* the LAN groups could not be determined */

/* ---- Result codes of KLUSEARCHPATH ---- */
#define KLU_SEARCH_FOUND 0
#define KLU_SEARCH_NO_REMOTE 1 /* the level tree could not be built (REMOTE unknown) */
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
USHORT KLUSEARCHPATH(USHORT flags, const char *path, const char *file, const char *previous, char *result, ULONG size);

/* ---- Log files ----
 * A log is registered under a name (cut to 8 characters and upper-cased by every export)
 * in the suite INI's application "LOGFILES" as "<path>,<text>"; path and text are cut to
 * 255 characters. Generations of a log are the files <OLDCONFIG>\<NAME>.000 (most recent),
 * .001, ... */

/* Registers a log (a null or empty path removes the entry). 0; 2, 3, 7 from the suite INI;
 * 5 when the write fails or the path holds a comma (it could not be read back). */
USHORT KLULOGFILEREGISTER(const char *name, const char *text, const char *path);
/* The registered path and text, each at most 255 characters: both buffers need 256 bytes
 * and are emptied first. 0; 1 not registered (or stored without comma); 2, 3, 7. */
USHORT KLULOGFILEGETINFO(const char *name, char *text, char *path);
/* The registered names, each NUL-ended, an empty name last; *length in: the buffer's size,
 * out: the bytes returned. 0; 1 no log registered or the buffer is too small; 2, 3, 7. */
USHORT KLULOGFILEENUMERATE(char *buffer, ULONG *length);
/* Appends "MM/DD/YY hh:mm:ss PFXnnnn text" and a line end (CR LF) to the log file at
 * logPath (a path, not a registered name) and marks the file with the ".TYPE" "Skylane
 * Logfile". A prefix that is null or not 3 characters long writes "???0000". Trailing line
 * feeds are removed from text in place. 0; 8 when the file cannot be opened or the line
 * cannot be written. */
USHORT KLULOGFILEWRITE(const char *logPath, const char *prefix, USHORT number, char *text);
/* Shifts the generations up (the oldest, number generations - 1, is dropped), copies the
 * live log to generation 000 and empties the live log (generations 0: only empties it).
 * 0; 8 when a generation cannot be moved or copied (the live log is then left as it was)
 * or the live log cannot be made anew; else the code of KLULOGFILEGETINFO or of GETINFO
 * "OLDCONFIG". */
USHORT KLULOGFILERESET(const char *name, USHORT generations);
/* Cuts the log to at most kilobytes * 1024 bytes (a limit beyond 32 bits keeps every log),
 * starting at a line start, through a temporary file named like the log with the extension
 * ".$BK". 0; 8 the log cannot be opened or replaced; 10 the temporary file cannot be
 * written (the log is then left as it was); else the code of KLULOGFILEGETINFO. */
USHORT KLULOGFILEPRUNE(const char *name, ULONG kilobytes);

/* ---- Message files ----
 * Messages by number from the platform's binary message files (tarvex/txmsg.h). */

/* Retrieves a message with its inserts (%1 to %9; at most 9) into buffer and ends it with
 * a NUL: the message takes at most size - 1 bytes, *length receives its length. Count, size
 * and number are taken as 16-bit values. A file name without extension gets ".MSG"; the
 * platform finds a name without directory in the current directory, then along DPATH.
 * The platform's code: 0; 2 no such file; 316 the message was cut to fit (NUL-ended all
 * the same); 317 no such message; 318 the file cannot be read; 319 not a message file; 320
 * more than 9 inserts; 206 a file name of 512 bytes or more. */
USHORT KLUGETMESSAGE(char **inserts, ULONG count, char *buffer, ULONG size, ULONG number, const char *file,
                     ULONG *length);
/* The three-character component prefix of a message file into prefix (4 bytes; "???"
 * when it cannot be read). A name without drive or directory is looked for in the current
 * directory, then along PATH; ".MSG" is appended to a name without extension. 0; 2 no name,
 * a name of more than 255 characters, or no such file; 318 the file is read-only or cannot
 * be opened; 319 it is not a message file. */
USHORT KLUGETMESSAGEPREFIX(const char *file, char *prefix);

TVX_END_C

#endif
