// The set's index of runs: sorted blocks behind a sorted list of blocks.
#include <algorithm>
#include <cstring>

#include "tgbint.hpp"

namespace tgb {

uint64_t keyPrefix(std::string_view key) {
  uint64_t p = 0;
  for (size_t i = 0; i < 8; ++i) p = (p << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  return p;
}

namespace {

// Order of a lower-cased key (with its prefix) and a run's nickname: <0, 0 or >0.
int compareRun(uint64_t prefix, std::string_view key, const Run &r) {
  if (prefix != r.prefix) return prefix < r.prefix ? -1 : 1;
  // Equal prefixes of a key shorter than 8 bytes hold both nicknames whole (a nickname
  // holds no zero byte); otherwise the rest decides.
  if (key.size() < 8) return 0;
  const char *n = nicknameOf(r.first) + 8;
  for (size_t i = 8;; ++i, ++n) {
    auto y = static_cast<unsigned char>(lowerC(*n));
    if (i == key.size()) return y ? -1 : 0;
    auto x = static_cast<unsigned char>(key[i]);
    if (x != y) return x < y ? -1 : 1;
  }
}

}  // namespace

NickIndex::Place NickIndex::locate(uint64_t prefix, std::string_view key) const {
  // The last block whose first run is not after the key (the first when there is none).
  size_t lo = 0, hi = blocks_.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (compareRun(prefix, key, blocks_[mid]->runs[0]) >= 0)
      lo = mid;
    else
      hi = mid;
  }
  const IndexBlock &b = *blocks_[lo];
  size_t l = 0, h = b.count;
  while (l < h) {
    size_t mid = (l + h) / 2;
    if (compareRun(prefix, key, b.runs[mid]) > 0)
      l = mid + 1;
    else
      h = mid;
  }
  return Place{lo, l, l < b.count && compareRun(prefix, key, b.runs[l]) == 0};
}

Run *NickIndex::find(std::string_view key) {
  if (blocks_.empty()) return nullptr;
  Place p = locate(keyPrefix(key), key);
  return p.found ? &blocks_[p.block]->runs[p.pos] : nullptr;
}

HNICK NickIndex::insert(const Run &run, std::string_view key) {
  if (blocks_.empty()) {
    auto b = std::make_unique<IndexBlock>();
    b->runs[0] = run;
    b->count = 1;
    blocks_.push_back(std::move(b));
    return nullptr;
  }
  Place p = locate(run.prefix, key);
  if (blocks_[p.block]->count == kBlock) {
    // A full block gives its upper half to a new block behind it (made first, so a
    // failure changes nothing).
    blocks_.insert(blocks_.begin() + static_cast<long>(p.block) + 1, std::make_unique<IndexBlock>());
    IndexBlock &full = *blocks_[p.block], &upper = *blocks_[p.block + 1];
    const uint16_t keep = kBlock / 2;
    std::copy(full.runs + keep, full.runs + kBlock, upper.runs);
    upper.count = kBlock - keep;
    full.count = keep;
    if (p.pos > keep) {
      ++p.block;
      p.pos -= keep;
    }
  }
  IndexBlock &b = *blocks_[p.block];
  std::copy_backward(b.runs + p.pos, b.runs + b.count, b.runs + b.count + 1);
  b.runs[p.pos] = run;
  ++b.count;
  if (p.pos + 1 < b.count) return b.runs[p.pos + 1].first;
  return p.block + 1 < blocks_.size() ? blocks_[p.block + 1]->runs[0].first : nullptr;
}

void NickIndex::erase(std::string_view key) {
  if (blocks_.empty()) return;
  Place p = locate(keyPrefix(key), key);
  if (!p.found) return;
  IndexBlock &b = *blocks_[p.block];
  std::copy(b.runs + p.pos + 1, b.runs + b.count, b.runs + p.pos);
  --b.count;
  if (!b.count) {
    blocks_.erase(blocks_.begin() + static_cast<long>(p.block));
    return;
  }
  // A block down to a quarter joins a neighbour it fits into, so the blocks stay filled.
  if (b.count >= kBlock / 4) return;
  size_t left = p.block + 1 < blocks_.size() && blocks_[p.block + 1]->count + b.count <= kBlock ? p.block
                : p.block > 0 && blocks_[p.block - 1]->count + b.count <= kBlock                ? p.block - 1
                                                                                                : blocks_.size();
  if (left == blocks_.size()) return;
  IndexBlock &into = *blocks_[left], &from = *blocks_[left + 1];
  std::copy(from.runs, from.runs + from.count, into.runs + into.count);
  into.count = static_cast<uint16_t>(into.count + from.count);
  blocks_.erase(blocks_.begin() + static_cast<long>(left) + 1);
}

void NickIndex::Builder::reserve(size_t runs) { blocks_.reserve(runs / kBlock + 1); }

void NickIndex::Builder::add(const Run &run) {
  if (blocks_.empty() || blocks_.back()->count == kBlock) blocks_.push_back(std::make_unique<IndexBlock>());
  IndexBlock &b = *blocks_.back();
  b.runs[b.count++] = run;
}

}  // namespace tgb
