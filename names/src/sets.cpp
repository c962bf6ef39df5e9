// Names sets and nicks: creation, sorted insertion with doubles, destruction.
#include <cstdlib>
#include <new>

#include "tgbint.hpp"

namespace tgb {

// A tag without a dot becomes a name with an empty value. The first dot splits, so "ab.cd.x" gives
// the name "ab" and the value "cd.x".
void splitTag(const CHAR *tag, TAGINFO *out) {
  const CHAR *dot = std::strchr(tag, '.');
  size_t nameLen = dot ? static_cast<size_t>(dot - tag) : std::strlen(tag);
  if (nameLen > TGB_MAX_NAME) nameLen = TGB_MAX_NAME;
  std::memcpy(out->szName, tag, nameLen);
  out->szName[nameLen] = 0;
  size_t valueLen = 0;
  if (dot) {
    valueLen = std::strlen(dot + 1);
    if (valueLen > TGB_MAX_VALUE) valueLen = TGB_MAX_VALUE;
    std::memcpy(out->szValue, dot + 1, valueLen);
  }
  out->szValue[valueLen] = 0;
}

bool tagFits(const CHAR *name, size_t nameLen, const CHAR *, size_t valueLen) {
  if (nameLen > TGB_MAX_NAME || valueLen > TGB_MAX_VALUE) return false;
  // A "." inside the name moves the rest of the name into the value when the tag is read.
  const void *dot = std::memchr(name, '.', nameLen);
  if (!dot) return true;
  size_t k = static_cast<size_t>(static_cast<const CHAR *>(dot) - name);
  // What is read back as the value is the rest of the name, the joining dot and the value itself.
  // With "ab.cd" and 252 characters k is 2, and 5 - 2 + 252 = 255 still fits; 253 characters would
  // not.
  return nameLen - k + valueLen <= TGB_MAX_VALUE;
}

namespace {

// A null before appends at the tail. A nick left without a prev or next becomes the list's first
// or last, and in an empty list it becomes both.
void linkBefore(HNAMES s, HNICK n, HNICK before) {
  if (before) {
    n->next = before;
    n->prev = before->prev;
    before->prev = n;
  } else {
    n->next = nullptr;
    n->prev = s->apNick[kLastSlot];
  }
  if (n->prev) n->prev->next = n;
  if (!n->prev) s->apNick[kFirstSlot] = n;
  if (!n->next) s->apNick[kLastSlot] = n;
}

}  // namespace

// Every check that can fail comes before the nick is linked, so a refused nick leaves the list,
// count and flag as they were and still belongs to the caller.
ULONG insertNick(HNAMES s, HNICK n) {
  if (s->cNicks >= kMaxNicks) return TGB_ERR_MAX_NICKS;
  char buf[256];
  std::string_view key = lowerKey(nicknameOf(n), buf);
  bool doubles = (s->flCreation & TGB_DOUBLES) != 0;
  HNICK before;
  if (Run *run = s->index.find(key)) {
    if (!doubles) return TGB_ERR_NICK_EXISTS;
    // A later nick of a nickname goes behind the whole run.
    before = run->last->next;
    n->fDouble = 1;
    run->last = n;
  } else {
    try {
      // The index gives back the nick that the new run stands in front of, or null when the run
      // goes to the end of the list.
      before = s->index.insert(Run{keyPrefix(key), n, n}, key);
    } catch (const std::bad_alloc &) {
      return TGB_ERR_NO_MEMORY;
    }
    n->fDouble = 0;
  }
  linkBefore(s, n, before);
  int g = groupOf(nicknameOf(n));
  // The head is the group's first nick in list order, so it changes when the group was empty or n
  // landed right in front of it. With "alpha" as head, adding "a" moves it and adding "axe" does
  // not.
  if (!s->apNick[g] || n->next == s->apNick[g]) s->apNick[g] = n;
  s->cNicks++;
  s->fChanged = 1;
  return TGB_NO_ERROR;
}

}  // namespace tgb

using namespace tgb;

extern "C" ULONG APIENTRY TgbCreateNames(HNAMES *phNames, ULONG flCreation) {
  if (!phNames) return TGB_ERR_INVALID_HANDLE;
  *phNames = nullptr;
  auto *s = new (std::nothrow) _TGBNAMES{};
  if (!s) return TGB_ERR_NO_MEMORY;
  s->flCreation = flCreation;
  *phNames = s;
  return TGB_NO_ERROR;
}

// Frees memory only and touches neither the list nor the index, so a linked nick must be taken out
// first unless the whole set is going.
void tgb::freeNick(HNICK n) {
  Chunk *c = n->chunk;
  if (!c) {
    std::free(n->pBlock);
    std::free(n);
    return;
  }
  // The block is dealt with first, because releasing the chunk may free the memory that n itself
  // lies in.
  if (!blockInChunk(n)) std::free(n->pBlock);
  releaseChunk(c);
}

