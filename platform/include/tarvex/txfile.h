/* Tarvex kernel: files, directories, drives, attributes and extended attributes.
 * Paths are platform paths: "X:\A\B", "\A" (root of the current drive), relative paths,
 * and host paths starting with "/" (drive Z:). Names match without regard to case. */
#ifndef TARVEX_TXFILE_H
#define TARVEX_TXFILE_H

#include <stdio.h>
#include "tvxdefs.h"

TVX_BEGIN_C

/* File attributes. The low byte of a search's attribute word is the may-have mask, the
 * high byte the must-have mask (MUST_HAVE_*). */
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020
#define MUST_HAVE_READONLY (FILE_READONLY << 8)
#define MUST_HAVE_HIDDEN (FILE_HIDDEN << 8)
#define MUST_HAVE_SYSTEM (FILE_SYSTEM << 8)
#define MUST_HAVE_DIRECTORY (FILE_DIRECTORY << 8)
#define MUST_HAVE_ARCHIVED (FILE_ARCHIVED << 8)

/* TxOpen open flags (what to do when the file exists / does not exist). */
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010

/* TxOpen open mode: access, sharing and flags. */
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE 0x0020
#define OPEN_SHARE_DENYREAD 0x0030
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080
#define OPEN_FLAGS_SEQUENTIAL 0x0100
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000
#define OPEN_FLAGS_DASD 0x8000

/* Action reported by TxOpen. */
#define FILE_EXISTED 0x0001
#define FILE_CREATED 0x0002
#define FILE_TRUNCATED 0x0003

/* TxSetFilePtr origins. */
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

/* TxCopy options. */
#define DCPY_EXISTING 0x0001 /* replace an existing target */

/* Standard handles. */
#define HF_STDIN 0u
#define HF_STDOUT 1u
#define HF_STDERR 2u

/* Packed date and time of the file system: year counted from 1980, seconds in
 * two-second steps (0..29). */
typedef struct _FDATE {
  USHORT day : 5;
  USHORT month : 4;
  USHORT year : 7;
} FDATE;
typedef struct _FTIME {
  USHORT twosecs : 5;
  USHORT minutes : 6;
  USHORT hours : 5;
} FTIME;

/* File information (level 1). */
typedef struct _FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
} FILESTATUS3;
#define FIL_STANDARD 1
#define FIL_QUERYEASFROMLIST 3

/* Directory search entry (level FIL_STANDARD). Entries are packed one after the other,
 * each at oNextEntryOffset from the one before (0 in the last). */
