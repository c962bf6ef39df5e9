// Records of the nicknames library and the helpers its sources share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nickindex.hpp"
#include "tagbk32.h"

namespace tgb {

// The reader looks at text 8 bytes at a time, the first byte being the lowest.
static_assert(std::endian::native == std::endian::little);

// Slots of the set's nick table: first nick, the 28 initial-letter groups, last nick.
constexpr int kFirstSlot = 0;
constexpr int kLastSlot = 29;
constexpr int kSlots = 30;

// Largest number of nicks a set holds (its count is 16-bit).
constexpr ULONG kMaxNicks = 0xFFFF;
// Largest tag block, counted as on the 32-bit system: a 4-byte back pointer, two zero
// bytes, each tag with its NUL, the end byte.
constexpr size_t kMaxBlock = 0xFFFF;
constexpr size_t kBlockOverhead32 = 7;

inline char lowerC(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Equal without regard to case (A-Z only), over given lengths.
inline bool equalNoCase(const char *a, size_t na, const char *b, size_t nb) {
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i)
    if (lowerC(a[i]) != lowerC(b[i])) return false;
  return true;
}
inline bool isNickName(const char *name, size_t n) { return equalNoCase(name, n, "nick", 4); }

// Initial-letter group 1..28 of a nickname.
inline int groupOf(char first) {
  unsigned char c = static_cast<unsigned char>(lowerC(first));
  if (c <= 96) return 1;
  if (c >= 123) return 28;
  return c - 95;
}
inline int groupOf(const char *nickname) { return groupOf(nickname[0]); }

// A piece of memory that holds the nicks of a load, each with its tag block behind it.
// It counts the nicks in it that live (plus one while a load still fills it) and is freed
// when the last goes.
struct alignas(16) Chunk {
  size_t live;
};
void releaseChunk(Chunk *c);

}  // namespace tgb

// Names set.
struct _TGBNAMES {
  USHORT cNicks;
  HNICK apNick[tgb::kSlots];  // first, group heads 1..28, last
  ULONG fChanged;
  ULONG flCreation;
  tgb::NickIndex index;  // runs by nickname; mirrors the list
};

// Nick.
struct _TGBNICK {
  HNAMES owner;
  USHORT cTags;
  HNICK prev;
  HNICK next;
  tgb::Chunk *chunk;  // the load's chunk that holds the nick, or null for one of its own
  ULONG fDouble;      // 1 when the previous nick has the same nickname
  SHORT sNamesID;
  ULONG ulUser;
  CHAR *pBlock;  // tag block
};

namespace tgb {

// Tag block: back pointer to the nick, two zero bytes, the tags "name.value" each with its
// NUL, one zero byte at the end.
constexpr size_t kHeadSize = sizeof(HNICK) + 2;

inline CHAR *firstTag(CHAR *block) { return block + kHeadSize; }
inline void writeBlockHead(CHAR *block, HNICK nick) {
  std::memcpy(block, &nick, sizeof nick);
  block[sizeof nick] = 0;
  block[sizeof nick + 1] = 0;
}
inline HNICK blockOwner(const CHAR *block) {
  HNICK n;
  std::memcpy(&n, block, sizeof n);
  return n;
}
// Bytes of the block behind the head (the tags with their NULs and the end byte).
inline size_t tagBytes(const CHAR *block) {
  const CHAR *p = block + kHeadSize;
  while (*p) p += std::strlen(p) + 1;
  return static_cast<size_t>(p - (block + kHeadSize)) + 1;
}
// The nickname: the text behind "nick." of the first tag.
inline const char *nicknameOf(HNICK n) { return n->pBlock + kHeadSize + 5; }

// Lower-cased copy of a nickname (at most 255 characters) into buf[256].
inline std::string_view lowerKey(const char *s, char *buf) {
  size_t n = 0;
  while (s[n] && n < 255) {
    buf[n] = lowerC(s[n]);
    ++n;
  }
  return std::string_view(buf, n);
}

// Splits "name.value" at its first "." into a TAGINFO; texts longer than the fields are
// cut (the library never stores such a tag).
void splitTag(const CHAR *tag, TAGINFO *out);

// Length of a TAGINFO text: the field's size when it holds no NUL.
inline size_t fieldLen(const CHAR *field, size_t size) { return strnlen(field, size); }

// Whether name and value, stored as "name.value", read back within the limits.
bool tagFits(const CHAR *name, size_t nameLen, const CHAR *value, size_t valueLen);

// The nick that owns a tag: walk back over the tags to the two zero bytes of the head.
inline HNICK nickOfTag(const CHAR *tag) {
  const CHAR *p = tag - 2;
  while (*p) {
    while (*p) --p;
    --p;
  }
  return blockOwner(p - sizeof(HNICK));
}
// Whether a tag is its nick's first (NICK) tag: the head's zero bytes stand before it.
inline bool isFirstTag(const CHAR *tag) { return tag[-2] == 0; }

// Where a loaded nick's tag block starts when it is still the one the load made for it.
inline CHAR *chunkBlock(HNICK n) { return reinterpret_cast<CHAR *>(n) + sizeof(_TGBNICK); }
inline bool blockInChunk(HNICK n) { return n->chunk && n->pBlock == chunkBlock(n); }

// A nick's tag block at a new size, keeping its first min(old, new) bytes, or null when
// there is no memory (the old block stays then). A block inside a load's chunk moves to a
// block of its own when it grows, and stays where it is when it shrinks.
CHAR *resizeBlock(HNICK n, size_t oldSize, size_t newSize);

// Hands out the memory of a load's nicks from chunks, which are freed as a whole.
class NickArena {
 public:
  NickArena() = default;
  ~NickArena();  // gives up the load's hold on the chunk being filled
  NickArena(const NickArena &) = delete;
  NickArena &operator=(const NickArena &) = delete;
  // Size of the first chunk, for about that many bytes of nicks.
  void expect(size_t bytes);
  // Room for a nick and its block of that many bytes behind it, counted as a live nick of
  // *chunk; null when there is no memory.
  void *take(size_t bytes, Chunk **chunk);
  // Where the next take() of at most that many bytes puts its nick (null when there is no
  // memory), so a reader can put the block's text where the block will be.
  char *reserve(size_t bytes);