void tgb::releaseChunk(Chunk *c) {
  if (--c->live == 0) std::free(c);
}

CHAR *tgb::resizeBlock(HNICK n, size_t oldSize, size_t newSize) {
  if (!blockInChunk(n)) return static_cast<CHAR *>(std::realloc(n->pBlock, newSize));
  if (newSize <= oldSize) return n->pBlock;
  // The nick's record stays in the chunk, so the chunk's count is left alone. Once the caller
  // stores the new pointer, blockInChunk turns false and later resizes and the final free use the
  // heap.
  auto *block = static_cast<CHAR *>(std::malloc(newSize));
  if (block) std::memcpy(block, n->pBlock, oldSize);
  return block;
}

namespace tgb {

NickArena::~NickArena() {
  if (cur_) releaseChunk(cur_);
}

void NickArena::expect(size_t bytes) {
  chunkSize_ = bytes < kSmallest ? kSmallest : bytes > kLargest ? kLargest : bytes;
}

bool NickArena::room(size_t bytes) {
  if (static_cast<size_t>(end_ - next_) >= bytes) return true;
  size_t size = bytes > chunkSize_ ? bytes : chunkSize_;
  auto *c = static_cast<Chunk *>(std::malloc(sizeof(Chunk) + size));
  if (!c) return false;
  c->live = 1;  // the arena's hold while it fills the chunk
  // The old chunk's unused tail is given up here. Live nicks keep that chunk; with none left it is
  // freed at once.
  if (cur_) releaseChunk(cur_);
  cur_ = c;
  next_ = reinterpret_cast<char *>(c + 1);
  end_ = next_ + size;
  // Each further chunk is larger, up to 1 MB.
  chunkSize_ = size >= kLater / 2 ? kLater : 2 * size;
  return true;
}

char *NickArena::reserve(size_t bytes) {
  // Rounds up just as take() does, so a following take() of no more bytes finds the room there and
  // returns this same address. A request for 100 bytes counts as 112.
  return room((bytes + alignof(Chunk) - 1) & ~(alignof(Chunk) - 1)) ? next_ : nullptr;
}

void *NickArena::take(size_t bytes, Chunk **chunk) {
  bytes = (bytes + alignof(Chunk) - 1) & ~(alignof(Chunk) - 1);
  if (!room(bytes)) return nullptr;
  void *p = next_;
  next_ += bytes;
  cur_->live++;
  *chunk = cur_;
  return p;
}

}  // namespace tgb

extern "C" ULONG APIENTRY TgbDestroyNames(HNAMES hNames) {
  if (!hNames) return TGB_ERR_INVALID_HANDLE;
  for (HNICK n = hNames->apNick[kFirstSlot]; n;) {
    HNICK next = n->next;
    freeNick(n);
    n = next;
  }
  delete hNames;
  return TGB_NO_ERROR;
}

