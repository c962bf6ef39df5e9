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

int LoadBatch::compareRuns(const Run &r, const Entry &e) {
  if (r.prefix != e.prefix) return r.prefix < e.prefix ? -1 : 1;
  return (e.prefix & 0xFF) ? compareNicknames(nicknameOf(r.first) + 8, nicknameOf(e.nick) + 8) : 0;
}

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
    if (j - i > 1)
      std::sort(entries_.begin() + static_cast<long>(i), entries_.begin() + static_cast<long>(j), tieBefore);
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
    return s_->index.find(lowerKey(nicknameOf(n), buf)) != nullptr;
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

  // Everything that allocates comes first, so a failure leaves the set untouched: the
  // index is built anew from the set's runs and the batch's. The same pass links the
  // batch's own nicks in order, which is the whole list when the set was empty (the nicks
  // are not in the set yet: a failure leaves them to be freed).
  HNICK batchHeads[kLastSlot] = {};
  NickIndex::Builder fresh;
  try {
    std::vector<Run> old;
    if (!s_->index.empty()) {
      old.reserve(s_->cNicks);
      s_->index.forEach([&](const Run &r) { old.push_back(r); });
    }
    fresh.reserve(old.size() + entries_.size());
    size_t o = 0;
    for (size_t k = 0; k < entries_.size(); ++k) {
      Entry &e = entries_[k];
      if (k + kAhead < entries_.size()) __builtin_prefetch(entries_[k + kAhead].nick);
      HNICK n = e.nick;
      // What a merge with the set's own nicks needs of the nickname, so it need not read
      // it again: its group (from its first byte, lower-cased) and whether the entry
      // before has the same nickname.
      e.group = static_cast<uint8_t>(groupOf(static_cast<char>(e.prefix >> 56)));
      const Entry *p = k ? &entries_[k - 1] : nullptr;
      e.samePrev = p && p->prefix == e.prefix && p->hash == e.hash &&
                   (!(e.prefix & 0xFF) || sameNickname(nicknameOf(p->nick) + 8, nicknameOf(n) + 8));
      n->prev = p ? p->nick : nullptr;
      n->next = k + 1 < entries_.size() ? entries_[k + 1].nick : nullptr;
      n->fDouble = e.samePrev;
      if (!batchHeads[e.group]) batchHeads[e.group] = n;
      if (e.samePrev) {
        fresh.back()->last = n;
        continue;
      }
      // The set's runs before this nickname, then its run (extended) or a new one.
      int c = 1;
      while (o < old.size() && (c = compareRuns(old[o], e)) < 0) fresh.add(old[o++]);
      if (o < old.size() && c == 0)
        fresh.add(Run{e.prefix, old[o++].first, n});
      else
        fresh.add(Run{e.prefix, n, n});
    }
    while (o < old.size()) fresh.add(old[o++]);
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

  fresh.replace(s_->index);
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
    if (prev)
      prev->next = n;
    else
      first = n;
    if (e && prevFromBatch)
      n->fDouble = e->samePrev;
    else
      n->fDouble = prev && sameNickname(nicknameOf(prev), nicknameOf(n)) ? 1 : 0;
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
