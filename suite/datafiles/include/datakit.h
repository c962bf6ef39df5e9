/* Data-file library datakit: the suite's fix lists and program catalogs in the level
 * directory tree, the servers file as flat arrays of records, and the small string and
 * word-list helpers its readers and writers use.
 *
 * Every export is a plain C function taking its arguments in the order shown. Records and
 * strings the library returns come from the library's own heap and go back only through
 * its matching free export (STRING_FREE, FREEFIXLIST / FIX_ENTRY_FREE, FREEPROGINST /
 * GROUP_FREE / PRG_FREE, FREETOPOLOGY / SERV_FREE / DOM_FREE / CTL_FREE). The library keeps
 * no state between calls; the suite mode (IUOORPROD of the environment library) is asked
 * for on every call that needs it.
 *
 * Bounds: every text the library writes into a record field or a caller's buffer is cut to
 * that field's width (its size less the NUL), whatever the file holds. Paths are limited to
 * DK_PATH_LEN - 1 characters. */
#ifndef DATAKIT_H
#define DATAKIT_H

#include <stdio.h>

#include "topology_records.h"
#include "tvxdefs.h"

/* ---- Result codes ---- */
#define DK_OK 0
#define DK_MALFORMED 4 /* LOADFIXLIST: the last entry line read was malformed */
/* LOADFIXLIST, LOADPROGINST: level not in the table, or the path longer than
 * DK_PATH_LEN - 1 characters. */
#define DK_NO_LEVEL 5
/* LOADFIXLIST, LOADPROGINST: file not opened; SAVEPROGINST: not created, unknown level
 * or path too long. */
#define DK_NOT_OPENED 6
/* LOADTOPOLOGY, SAVETOPOLOGY: the servers file could not be loaded or saved. */
#define DK_TOPOLOGY_FAILED 8
/* SAVEFIXLIST: not created or written, unknown level or path too long. */
#define DK_NOT_CREATED 9
/* FINDFILES when no directory search was made (unknown level or pattern, path too long):
 * what closing a search that was never opened answers. */
#define DK_NO_SEARCH 6

/* ---- Sizes ---- */
#define DK_PATH_LEN 64            /* path buffers: at most 63 characters */
#define DK_NAME_LEN 64            /* a slot of FINDFILES and FINDFIXSETNAMES */
#define DK_FOUND_NAME_MAX 60      /* FINDFILES stores names cut to 60 characters */
#define DK_SET_NAMES 100          /* slots FINDFIXSETNAMES clears and may fill */
#define DK_WORK_LEN 256           /* SUBSTR results, word lists for ADDWORD */
#define DK_MAX_FIXES 1000         /* fixes per fix list */
#define DK_FIX_LINE_MAX 2000      /* characters per fix-list line (the rest of a line is dropped) */
#define DK_CATALOG_LINE_MAX 32767 /* characters per catalog line (the rest is dropped) */
#define DK_MAX_GROUPS 100         /* places of the group array LOADPROGINST fills */
#define DK_MAX_PROGRAMS 100       /* program lines per group */
#define DK_MAX_COMMENTS 100       /* comment lines per group */

/* Level names, in table order: GLOBAL SITE COMPLEX COUPLET DOMAIN SERVER REGION.
 * Platform flag of the path exports: non-zero for clients of the platform, 0 for DOS
 * clients (the "\MDOS" branch). */

/* ---- Fix lists ---- */
#define FIX_NAME_LEN 256
#define FIX_DESCRIPTION_LEN 200
#define FIX_LONGTEXT_LEN 2000
#define FIX_ITEM_LEN 256
#define FIX_COMMAND_LEN 64

#define FIX_SCOPE_NONE 0
#define FIX_SCOPE_SERVER 1
#define FIX_SCOPE_USER 2
#define FIX_SCOPE_BOTH 3

#define FIX_STATUS_DEFER 0
#define FIX_STATUS_BYPASS 1
#define FIX_STATUS_NONE 2

typedef struct _FIX_DATE {
  LONG year;
  LONG month;
  LONG day;
  LONG hour;
  LONG minute;
  USHORT present; /* 0 absent */
} FIX_DATE;