namespace tgb {

namespace {

// A new nick record with room for a tag block of that size, its head written; from the
// arena when one is given.
HNICK newNick(HNAMES s, size_t blockSize, USHORT cTags, NickArena *arena) {
  HNICK n;
  if (arena) {
    Chunk *chunk = nullptr;
    n = static_cast<HNICK>(arena->take(sizeof(_TGBNICK) + blockSize, &chunk));
    if (!n) return nullptr;
    // Only the record is cleared, because a load's text may already lie in the block behind it.
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    n->chunk = chunk;
    n->pBlock = chunkBlock(n);
  } else {
    n = static_cast<HNICK>(std::calloc(1, sizeof(_TGBNICK)));
    if (!n) return nullptr;
    n->pBlock = static_cast<CHAR *>(std::malloc(blockSize));
    if (!n->pBlock) {
      std::free(n);
      return nullptr;
    }
  }
  n->owner = s;
  n->cTags = cTags;
  writeBlockHead(n->pBlock, n);
  return n;
}

}  // namespace

ULONG buildNick(HNAMES hNames, const TAGINFO *pTags, USHORT cTags, HNICK *out) {
  *out = nullptr;
  if (!pTags || cTags == 0) return TGB_ERR_FIRST_NOT_NICK;
  size_t firstName = fieldLen(pTags[0].szName, sizeof pTags[0].szName);
  size_t firstValue = fieldLen(pTags[0].szValue, sizeof pTags[0].szValue);
  if (!isNickName(pTags[0].szName, firstName) || firstValue == 0) return TGB_ERR_FIRST_NOT_NICK;
  size_t size32 = kBlockOverhead32;
  for (USHORT i = 0; i < cTags; ++i) {
    size_t nl = fieldLen(pTags[i].szName, sizeof pTags[i].szName);
    size_t vl = fieldLen(pTags[i].szValue, sizeof pTags[i].szValue);
    if (!tagFits(pTags[i].szName, nl, pTags[i].szValue, vl)) return TGB_ERR_TAG_TOO_BIG;
    // The 2 stands for the dot and the NUL. A nick with just "nick.a" comes to 7 + 4 + 1 + 2 = 14.
    size32 += nl + vl + 2;
  }
  if (size32 > kMaxBlock) return TGB_ERR_TAG_TOO_BIG;
  for (USHORT i = 1; i < cTags; ++i)
    if (isNickName(pTags[i].szName, fieldLen(pTags[i].szName, sizeof pTags[i].szName))) return TGB_ERR_NICK_TAG;

  // Swaps the 32-bit overhead for the real head and end byte, so the loop below fills the block
  // exactly. For "nick.a" that is 14 - 7 = 7 tag bytes plus kHeadSize and 1.
  HNICK n = newNick(hNames, size32 - kBlockOverhead32 + kHeadSize + 1, cTags, nullptr);
  if (!n) return TGB_ERR_NO_MEMORY;
  CHAR *p = firstTag(n->pBlock);
  for (USHORT i = 0; i < cTags; ++i) {
    size_t nl = fieldLen(pTags[i].szName, sizeof pTags[i].szName);
    size_t vl = fieldLen(pTags[i].szValue, sizeof pTags[i].szValue);
    for (size_t k = 0; k < nl; ++k) *p++ = lowerC(pTags[i].szName[k]);
    *p++ = '.';
    std::memcpy(p, pTags[i].szValue, vl);
    p += vl;
    *p++ = 0;
  }
  *p = 0;
  *out = n;
  return TGB_NO_ERROR;
}

ULONG buildLoadedNick(HNAMES s, const CHAR *tags, size_t bytes, USHORT count, NickArena *arena, HNICK *out) {
  *out = nullptr;
  if (!tags[5]) return TGB_ERR_FIRST_NOT_NICK;  // "nick." with no nickname
  HNICK n = newNick(s, kHeadSize + bytes + 1, count, arena);
  if (!n) return TGB_ERR_NO_MEMORY;
  // Text counts as in place when the reader wrote it behind room for the record and the head at
  // the reserved address.
  CHAR *p = firstTag(n->pBlock);
  if (p != tags) std::memcpy(p, tags, bytes);  // else read in place (NickArena::reserve)
  p[bytes] = 0;
  *out = n;
  return TGB_NO_ERROR;
}

}  // namespace tgb

extern "C" ULONG APIENTRY TgbCreateNick(HNAMES hNames, const TAGINFO *pTags, USHORT cTags, HNICK *phNick) {
  if (!phNick) return TGB_ERR_INVALID_HANDLE;
  *phNick = nullptr;
  if (!hNames) return TGB_ERR_INVALID_HANDLE;
  HNICK n = nullptr;
  ULONG rc = buildNick(hNames, pTags, cTags, &n);
  if (rc) return rc;
  rc = insertNick(hNames, n);
  if (rc) {
    freeNick(n);
    return rc;
  }
  *phNick = n;
  return TGB_NO_ERROR;
}

extern "C" ULONG APIENTRY TgbDestroyNick(HNICK hNick) {
  if (!hNick) return TGB_NO_ERROR;
  HNAMES s = hNick->owner;
  s->cNicks--;
  s->fChanged = 1;
  int g = groupOf(nicknameOf(hNick));
  HNICK next = hNick->next;
  HNICK prev = hNick->prev;
  // A group is contiguous in the sorted list, so the next nick either takes over as head or the
  // group is now empty. Removing "a" in front of "alpha" makes "alpha" the head; in front of "b"
  // it leaves null.
  if (s->apNick[g] == hNick) s->apNick[g] = (next && groupOf(nicknameOf(next)) == g) ? next : nullptr;
  // clang-format off
  if (prev) prev->next = next; else s->apNick[kFirstSlot] = next;
  if (next) next->prev = prev; else s->apNick[kLastSlot] = prev;
  // clang-format on
  // The run keeps exactly one first member.
  if (next && next->fDouble) next->fDouble = hNick->fDouble;

  char buf[256];
  std::string_view key = lowerKey(nicknameOf(hNick), buf);
  // The key is read from the nick's own block, so the index is updated before freeNick. A nick
  // from the middle of a run changes neither end.
  if (Run *r = s->index.find(key)) {
    if (r->first == hNick && r->last == hNick)
      s->index.erase(key);
    else if (r->first == hNick)
      r->first = next;
    else if (r->last == hNick)
      r->last = prev;
  }
  freeNick(hNick);
  return TGB_NO_ERROR;
}