 private:
  bool room(size_t bytes);  // the chunk being filled has that many bytes free
  Chunk *cur_ = nullptr;
  char *next_ = nullptr;
  char *end_ = nullptr;
  static constexpr size_t kSmallest = 256;
  static constexpr size_t kLater = size_t{1} << 20;
  static constexpr size_t kLargest = size_t{1} << 20;
  size_t chunkSize_ = 4096;
};

// Builds a nick from tags, not yet in its set's list; 0, 10, 18, 9 or 1 (*out null then).
ULONG buildNick(HNAMES s, const TAGINFO *tags, USHORT count, HNICK *out);
// Builds a nick of the reader in the load's arena from count tags as its block holds them
// (bytes of them, the first a NICK tag, none too long), which may lie where the block goes
// already: 0, 10 (empty nickname) or 1.
ULONG buildLoadedNick(HNAMES s, const CHAR *tags, size_t bytes, USHORT count, NickArena *arena, HNICK *out);
void freeNick(HNICK n);

// Inserts a built nick into its set in sorted order; 0, 7, 11 or 1. Nothing changes on
// failure.
ULONG insertNick(HNAMES s, HNICK n);

// The nicks that one load builds, checked one by one as they come (count, nickname taken)
// and put into the set together once the whole file has been read: sorted once and merged
// with the set's list, which gives the same list as inserting them one by one, in time
// linear in the number of nicks rather than a search per nick.
class LoadBatch {
 public:
  explicit LoadBatch(HNAMES s) : s_(s) {}
  ~LoadBatch();  // frees the nicks not committed
  LoadBatch(const LoadBatch &) = delete;
  LoadBatch &operator=(const LoadBatch &) = delete;
  // Room for about that many nicks of that many bytes, so the tables are not grown and
  // rehashed on the way.
  void expect(size_t nicks, size_t bytes);
  // Where the batch's nicks are made.
  NickArena *arena() { return &arena_; }
  // Of a lower-cased nickname: its first 8 bytes as a big-endian number (zeros behind a
  // shorter one, which holds no zero byte) and its hash.
  struct KeyInfo {
    uint64_t prefix;
    uint32_t hash;
  };
  // The key of a nickname of len bytes, whose place in the table of nicknames is fetched
  // meanwhile.
  KeyInfo prefetch(const char *nickname, size_t len);
  // Takes the nick (freeing it on failure), given the key of its nickname; 0, 7, 11 or 1.
  ULONG add(HNICK n, KeyInfo key);
  // Puts every nick taken into the set; 0, or 1 with the set unchanged.
  ULONG commit();

 private:
  struct Entry {
    uint64_t prefix;  // the first 8 bytes of the lower-cased nickname, big-endian
    HNICK nick;
    uint32_t hash;  // of the lower-cased nickname
    uint32_t seq;   // order of creation
    // Found on the way to the list: the nickname's initial-letter group, and whether the
    // entry before it in order has the same nickname.
    uint8_t group;
    bool samePrev;
  };
  static bool before(const Entry &a, const Entry &b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return tieBefore(a, b);
  }
  // Order of entries whose first 8 bytes are equal.
  static bool tieBefore(const Entry &a, const Entry &b);
  // Order of a run of the set and an entry: <0, 0 or >0.
  static int compareRuns(const Run &r, const Entry &e);
  // Puts the entries in order (before); may throw std::bad_alloc, with them as they were.
  void sortEntries();
  // Links the sorted entries into the set's list (which is not empty) in order.
  void mergeIntoList();
  // The batch's nicknames: an open-addressed table of positions in entries_ (plus one; 0
  // is a free slot) with part of their hashes, so most probes stay in the table.
  struct Slot {
    uint16_t pos;   // a batch holds fewer than 65,536 nicks
    uint16_t hash;  // the high half of the hash (the low bits choose the slot)
  };
  // Adds entries_[i]'s key; false when the batch has it already.
  bool addKey(size_t i);
  void growKeys(size_t slots);
  HNAMES s_;
  NickArena arena_;  // declared before the entries, so it is dropped after their nicks
  std::vector<Entry> entries_;
  std::vector<Slot> keys_;
  size_t keyCount_ = 0;
};

}  // namespace tgb
