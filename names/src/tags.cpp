// Editing the tags of a nick: append, change in place, destroy. The tag block is resized
// as tags come and go; tag handles into it are valid until the next resize.
#include <cstdlib>

#include "tgbint.hpp"

using namespace tgb;

namespace {

// Size of a block as the 32-bit system counts it.
size_t blockSize32(const CHAR *block) { return kBlockOverhead32 - 1 + tagBytes(block); }
// Real size of the block, end byte included. For "nick.a" tagBytes gives 8, so this is kHeadSize +
// 8, while the 32-bit count is 6 + 8 = 14.
size_t blockSize(const CHAR *block) { return kHeadSize + tagBytes(block); }

}  // namespace

extern "C" ULONG APIENTRY TgbCreateTag(HNICK hNick, PTAG *pTag, const TAGINFO *pTagInfo) {
  if (!hNick || !pTag || !pTagInfo) return TGB_ERR_INVALID_HANDLE;
  size_t nl = fieldLen(pTagInfo->szName, sizeof pTagInfo->szName);
  size_t vl = fieldLen(pTagInfo->szValue, sizeof pTagInfo->szValue);
  bool nickName = isNickName(pTagInfo->szName, nl);
  // The block's first tag must be the NICK tag and no later one may be, since nicknameOf reads the
  // nickname at a fixed place in the first tag.
  if (hNick->cTags && nickName) return TGB_ERR_NICK_TAG;
  if (!hNick->cTags && !nickName) return TGB_ERR_FIRST_NOT_NICK;
  if (!tagFits(pTagInfo->szName, nl, pTagInfo->szValue, vl)) return TGB_ERR_TAG_TOO_BIG;
  // Only exactly 32 is refused: a nick created with more still takes tags.
  if (hNick->cTags == 32) return TGB_ERR_MAX_TAGS;
  size_t old = blockSize(hNick->pBlock);
  if (blockSize32(hNick->pBlock) + nl + vl + 2 > kMaxBlock) return TGB_ERR_TAG_TOO_BIG;
  auto *block = resizeBlock(hNick, old, old + nl + vl + 2);
  if (!block) return TGB_ERR_NO_MEMORY;
  hNick->pBlock = block;
  CHAR *p = block + old - 1;  // where the end byte stood
  CHAR *tag = p;
  for (size_t k = 0; k < nl; ++k) *p++ = lowerC(pTagInfo->szName[k]);
  *p++ = '.';
  std::memcpy(p, pTagInfo->szValue, vl);
  p += vl;
  *p++ = 0;
  *p = 0;
  hNick->cTags++;
  hNick->owner->fChanged = 1;
  *pTag = tag;
  return TGB_NO_ERROR;
}

extern "C" ULONG APIENTRY TgbChangeTag(PTAG *pTag, const TAGINFO *pTagInfo) {
  if (!pTag || !*pTag || !pTagInfo) return TGB_ERR_INVALID_HANDLE;
  size_t nl = fieldLen(pTagInfo->szName, sizeof pTagInfo->szName);
  size_t vl = fieldLen(pTagInfo->szValue, sizeof pTagInfo->szValue);
  if (!tagFits(pTagInfo->szName, nl, pTagInfo->szValue, vl)) return TGB_ERR_TAG_TOO_BIG;
  CHAR *tag = *pTag;
  if (isFirstTag(tag) || isNickName(pTagInfo->szName, nl)) return TGB_ERR_NICK_TAG;
  HNICK nick = nickOfTag(tag);
  size_t oldLen = std::strlen(tag);
  size_t newLen = nl + 1 + vl;
  size_t size = blockSize(nick->pBlock);
  // Kept as an offset because the resize may move the block and leave tag pointing into freed
  // memory.
  size_t offset = static_cast<size_t>(tag - nick->pBlock);
  if (newLen > oldLen) {
    if (blockSize32(nick->pBlock) + (newLen - oldLen) > kMaxBlock) return TGB_ERR_TAG_TOO_BIG;
    auto *block = resizeBlock(nick, size, size + (newLen - oldLen));
    if (!block) return TGB_ERR_NO_MEMORY;
    nick->pBlock = block;
    tag = block + offset;
    // Growing needs the room first and the shift second. The moved bytes run from the old NUL to
    // the end byte, so changing "two.2" to "two.22" shifts them all by one.
    std::memmove(tag + newLen, tag + oldLen, size - offset - oldLen);
  } else if (newLen < oldLen) {
    // Shrinking shifts first, since the resize cuts off the end of the block.
    std::memmove(tag + newLen, tag + oldLen, size - offset - oldLen);
    auto *block = resizeBlock(nick, size, size - (oldLen - newLen));
    // A failed shrink is no error: the old block stays, merely longer than its text, and sizes are
    // measured from the text each time.
    if (block) {
      nick->pBlock = block;
      tag = block + offset;
    }
  }
  // The name keeps the caller's case here.
  std::memcpy(tag, pTagInfo->szName, nl);
  tag[nl] = '.';
  std::memcpy(tag + nl + 1, pTagInfo->szValue, vl);
  nick->owner->fChanged = 1;
  *pTag = tag;
  return TGB_NO_ERROR;
}

extern "C" ULONG APIENTRY TgbDestroyTag(PTAG tag) {
  if (!tag) return TGB_ERR_INVALID_HANDLE;
  if (isFirstTag(tag)) return TGB_ERR_NICK_TAG;
  HNICK nick = nickOfTag(tag);
  // Must be measured before the shift below, because it is counted by walking the text.
  size_t size = blockSize(nick->pBlock);
  size_t offset = static_cast<size_t>(tag - nick->pBlock);
  size_t len = std::strlen(tag) + 1;
  // Closes the gap with the tags behind this one and the end byte; for the last tag, the end byte
  // alone moves. The length includes the tag's NUL, so no empty tag is left to end the block
  // early.
  std::memmove(tag, tag + len, size - offset - len);
  auto *block = resizeBlock(nick, size, size - len);
  if (block) nick->pBlock = block;
  nick->cTags--;
  nick->owner->fChanged = 1;
  return TGB_NO_ERROR;
}