typedef struct _FILEFINDBUF3 {
  ULONG oNextEntryOffset;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
  UCHAR cchName;
  CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF3;

/* Directory search entry with one extended attribute (level FIL_QUERYEASFROMLIST,
 * TxFindFirstEA): the name (cchName characters and a NUL) is followed directly by cbEA
 * bytes of the attribute's value in the platform's layout (type word, 16-bit length,
 * data); cbEA is 0 when the entry has no such attribute. Use TxFindEntryEA. */
typedef struct _FILEFINDBUF4EA {
  ULONG oNextEntryOffset;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
  ULONG cbEA;
  UCHAR cchName;
  CHAR achName[1];
} FILEFINDBUF4EA;

#define HDIR_SYSTEM 1u
#define HDIR_CREATE 0xFFFFFFFFu

/* Extended attribute value types (first word of a value). */
#define EAT_BINARY 0xFFFE
#define EAT_ASCII 0xFFFD
#define EAT_BITMAP 0xFFFB
#define EAT_METAFILE 0xFFFA
#define EAT_ICON 0xFFF9
#define EAT_EA 0xFFEE
#define EAT_MVMT 0xFFDF
#define EAT_MVST 0xFFDE
#define EAT_ASN1 0xFFDD

/* File-system attach answer: variable length, the device name, the file-system driver
 * name and its data follow one another, each NUL-ended. */
typedef struct _FSQBUFFER2 {
  USHORT iType;
  USHORT cbName;
  USHORT cbFSDName;
  USHORT cbFSAData;
  UCHAR szName[1];
} FSQBUFFER2;
#define FSAT_CHARDEV 1
#define FSAT_PSEUDODEV 2
#define FSAT_LOCALDRV 3
#define FSAT_REMOTEDRV 4
#define FSAIL_QUERYNAME 1

/* Hard-error pop-ups. */
#define FERR_DISABLEHARDERR 0x0000
#define FERR_ENABLEHARDERR 0x0001

/* ---- Files through handles ---- */
APIRET TxOpen(PCSZ name, HFILE *phf, PULONG pulAction, ULONG cbInitial, ULONG attribute, ULONG openFlags,
              ULONG openMode);
APIRET TxClose(HFILE hf);
APIRET TxRead(HFILE hf, PVOID buffer, ULONG cb, PULONG pcbActual);
APIRET TxWrite(HFILE hf, const void *buffer, ULONG cb, PULONG pcbActual);
APIRET TxSetFilePtr(HFILE hf, LONG offset, ULONG origin, PULONG pulNew);
APIRET TxSetFileSize(HFILE hf, ULONG cb);
APIRET TxQueryFileInfo(HFILE hf, ULONG level, PVOID info, ULONG cb);
APIRET TxSetFileInfo(HFILE hf, ULONG level, const void *info, ULONG cb);
APIRET TxResetBuffer(HFILE hf);

/* ---- Files by name ---- */
APIRET TxQueryPathInfo(PCSZ path, ULONG level, PVOID info, ULONG cb);
/* Sets last-write date and time (when non-zero) and the attributes (read-only, hidden,
 * system, archived) from a FILESTATUS3. */
APIRET TxSetPathInfo(PCSZ path, ULONG level, const void *info, ULONG cb);
APIRET TxDelete(PCSZ path);
APIRET TxMove(PCSZ oldPath, PCSZ newPath);
/* Puts a file in place of another in one step (the layer's own call, for saving through a
 * temporary file): source replaces target, which may or may not exist; at every moment
 * the target name holds either the old or the new file. Same drive only (17); a read-only
 * or directory target is refused (5). The target keeps its stored name; the source's
 * attributes and extended attributes come with it. */
APIRET TxReplaceFile(PCSZ source, PCSZ target);
APIRET TxCopy(PCSZ source, PCSZ target, ULONG options);
APIRET TxCreateDir(PCSZ path);
APIRET TxDeleteDir(PCSZ path);

/* Run-time streams on platform paths. Modes as fopen's; without "b" the stream is in text
 * mode: "\n" is written as CR LF and CR LF reads as "\n" (a lone CR stays). "t" may be
 * given explicitly. Returns NULL with errno set on failure (EACCES for a read-only file
 * opened for writing). Close with fclose. */
FILE *TxFopen(PCSZ path, const char *mode);

/* ---- Extended attributes ----
 * A value is in the platform's layout: type word, 16-bit length, data. */
APIRET TxSetPathEA(PCSZ path, PCSZ eaName, const void *value, ULONG cbValue);
APIRET TxSetFileEA(HFILE hf, PCSZ eaName, const void *value, ULONG cbValue);
/* Copies the value into buffer; *pcb in: buffer size, out: value size. A missing attribute
 * gives NO_ERROR with *pcb = 0; a buffer too small gives ERROR_BUFFER_OVERFLOW with the
 * needed size in *pcb. */
APIRET TxQueryPathEA(PCSZ path, PCSZ eaName, PVOID buffer, PULONG pcb);
/* A value of length 0 deletes the attribute. */

/* ---- Directory search ----
 * Pattern with "*" and "?" in its last component; "*.*" matches every name. Entries come in
 * a stable case-insensitive order; "." and ".." come first for directories other than a
 * drive root. An entry is returned when it has every must-have attribute and none of
 * hidden, system, directory or read-only lies outside the may-have mask (archived never
 * excludes). *pcFound in: entries wanted, out: entries returned. ERROR_NO_MORE_FILES at the
 * end, ERROR_BUFFER_OVERFLOW when not even one entry fits the buffer. */
APIRET TxFindFirst(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound, ULONG level);
/* The same at level FIL_QUERYEASFROMLIST, with the value of the named extended attribute
 * of each entry (FILEFINDBUF4EA). */
APIRET TxFindFirstEA(PCSZ pattern, HDIR *phdir, ULONG attribute, PVOID buffer, ULONG cb, PULONG pcFound, PCSZ eaName);
APIRET TxFindNext(HDIR hdir, PVOID buffer, ULONG cb, PULONG pcFound);
APIRET TxFindClose(HDIR hdir);
/* The attribute value that follows an entry's name, or NULL when cbEA is 0. */
const BYTE *TxFindEntryEA(const FILEFINDBUF4EA *entry);

/* ---- Drives and current directories ---- */
/* Drive numbers: 1 = A. */
APIRET TxSetDefaultDisk(ULONG drive);
/* *pulDrive: current drive number; *pulMap: bit 0 = A: exists. */
APIRET TxQueryCurrentDisk(PULONG pulDrive, PULONG pulMap);
/* Changes the current directory of the drive the path names (or of the current drive);
 * the current drive itself does not change. */
APIRET TxSetCurrentDir(PCSZ path);
/* Current directory of a drive (0 = current drive) without drive letter and leading
 * backslash ("" at the root). *pcb in: buffer size, out: size needed with the NUL;
 * ERROR_BUFFER_OVERFLOW when too small. */
APIRET TxQueryCurrentDir(ULONG drive, PCHAR buffer, PULONG pcb);
/* File-system attach query by device name "X:" (level FSAIL_QUERYNAME). */
APIRET TxQueryFSAttach(PCSZ device, ULONG ordinal, ULONG level, FSQBUFFER2 *buffer, PULONG pcb);
/* Hard-error pop-ups on or off for the calling thread (a not-ready drive simply fails). */
APIRET TxError(ULONG flags);

/* ---- Paths ----
 * Full platform path "X:\..." of a path as the layer resolves it (stored case where the
 * entries exist). *pcb as for TxQueryCurrentDir. */
APIRET TxQueryPathName(PCSZ path, PCHAR buffer, ULONG cb);
/* The host's path of a platform path, for a host program or library that opens the file
 * itself (the REXX interpreter): the final component need not exist. Errors as for
 * TxQueryPathName; ERROR_BUFFER_OVERFLOW when cb is too small. */
APIRET TxQueryHostPath(PCSZ path, PCHAR buffer, ULONG cb);

/* TxSearchPath flags. */
#define SEARCH_PATH 0x0000u          /* pszPath is the path list itself */
#define SEARCH_CUR_DIRECTORY 0x0001u /* look in the current directory first */
#define SEARCH_ENVIRONMENT 0x0002u   /* pszPath names a platform environment variable (PATH, DPATH, ...) */

/* Looks for a file along a path list, the one search of PATH, DPATH and the library path.
 * The list holds ';'-separated platform directories; an entry that is a host path ("/...")
 * may hold ':'-separated host directories, as the host's own PATH does. Directories that
 * do not exist are passed over; directories never match. A name with a drive or directory
 * is not searched: it is found when it names a file. buffer receives the directory as
 * listed joined with the name ("C:\MSG\KLU.MSG"). Results: NO_ERROR, ERROR_FILE_NOT_FOUND
 * (also for an unset variable), ERROR_BUFFER_OVERFLOW, ERROR_INVALID_PARAMETER. */
APIRET TxSearchPath(ULONG flags, PCSZ pszPath, PCSZ pszName, PCHAR buffer, ULONG cb);

TVX_END_C

#endif