/* One fix. The texts are buffers of the widths above, owned by the record. */
typedef struct _FIX_ENTRY {
  LONG number;
  CHAR *name;        /* [256] */
  CHAR *description; /* [200] */
  CHAR *longText;    /* [2000] lines, each ended by a newline */
  CHAR *item;        /* [256] */
  CHAR *command;     /* [64] placeholders *k *u *d *t read as [REMOTE] [LOCAL] [DATA] [TEMP] */
  USHORT active;     /* always 1 */
  USHORT defer;
  USHORT bypass;
  FIX_DATE date1;
  FIX_DATE date2;
  LONG scope;  /* FIX_SCOPE_* */
  LONG status; /* FIX_STATUS_* */
} FIX_ENTRY;

/* ---- Program catalogs ---- */
#define PRG_TEXT1_LEN 9
#define PRG_TEXT2_LEN 32
#define PRG_TEXT3_LEN 128
#define PRG_TEXT5_LEN 64
#define PRG_TEXT6_LEN 128
#define PRG_TEXT7_LEN 64
#define PRG_TEXT8_LEN 64
#define PRG_TEXT14_LEN 256
#define PRG_TEXT9_LEN 64
#define PRG_TEXT15_LEN 64
#define PRG_TEXT16_LEN 64
#define PRG_TEXT17_LEN 9

#define GROUP_NAME_LEN 256
#define GROUP_TEXT2_LEN 256
#define GROUP_TEXT3_LEN 64
#define GROUP_TEXT4_LEN 256
#define GROUP_COMMENT_LEN 256

/* One program line. Texts are buffers of the widths above, owned by the record. */
typedef struct _PRG_ENTRY {
  CHAR *text1;  /* [9]   field 1 */
  CHAR *text2;  /* [32]  field 2 */
  CHAR *text3;  /* [128] field 3 */
  CHAR *text5;  /* [64]  field 5 */
  CHAR *text6;  /* [128] field 6 */
  CHAR *text7;  /* [64]  field 7 */
  CHAR *text8;  /* [64]  field 8 */
  CHAR *text14; /* [256] field 14 */
  CHAR *text9;  /* [64]  field 9 */
  CHAR *text15; /* [64]  field 15 */
  CHAR *text16; /* [64]  field 16 */
  CHAR *text17; /* [9]   field 17 */
  /* Field 4 letters. */
  USHORT flagO, flagP, flagH, flagI, flagN, flagR, flagT, flagX, flagB, flag1, flag2, flagM, flagY;
  USHORT nWord;    /* field 12: letter N when 0; 1 when new */
  USHORT star;     /* field 4: letter * */
  USHORT flagC;    /* field 4: letter C (read only; written when text 9 is set) */
  LONG a, b, c, d; /* field 11 */
  LONG code12;     /* 0 none, 1 M, 2 X, 3 I */
  LONG code10;     /* 0 D, 1 F, 2 W, 3 P, 4 R */
  LONG puCode;     /* field 13: 0 P, 1 U; 1 when new */
  LONG iCode;      /* field 13: 0 V, 1 I */
  LONG ewPair;     /* field 4: 0 none, 1 W, 2 E */
  LONG dvPair;     /* field 4: 0 none, 1 D, 2 V */
  LONG fgPair;     /* field 4: 0 none, 1 F, 2 G */
  LONG suPair;     /* field 4: 0 none, 1 S, 2 U */
} PRG_ENTRY;

/* One group of a catalog. */
typedef struct _GROUP_ENTRY {
  CHAR *name;  /* [256] */
  CHAR *text2; /* [256] */
  CHAR *text3; /* [64] */
  CHAR *text4; /* [256] */
  PRG_ENTRY *programs[DK_MAX_PROGRAMS];
  USHORT programCount;
  USHORT commentCount;
  CHAR *comments[DK_MAX_COMMENTS]; /* [256] each */
} GROUP_ENTRY;

TVX_BEGIN_C

/* ---- String and word-list helpers. A blank is the space character only. Null texts
 * count as empty. ---- */

