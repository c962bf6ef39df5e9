/* tagbk32: names sets of nicks, each an ordered list of tags ("name.value"), kept in
 * memory and loaded from and saved to tagged text nicknames files.
 *
 * Handles are pointers to records that the library allocates; they stay valid until they
 * are destroyed through the library. A tag handle (PTAG) points at the tag's text
 * "name.value" inside its nick's tag block and is valid until that block is next resized
 * (creating, changing or destroying a tag of the same nick) or the nick is destroyed.
 * The library takes no locks: a set and its nicks must not be used by two threads at once.
 *
 * Every function that returns a ULONG code refuses a null handle, and a null pointer to a
 * record it reads or writes, with TGB_ERR_INVALID_HANDLE (13), except where said below. */
#ifndef TAGBK32_H
#define TAGBK32_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Handles. */
typedef struct _TGBNAMES *HNAMES; /* names set */
typedef struct _TGBNICK *HNICK;   /* one nick (entry) of a set */
typedef CHAR *PTAG;               /* one tag of a nick: its "name.value" text */

/* Creation flags of a set (TgbCreateNames). Bits other than TGB_DOUBLES are kept and
 * reported but have no effect. */
#define TGB_DOUBLES 0x0001 /* several nicks may share a nickname */

/* Flags of a search condition (SEARCHTAG). The name is always compared without regard to
 * case; without either flag the value must match exactly. */
#define TGB_VALUE_NOCASE 0x0001 /* compare the value without regard to case */
#define TGB_TAG_ONLY 0x0002     /* compare the name only; any value matches */

/* Sizes of the texts of a tag. */
#define TGB_MAX_NAME 32   /* characters of a tag name */
#define TGB_MAX_VALUE 255 /* characters of a tag value */

/* Result codes. A load result carries the line of the fault in its high 16 bits
 * (line x 65,536 + code). */
#define TGB_NO_ERROR 0
#define TGB_ERR_NO_MEMORY 1
#define TGB_ERR_NICK_NUMBER 2
#define TGB_ERR_TAG_NUMBER 3
#define TGB_ERR_OPEN_FILE 4
#define TGB_ERR_NICK_ENUM 5
#define TGB_ERR_TAG_ENUM 6
#define TGB_ERR_MAX_NICKS 7 /* a set holds at most 65,535 nicks */
#define TGB_ERR_MAX_TAGS 8
#define TGB_ERR_NICK_TAG 9 /* a NICK tag given to add, change or delete */
#define TGB_ERR_FIRST_NOT_NICK 10
#define TGB_ERR_NICK_EXISTS 11
#define TGB_ERR_INVALID_QUERY 12
#define TGB_ERR_INVALID_HANDLE 13
#define TGB_ERR_NOT_FOUND 14
#define TGB_ERR_SEARCH_COUNT 16
#define TGB_ERR_FILE_FORMAT 17
#define TGB_ERR_TAG_TOO_BIG 18 /* also: a tag block would exceed 65,535 bytes */
#define TGB_RC_CODE(rc) ((USHORT)((ULONG)(rc)&0xFFFFu))
#define TGB_RC_LINE(rc) ((USHORT)((ULONG)(rc) >> 16))

/* One tag as callers pass and receive it: name and value, NUL-ended, no gap between. */
typedef struct _TAGINFO {
  CHAR szName[TGB_MAX_NAME + 1];
  CHAR szValue[TGB_MAX_VALUE + 1];
} TAGINFO, *PTAGINFO;

/* Set information (TgbQueryNamesInfo), fields without gaps. */
#pragma pack(push, 1)
typedef struct _NAMESINFO {
  USHORT cNicks;    /* number of nicks */
  ULONG fChanged;   /* 1 once any nick or tag was created, changed or destroyed */
  ULONG flCreation; /* creation flags */
} NAMESINFO, *PNAMESINFO;
#pragma pack(pop)

/* One search condition (TgbSearchTag, TgbSearchNickWithTags). */
typedef struct _SEARCHTAG {
  USHORT flSearch; /* TGB_VALUE_NOCASE, TGB_TAG_ONLY */
  TAGINFO tag;
} SEARCHTAG, *PSEARCHTAG;

/* ---- Nicknames files ---- */
/* Adds the entries of a file to the set, each nick with the given NamesID. 0, 13 (null
 * set), 1 (no memory for the buffers), 4 (file cannot be opened), else line x 65,536 +
 * code (8, 10, 11, 17, 18, 7, or 1); on a fault the set keeps only the nicks it had. */
