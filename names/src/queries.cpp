// Reading a names set: counts, tags as records, the caller's numbers on a nick, searches,
// and walks over nicks, tags and runs of equal nicknames.
#include "tgbint.hpp"

using namespace tgb;

extern "C" ULONG APIENTRY TgbQueryNamesInfo(HNAMES hNames, NAMESINFO *pInfo) {
  if (!hNames || !pInfo) return TGB_ERR_INVALID_HANDLE;
  pInfo->cNicks = hNames->cNicks;
  pInfo->fChanged = hNames->fChanged;
  pInfo->flCreation = hNames->flCreation;
  return TGB_NO_ERROR;
}

// pcTags goes in as the room in pTags and comes back as a count. Without an array, or with room
// for 0, that count is all the nick's tags; otherwise it is the records filled, so a nick of 5
// tags with room for 3 gives 3.
extern "C" ULONG APIENTRY TgbQueryNickInfo(HNICK hNick, TAGINFO *pTags, USHORT *pcTags) {
  if (!hNick || !pcTags) return TGB_ERR_INVALID_HANDLE;
  if (!pTags || *pcTags == 0) {
    *pcTags = hNick->cTags;
    return TGB_NO_ERROR;
  }
  USHORT n = 0;
  // The tags lie one behind the other, each NUL-ended, and an empty string ends the list.
  for (const CHAR *t = firstTag(hNick->pBlock); *t && n < *pcTags; t += std::strlen(t) + 1) splitTag(t, &pTags[n++]);
  *pcTags = n;
  return TGB_NO_ERROR;
}

extern "C" ULONG APIENTRY TgbQueryTagInfo(PTAG tag, TAGINFO *pTagInfo) {
  if (!tag || !pTagInfo) return TGB_ERR_INVALID_HANDLE;
  splitTag(tag, pTagInfo);
  return TGB_NO_ERROR;
}

extern "C" SHORT APIENTRY TgbQueryNickNamesID(HNICK hNick) { return hNick ? hNick->sNamesID : 0; }

// TgbSaveNames picks nicks by this number: a nick with 0 is written only by a save for 0, which
// takes all.
extern "C" ULONG APIENTRY TgbSetNickNamesID(HNICK hNick, SHORT sNamesID) {
  if (!hNick) return TGB_ERR_INVALID_HANDLE;
  hNick->sNamesID = sNamesID;
  return TGB_NO_ERROR;
}

extern "C" ULONG APIENTRY TgbQueryNickUserLong(HNICK hNick) { return hNick ? hNick->ulUser : 0; }

extern "C" ULONG APIENTRY TgbSetNickUserLong(HNICK hNick, ULONG ulUser) {
  if (!hNick) return TGB_ERR_INVALID_HANDLE;
  hNick->ulUser = ulUser;
  return TGB_NO_ERROR;
}

// The first nick of a run carries no fDouble, so its successor is asked: in a run of three the
// flags are 0, 1, 1.
extern "C" ULONG APIENTRY TgbIsDouble(HNICK hNick) {
  if (!hNick) return 0;
  return (hNick->fDouble || (hNick->next && hNick->next->fDouble)) ? 1 : 0;
}

// ---- Searches ----

extern "C" HNICK APIENTRY TgbSearchNick(HNAMES hNames, PCSZ pszNickname) {
  if (!hNames || !pszNickname || !hNames->cNicks) return nullptr;
  if (strnlen(pszNickname, TGB_MAX_VALUE + 1) > TGB_MAX_VALUE) return nullptr;  // no nickname is that long
  char buf[256];
  const Run *run = hNames->index.find(lowerKey(pszNickname, buf));
  // The run's other nicks follow through TgbGetNextDouble.
  return run ? run->first : nullptr;
}

namespace {

// Splits at the first ".", so "a.b.c" has the value "b.c". Names compare without case;
// TGB_TAG_ONLY ends the test there and so wins over TGB_VALUE_NOCASE.
bool tagMatches(const CHAR *tag, const SEARCHTAG *c) {
  const CHAR *dot = std::strchr(tag, '.');
  size_t nameLen = dot ? static_cast<size_t>(dot - tag) : std::strlen(tag);
  size_t wantName = fieldLen(c->tag.szName, sizeof c->tag.szName);
  if (!equalNoCase(tag, nameLen, c->tag.szName, wantName)) return false;
  if (c->flSearch & TGB_TAG_ONLY) return true;
  const CHAR *value = dot ? dot + 1 : "";
  size_t valueLen = std::strlen(value);
  size_t wantValue = fieldLen(c->tag.szValue, sizeof c->tag.szValue);
  if (c->flSearch & TGB_VALUE_NOCASE) return equalNoCase(value, valueLen, c->tag.szValue, wantValue);
  // Equal lengths are needed first, so memcmp stays within both values.
  return valueLen == wantValue && std::memcmp(value, c->tag.szValue, valueLen) == 0;
}

PTAG searchFrom(CHAR *t, const SEARCHTAG *c) {
  for (; *t; t += std::strlen(t) + 1)
    if (tagMatches(t, c)) return t;
  return nullptr;
}

}  // namespace