/* New 256-byte string with up to length characters of s from position start (counting
 * from 1; 0 counts as 1), cut to 255; empty when start lies past the end. Free it with
 * STRING_FREE. */
CHAR *SUBSTR(const CHAR *s, USHORT start, USHORT length);
/* 0 when s is empty or only blanks, else 1. */
SHORT STRCMPBLANK(const CHAR *s);
/* Removes leading and trailing blanks in place; 0. */
SHORT STRIP(CHAR *s);
/* Compares a and b without blanks at either end and with letters upper-cased: 0 equal,
 * else negative or positive like a byte comparison. */
SHORT STRCMPU(const CHAR *a, const CHAR *b);
/* Strips s in place; 1 when a blank remains inside it, else 0. */
LONG STRCONTBLANK(CHAR *s);
/* Replaces every occurrence of find in buffer by replacement, searching again from the
 * start after each replacement. The text grows to at most 255 characters (or its own
 * length when that is longer): the buffer must hold that much. An empty find changes
 * nothing; a replacement that contains find is applied in one pass from left to right. 0. */
SHORT SUBSTITUTESTR(CHAR *buffer, const CHAR *find, const CHAR *replacement);
/* Rebuilds list from its words that differ from word (compared as STRCMPU), joined by
 * single blanks, with no blank at either end; 0. */
SHORT DELETEWORD(CHAR *list, const CHAR *word);
/* 1 when one word of list equals word (compared as STRCMPU), else 0. */
LONG ISWORD(const CHAR *list, const CHAR *word);
/* Appends one blank and word to list, a word list of DK_WORK_LEN bytes: 0; 1 when the
 * result would not fit in 255 characters (the list is left as it was). */
SHORT ADDWORD(CHAR *list, const CHAR *word);
/* Reads up to the next newline (not stored) or the end of the file into buffer, without a
 * length limit, and ends it with a NUL. Result: the last character read, 10 for a newline
 * or -1 at the end of the file (the characters of a last line without a newline are in the
 * buffer). The library's own readers never use it: they read lines with a bound. */
LONG MGETLINE(FILE *file, CHAR *buffer);
/* A new zero-filled string buffer of size bytes (at least 1). */
CHAR *STRING_INIT(ULONG size);
/* Gives a string of the library back (null is ignored); 0. */
SHORT STRING_FREE(CHAR *string);

/* ---- Level directory search ---- */

/* Lists the files of the fix-list sub-directory ("FIXLIST.*") or catalog sub-directory
 * ("CATALOG.*") of a level: up to maximum names, each cut to 60 characters, into the
 * 64-byte slots of names from the first on (later slots are left alone). Names whose
 * extension is EXE, DLL, CMD, HLP or DSC are skipped; hidden, system, read-only files and
 * directories are not listed. level is upper-cased in place. Result: the code of closing
 * the search, or DK_NO_SEARCH when none was made. */
ULONG FINDFILES(CHAR *level, const CHAR *pattern, const CHAR *base, USHORT platformFlag, CHAR (*names)[DK_NAME_LEN],
                ULONG maximum);
/* Clears the 100 slots of names and fills them with the set names (first word of the
 * first line, cut to 63 characters) of every fix list, DOS branch first, then the
 * platform branch, each level in table order; at most maximum (at most 100) names. 0. */
SHORT FINDFIXSETNAMES(const CHAR *base, CHAR (*names)[DK_NAME_LEN], ULONG maximum);

/* ---- Fix lists ---- */

/* Reads the fix list fileName in the level's fix-list directory into entries (1,000
 * places). fileName (DK_PATH_LEN bytes) receives the full path; setName (DK_PATH_LEN
 * bytes) the set name. Result: 0; 4 the last entry line read was malformed; 5 level not in
 * the table or path too long (count 0); 6 file not opened (count 0). Free the entries with
 * FREEFIXLIST. */
SHORT LOADFIXLIST(FIX_ENTRY **entries, ULONG *count, LONG *number, CHAR *level, CHAR *fileName, CHAR *setName,
                  const CHAR *base, USHORT platformFlag);
