// The set's index: its runs of equal nicknames in order, without a node per nickname.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tagbk32.h"

namespace tgb {

// First and last nick of a run of equal nicknames (one nick when the set has no doubles),
// with the first 8 bytes of the lower-cased nickname as a big-endian number (zeros behind
// a shorter one), which orders most pairs of runs without reading their nicknames.
struct Run {
  uint64_t prefix;
  HNICK first;
  HNICK last;
};

// The prefix of a lower-cased nickname.
uint64_t keyPrefix(std::string_view key);

// Runs of the index in order, a block of them.
constexpr uint16_t kIndexBlock = 64;
struct IndexBlock {
  uint16_t count = 0;
  Run runs[kIndexBlock];
};

// Runs by lower-cased nickname (unsigned bytes), held in sorted blocks of at most kBlock
// runs behind a sorted list of the blocks: a two-level B-tree of nick pointers. A search
// reads a few nicknames; a run is added or removed by moving at most a block's runs and
// its place in the list of blocks. Pointers to runs hold until the index changes.
class NickIndex {
 public:
  static constexpr uint16_t kBlock = kIndexBlock;

  bool empty() const { return blocks_.empty(); }
  // The run of key (lower-cased), or null.
  Run *find(std::string_view key);
  // Adds a run for a nickname (key, lower-cased) not in the index; returns the first nick
  // of the run that follows it, or null when it is the last. May throw std::bad_alloc,
  // with the index unchanged.
  HNICK insert(const Run &run, std::string_view key);
  // Removes the run of key, if there is one.
  void erase(std::string_view key);

  // Builds an index from runs in order, replacing this one's (which the caller merged
  // in): an appender fills blocks one run at a time, then takes this index's place.
  class Builder {
   public:
    // Room for about that many runs. May throw std::bad_alloc.
    void reserve(size_t runs);
    void add(const Run &run);  // may throw std::bad_alloc
    // The last run added: a run of the same nickname extends it.
    Run *back() { return blocks_.empty() ? nullptr : &blocks_.back()->runs[blocks_.back()->count - 1]; }
    void replace(NickIndex &index) { index.blocks_.swap(blocks_); }

   private:
    std::vector<std::unique_ptr<IndexBlock>> blocks_;
  };
  // The runs in order, for a merge: call f(const Run &) for each.
  template <class F>
  void forEach(F f) const;

 private:
  friend class Builder;
  struct Place {
    size_t block;
    size_t pos;  // first run not before the key within the block
    bool found;
  };
  Place locate(uint64_t prefix, std::string_view key) const;
  std::vector<std::unique_ptr<IndexBlock>> blocks_;
};

template <class F>
void NickIndex::forEach(F f) const {
  for (const auto &b : blocks_)
    for (uint16_t i = 0; i < b->count; ++i) f(b->runs[i]);
}

}  // namespace tgb
