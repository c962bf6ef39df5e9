// Nicks of one load: checked as they are read, added to the set together at the end.
#include <algorithm>
#include <array>
#include <iterator>
#include <new>

#include "tgbint.hpp"

namespace tgb {

namespace {

// Order of two nicknames without regard to case: lower-cased bytes, unsigned.
int compareNicknames(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(lowerC(*a));
    unsigned char y = static_cast<unsigned char>(lowerC(*b));
    if (x != y || !x) return x - y;
  }
}

bool sameNickname(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (lowerC(*a) != lowerC(*b)) return false;
    if (!*a) return true;
  }
}

// Sorted, a random file's nicks lie all over its chunks: what a pass needs of them is
// fetched a few nicks ahead of their turn, so the waits for memory overlap.
constexpr size_t kAhead = 8;

}  // namespace

bool LoadBatch::tieBefore(const Entry &a, const Entry &b) {
  // The first 8 bytes are equal: when they end in a zero byte the keys are shorter and
  // equal, otherwise the rest decides.
  int c = (a.prefix & 0xFF) ? compareNicknames(nicknameOf(a.nick) + 8, nicknameOf(b.nick) + 8) : 0;
  return c < 0 || (c == 0 && a.seq < b.seq);
}

// By the first 8 bytes a byte at a time from the last (each pass keeps the order of the
// one before, so equal prefixes stay in creation order), then runs of equal prefixes by
// the whole nickname.
void LoadBatch::sortEntries() {
  const size_t n = entries_.size();
  std::vector<Entry> other(n);
  std::vector<std::array<uint32_t, 256>> counts(8);  // zeros
  for (const Entry &e : entries_)
    for (int b = 0; b < 8; ++b) ++counts[b][(e.prefix >> (8 * b)) & 0xFF];
  for (int b = 0; b < 8; ++b) {
    auto &c = counts[b];
    if (c[(entries_[0].prefix >> (8 * b)) & 0xFF] == n) continue;  // every entry has the same byte here
    uint32_t at = 0;
    for (auto &k : c) {
      uint32_t m = k;
      k = at;
      at += m;
    }
    for (const Entry &e : entries_) other[c[(e.prefix >> (8 * b)) & 0xFF]++] = e;
    entries_.swap(other);
  }
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && entries_[j].prefix == entries_[i].prefix) ++j;
    if (j - i > 1) std::sort(entries_.begin() + static_cast<long>(i), entries_.begin() + static_cast<long>(j), tieBefore);
    i = j;
  }
}

LoadBatch::~LoadBatch() {
  for (auto &e : entries_) freeNick(e.nick);
}

void LoadBatch::expect(size_t nicks, size_t bytes) {
  if (nicks > kMaxNicks) nicks = kMaxNicks;
  arena_.expect(bytes);
  try {
    entries_.reserve(nicks);
    size_t slots = 16;
    while (slots < 2 * nicks) slots *= 2;
    if (slots > keys_.size()) growKeys(slots);
  } catch (const std::bad_alloc &) {
    // The tables grow as needed instead.
  }
}

void LoadBatch::growKeys(size_t slots) {
  std::vector<Slot> old(slots, Slot{0, 0});
  old.swap(keys_);
  const size_t mask = slots - 1;
  for (const Slot &k : old) {
    if (!k.pos) continue;
    size_t i = entries_[k.pos - 1].hash & mask;
    while (keys_[i].pos) i = (i + 1) & mask;
    keys_[i] = k;
  }
}

bool LoadBatch::addKey(size_t at) {
  if ((keyCount_ + 1) * 2 > keys_.size()) growKeys(keys_.empty() ? 16 : keys_.size() * 2);
  const Entry &e = entries_[at];
  const size_t mask = keys_.size() - 1;
  const auto high = static_cast<uint16_t>(e.hash >> 16);
  for (size_t i = e.hash & mask;; i = (i + 1) & mask) {
    Slot &k = keys_[i];
    if (!k.pos) {
      k = Slot{static_cast<uint16_t>(at + 1), high};
      ++keyCount_;
      return true;
    }
    if (k.hash == high && sameNickname(nicknameOf(entries_[k.pos - 1].nick), nicknameOf(e.nick))) return false;
  }
}

LoadBatch::KeyInfo LoadBatch::prefetch(const char *nickname, size_t len) {
  // The lower-cased nickname 8 bytes at a time: its first 8 bytes, and a hash of them all.
  constexpr uint64_t kHighs = 0x8080808080808080ull, kLows = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t prefix = 0;
  uint64_t h = kMul ^ len;
  for (size_t i = 0; i < len; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, nickname + i, len - i < 8 ? len - i : 8);  // bytes in string order
    // A to Z get the 0x20 bit: a byte below 0x80 that is at least "A" and not above "Z".
    uint64_t seven = w & kLows;
    uint64_t upper = ~w & (seven + 0x3F3F3F3F3F3F3F3Full) & ~(seven + 0x2525252525252525ull) & kHighs;
    w |= upper >> 2;
    if (i == 0) {
      for (int b = 0; b < 8; ++b) prefix = (prefix << 8) | ((w >> (8 * b)) & 0xFF);
    }
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  auto hash = static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
  if (!keys_.empty()) __builtin_prefetch(&keys_[hash & (keys_.size() - 1)]);
  return KeyInfo{prefix, hash};
}