/* Writes count entries as the fix list fileName in the level's fix-list directory,
 * creating missing directories; the command of each entry is stripped in place. The file
 * is written under another name and put in place when complete, so a failed save keeps
 * the old file. Result: 0, or 9 (the file is left as it was). */
SHORT SAVEFIXLIST(FIX_ENTRY **entries, ULONG count, LONG number, CHAR *level, const CHAR *setName, const CHAR *fileName,
                  const CHAR *base, USHORT platformFlag);
/* Frees the first count entries (FIX_ENTRY_FREE); 0. */
SHORT FREEFIXLIST(FIX_ENTRY **entries, ULONG count);
FIX_ENTRY *FIX_ENTRY_INIT(void);
/* Frees the record's five texts and the record (null is ignored); 0. */
SHORT FIX_ENTRY_FREE(FIX_ENTRY *entry);

/* ---- Program catalogs ---- */

/* Reads the catalog catalogName of the level (creating missing directories) into groups,
 * which must have DK_MAX_GROUPS places; group lines beyond that end the reading. fullPath
 * (DK_PATH_LEN bytes) receives the path. count is the number of groups begun, at least 1.
 * Result: 0; 5 level not in the table or path too long (count 0); 6 file not opened
 * (count 0, no group made). Free the groups with FREEPROGINST. */
SHORT LOADPROGINST(GROUP_ENTRY **groups, ULONG *count, CHAR *level, const CHAR *catalogName, CHAR *fullPath,
                   const CHAR *base, USHORT platformFlag);
/* Writes count groups with the banner as the catalog catalogName of the level, creating
 * missing directories; escapes "|" as "[PIPE]" and strips texts in the caller's records
 * (each cut to its field). Written under another name and put in place when complete.
 * Result: 0, or 6 (the file is left as it was). */
SHORT SAVEPROGINST(GROUP_ENTRY **groups, ULONG count, CHAR *level, const CHAR *catalogName, const CHAR *base,
                   USHORT platformFlag);
/* Frees the first count groups (GROUP_FREE); 0. */
SHORT FREEPROGINST(GROUP_ENTRY **groups, ULONG count);
GROUP_ENTRY *GROUP_INIT(void);
/* Frees the group's programs, comment lines, texts and the record (null is ignored); 0. */
SHORT GROUP_FREE(GROUP_ENTRY *group);
PRG_ENTRY *PRG_INIT(void);
/* Frees the program's twelve texts and the record (null is ignored); 0. */
SHORT PRG_FREE(PRG_ENTRY *program);

/* ---- Flat topology: the servers file base\LOCAL\COMPLEX\SERVERS.KLP ---- */

/* Loads the servers file into new records: servers (100 places), sets (30 places) and a
 * control entry. Result 0, or 8 when the file cannot be loaded or holds more servers or
 * sets than the arrays take (counts 0, no records, the control entry new and empty; free
 * it with CTL_FREE). */
SHORT LOADTOPOLOGY(SERVENTRY **servers, ULONG *serverCount, SERVSETENTRY **sets, ULONG *setCount, CTLENTRY **control,
                   const CHAR *base);
/* Saves the records as the servers file (8 when it cannot be saved, or when a count is
 * above the arrays' capacity: nothing is written then) and frees every record given,
 * whatever the result. */
SHORT SAVETOPOLOGY(SERVENTRY **servers, ULONG serverCount, SERVSETENTRY **sets, ULONG setCount, CTLENTRY *control,
                   const CHAR *base);
/* Frees the servers, the sets and the control entry (counts bounded by the arrays'
 * capacity, 100 and 30); 0. */
SHORT FREETOPOLOGY(SERVENTRY **servers, ULONG serverCount, SERVSETENTRY **sets, ULONG setCount, CTLENTRY *control);
SERVENTRY *SERV_INIT(void);
SERVSETENTRY *DOM_INIT(void);
SHORT SERV_FREE(SERVENTRY *server);
SHORT DOM_FREE(SERVSETENTRY *set);
SHORT CTL_FREE(CTLENTRY *control);
/* 1 when two network types can meet (a symmetric overlap test), else 0. */
LONG NETCMP(NETTYPE a, NETTYPE b);

TVX_END_C

#endif