extern "C" PTAG APIENTRY TgbSearchTag(HNICK hNick, PTAG after, const SEARCHTAG *pCondition) {
  if (!pCondition || (!hNick && !after)) return nullptr;
  // A given tag takes precedence over hNick, which may then be null. Behind the last tag lies the
  // empty string, so the search ends with null.
  CHAR *start = after ? after + std::strlen(after) + 1 : firstTag(hNick->pBlock);
  return searchFrom(start, pCondition);
}

extern "C" HNICK APIENTRY TgbSearchNickWithTags(HNAMES hNames, HNICK hAfter, const SEARCHTAG *pConditions,
                                                USHORT cConditions) {
  if (!hNames && !hAfter) return nullptr;
  if (!pConditions && cConditions) return nullptr;
  // The search starts behind hAfter, so passing each hit back in walks through all matches.
  HNICK n = hAfter ? hAfter->next : hNames->apNick[kFirstSlot];
  for (; n; n = n->next) {
    // Each condition is searched from the first tag, so their order doesn't matter and one tag may
    // meet several. With no conditions the first nick looked at matches.
    USHORT i = 0;
    while (i < cConditions && searchFrom(firstTag(n->pBlock), &pConditions[i])) ++i;
    if (i == cConditions) return n;
  }
  return nullptr;
}

// ---- Walks ----

extern "C" HNICK APIENTRY TgbGetFirstNick(HNAMES hNames) { return hNames ? hNames->apNick[kFirstSlot] : nullptr; }
extern "C" HNICK APIENTRY TgbGetLastNick(HNAMES hNames) { return hNames ? hNames->apNick[kLastSlot] : nullptr; }
extern "C" HNICK APIENTRY TgbGetNextNick(HNICK hNick) { return hNick ? hNick->next : nullptr; }
extern "C" HNICK APIENTRY TgbGetPreviousNick(HNICK hNick) { return hNick ? hNick->prev : nullptr; }

extern "C" PTAG APIENTRY TgbGetFirstTag(HNICK hNick) {
  if (!hNick || !hNick->cTags) return nullptr;
  return firstTag(hNick->pBlock);
}

extern "C" PTAG APIENTRY TgbGetLastTag(HNICK hNick) {
  if (!hNick || !hNick->cTags) return nullptr;
  CHAR *t = firstTag(hNick->pBlock);
  // Tags vary in length, so the last is reached by stepping over the cTags - 1 before it.
  for (USHORT i = 1; i < hNick->cTags; ++i) t += std::strlen(t) + 1;
  return t;
}

extern "C" PTAG APIENTRY TgbGetNextTag(PTAG tag) {
  if (!tag) return nullptr;
  CHAR *t = tag + std::strlen(tag) + 1;
  return *t ? t : nullptr;
}

extern "C" PTAG APIENTRY TgbGetPreviousTag(PTAG tag) {
  if (!tag || isFirstTag(tag)) return nullptr;
  // tag - 1 is the NUL ending the previous tag. The walk back stops at the NUL before that tag;
  // for the second tag this relies on a zero byte in front of the first.
  CHAR *p = tag - 2;  // last character of the previous tag
  while (*p) --p;
  return p + 1;
}

extern "C" HNICK APIENTRY TgbGetNickFromTag(PTAG tag) { return tag ? nickOfTag(tag) : nullptr; }

extern "C" HNICK APIENTRY TgbGetFirstDouble(HNICK hNick) {
  // A nick without doubles is returned itself, here and in TgbGetLastDouble.
  if (!hNick) return nullptr;
  while (hNick->fDouble && hNick->prev) hNick = hNick->prev;
  return hNick;
}

extern "C" HNICK APIENTRY TgbGetNextDouble(HNICK hNick) {
  if (!hNick || !hNick->next || !hNick->next->fDouble) return nullptr;
  return hNick->next;
}

extern "C" HNICK APIENTRY TgbGetPreviousDouble(HNICK hNick) {
  // Without fDouble the nick before it has another nickname, or there is none.
  if (!hNick || !hNick->fDouble) return nullptr;
  return hNick->prev;
}

extern "C" HNICK APIENTRY TgbGetLastDouble(HNICK hNick) {
  if (!hNick) return nullptr;
  while (hNick->next && hNick->next->fDouble) hNick = hNick->next;
  return hNick;
}