ULONG APIENTRY TgbLoadNames(HNAMES hNames, PCSZ pszFile, SHORT sNamesID);
/* Writes the nicks of the set (those of one NamesID, or all for 0) in sorted order as a
 * text file. The old file is replaced only once the new one is completely written: 4 when
 * the file cannot be created or written (the old file then stays as it was); 8, with
 * nothing written, when the file would not load back: the reader takes a nick of 33 tags
 * only as the last entry of a file and one of more tags never. */
ULONG APIENTRY TgbSaveNames(HNAMES hNames, PCSZ pszFile, USHORT usNamesID);

/* ---- Sets, nicks and tags ---- */
ULONG APIENTRY TgbCreateNames(HNAMES *phNames, ULONG flCreation);
ULONG APIENTRY TgbDestroyNames(HNAMES hNames);
/* Builds a nick from count tags (the first a NICK tag with a nickname) and inserts it in
 * sorted order. *phNick is the new nick, or null on failure. */
ULONG APIENTRY TgbCreateNick(HNAMES hNames, const TAGINFO *pTags, USHORT cTags, HNICK *phNick);
/* 0, also for a null handle. */
ULONG APIENTRY TgbDestroyNick(HNICK hNick);
ULONG APIENTRY TgbCreateTag(HNICK hNick, PTAG *pTag, const TAGINFO *pTagInfo);
/* Replaces name and value of a tag; *pTag is then the tag's new position. */
ULONG APIENTRY TgbChangeTag(PTAG *pTag, const TAGINFO *pTagInfo);
ULONG APIENTRY TgbDestroyTag(PTAG tag);
/* Text of a result code ("... at line N" for a load result with a line). With no buffer,
 * the text's length; otherwise at most cb-1 characters and a NUL, and the smaller of cb
 * and the text's length. */
USHORT APIENTRY TgbQueryErrorString(ULONG rc, PSZ pszBuffer, USHORT cb);

/* ---- Queries and caller numbers ---- */
ULONG APIENTRY TgbQueryNamesInfo(HNAMES hNames, NAMESINFO *pInfo);
/* With no buffer or *pcTags 0: *pcTags = the nick's number of tags; otherwise copies up to
 * *pcTags tags in stored order and sets *pcTags to the number copied. */
ULONG APIENTRY TgbQueryNickInfo(HNICK hNick, TAGINFO *pTags, USHORT *pcTags);
ULONG APIENTRY TgbQueryTagInfo(PTAG tag, TAGINFO *pTagInfo);
SHORT APIENTRY TgbQueryNickNamesID(HNICK hNick); /* 0 for a null handle */
ULONG APIENTRY TgbSetNickNamesID(HNICK hNick, SHORT sNamesID);
ULONG APIENTRY TgbQueryNickUserLong(HNICK hNick); /* 0 for a null handle */
ULONG APIENTRY TgbSetNickUserLong(HNICK hNick, ULONG ulUser);
ULONG APIENTRY TgbIsDouble(HNICK hNick); /* 1 when a neighbour shares the nickname */

/* ---- Searches (null when nothing is found) ---- */
HNICK APIENTRY TgbSearchNick(HNAMES hNames, PCSZ pszNickname);
HNICK APIENTRY TgbSearchNickWithTags(HNAMES hNames, HNICK hAfter, const SEARCHTAG *pConditions, USHORT cConditions);
PTAG APIENTRY TgbSearchTag(HNICK hNick, PTAG after, const SEARCHTAG *pCondition);

/* ---- Walks (null at the ends and for null handles) ---- */
HNICK APIENTRY TgbGetFirstNick(HNAMES hNames);
HNICK APIENTRY TgbGetLastNick(HNAMES hNames);
HNICK APIENTRY TgbGetNextNick(HNICK hNick);
HNICK APIENTRY TgbGetPreviousNick(HNICK hNick);
PTAG APIENTRY TgbGetFirstTag(HNICK hNick);
PTAG APIENTRY TgbGetLastTag(HNICK hNick);
PTAG APIENTRY TgbGetNextTag(PTAG tag);
PTAG APIENTRY TgbGetPreviousTag(PTAG tag);
HNICK APIENTRY TgbGetNickFromTag(PTAG tag);
HNICK APIENTRY TgbGetFirstDouble(HNICK hNick);
HNICK APIENTRY TgbGetNextDouble(HNICK hNick);
HNICK APIENTRY TgbGetPreviousDouble(HNICK hNick);
HNICK APIENTRY TgbGetLastDouble(HNICK hNick);

TVX_END_C

#endif