ULONG LoadBatch::add(HNICK n, KeyInfo key) {
  if (s_->cNicks + entries_.size() >= kMaxNicks) {
    freeNick(n);
    return TGB_ERR_MAX_NICKS;
  }
  auto inSet = [&] {
    char buf[256];
    return s_->index.find(lowerKey(nicknameOf(n), buf)) != s_->index.end();
  };
  try {
    entries_.push_back(Entry{key.prefix, n, key.hash, static_cast<uint32_t>(entries_.size()), 0, false});
    if (!(s_->flCreation & TGB_DOUBLES) && ((!s_->index.empty() && inSet()) || !addKey(entries_.size() - 1))) {
      entries_.pop_back();
      freeNick(n);
      return TGB_ERR_NICK_EXISTS;
    }
  } catch (const std::bad_alloc &) {
    if (!entries_.empty() && entries_.back().nick == n) entries_.pop_back();
    freeNick(n);
    return TGB_ERR_NO_MEMORY;
  }
  return TGB_NO_ERROR;
}

ULONG LoadBatch::commit() {
  if (entries_.empty()) return TGB_NO_ERROR;
  // Equal nicknames keep their order of creation and go behind the set's own. A file the
  // writer made is in order already.
  auto order = [](const Entry &a, const Entry &b) { return before(a, b); };
  if (!std::is_sorted(entries_.begin(), entries_.end(), order)) {
    try {
      sortEntries();
    } catch (const std::bad_alloc &) {
      return TGB_ERR_NO_MEMORY;
    }
  }

  // Everything that allocates comes first, so a failure leaves the set untouched. The
  // same pass links the batch's own nicks in order, which is the whole list when the set
  // was empty (the nicks are not in the set yet: a failure leaves them to be freed).
  NickIndex fresh;
  HNICK batchHeads[kLastSlot] = {};
  std::vector<std::pair<Run *, HNICK>> runEnds;
  try {
    runEnds.reserve(entries_.size());
    auto hint = s_->index.begin();
    char bufs[2][256];
    std::string_view prevKey;
    for (size_t k = 0; k < entries_.size(); ++k) {
      Entry &e = entries_[k];
      if (k + kAhead < entries_.size()) {
        // (The batch's nicks still have their blocks in their chunk: the place is known
        // without reading the record.)
        HNICK ahead = entries_[k + kAhead].nick;
        __builtin_prefetch(ahead);
        __builtin_prefetch(chunkBlock(ahead) + kHeadSize + 5);
      }
      HNICK n = e.nick;
      std::string_view key = lowerKey(nicknameOf(n), bufs[k & 1]);
      // What a merge with the set's own nicks needs of the nickname, so it need not read
      // it again.
      e.group = static_cast<uint8_t>(groupOf(nicknameOf(n)));
      e.samePrev = k && key == prevKey;
      prevKey = key;
      n->prev = k ? entries_[k - 1].nick : nullptr;
      n->next = k + 1 < entries_.size() ? entries_[k + 1].nick : nullptr;
      n->fDouble = e.samePrev;
      if (!batchHeads[e.group]) batchHeads[e.group] = n;
      while (hint != s_->index.end() && hint->first < key) ++hint;
      if (hint != s_->index.end() && hint->first == key)
        runEnds.emplace_back(&hint->second, e.nick);
      else if (!fresh.empty() && std::prev(fresh.end())->first == key)
        std::prev(fresh.end())->second.last = e.nick;
      else
        fresh.emplace_hint(fresh.end(), key, Run{e.nick, e.nick});
    }
  } catch (const std::bad_alloc &) {
    return TGB_ERR_NO_MEMORY;
  }

  if (!s_->apNick[kFirstSlot]) {
    s_->apNick[kFirstSlot] = entries_.front().nick;
    s_->apNick[kLastSlot] = entries_.back().nick;
    for (int g = 1; g < kLastSlot; ++g) s_->apNick[g] = batchHeads[g];
  } else {
    mergeIntoList();
  }

  for (auto &r : runEnds) r.first->last = r.second;
  if (s_->index.empty()) s_->index.swap(fresh);
  else s_->index.merge(fresh);
  s_->cNicks = static_cast<USHORT>(s_->cNicks + entries_.size());
  s_->fChanged = 1;
  entries_.clear();
  keys_.clear();
  keyCount_ = 0;
  return TGB_NO_ERROR;
}

// Merges the sorted nicks with the set's list; group heads and double flags follow anew.
void LoadBatch::mergeIntoList() {
  HNICK heads[kLastSlot] = {};
  HNICK prev = nullptr, first = nullptr;
  HNICK old = s_->apNick[kFirstSlot];
  size_t i = 0;
  bool prevFromBatch = false;
  while (old || i < entries_.size()) {
    HNICK n;
    const Entry *e = nullptr;
    if (i + kAhead < entries_.size()) __builtin_prefetch(entries_[i + kAhead].nick);
    if (old && (i == entries_.size() || compareNicknames(nicknameOf(old), nicknameOf(entries_[i].nick)) <= 0)) {
      n = old;
      old = old->next;
    } else {
      e = &entries_[i++];
      n = e->nick;
    }
    n->prev = prev;
    if (prev) prev->next = n;
    else first = n;
    if (e && prevFromBatch) n->fDouble = e->samePrev;
    else n->fDouble = prev && sameNickname(nicknameOf(prev), nicknameOf(n)) ? 1 : 0;
    int g = e ? e->group : groupOf(nicknameOf(n));
    prevFromBatch = e != nullptr;
    if (!heads[g]) heads[g] = n;
    prev = n;
  }
  prev->next = nullptr;
  s_->apNick[kFirstSlot] = first;
  s_->apNick[kLastSlot] = prev;
  for (int g = 1; g < kLastSlot; ++g) s_->apNick[g] = heads[g];
}

}  // namespace tgb
