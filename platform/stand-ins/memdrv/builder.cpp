// A whole kernel's memory-management tables laid out in a kernel memory image.
#include <algorithm>
#include <stdexcept>

#include "tvxmemimage.hpp"

namespace memimg {

namespace {

// Collects kernel records in memory and writes them out as one image. The constructor creates the
// tables' own records and the arena heads; the add methods append further records and return
// numbers that later calls use as references, and the set methods fill in details of processes and
// frames. Object, arena and context records count from 1, so 0 can mean none, while processes and
// pages count from 0. build() works out the table sizes last, when the counts are known, and
// leaves the builder unchanged.
constexpr ULONG kPage = 4096;
constexpr ULONG kObjectFlags = 0x0400;  // flag word of the kernel's own table objects
// At 12 bytes an entry, a full page-frame table takes 0xFC000 bytes.
constexpr ULONG kMaxFrames = 0x15000;   // what fits below the task-data areas

// Rounds up and gives at least one page, so an empty table still gets memory: 0 and 4096 bytes
// give 1, 4097 gives 2.
ULONG pagesFor(uint64_t cb) { return static_cast<ULONG>(std::max<uint64_t>(1, (cb + kPage - 1) / kPage)); }

}  // namespace

// In the listed layouts the last number is the stride less 86, as in 1828 - 86 = 1742. An unlisted
// stride is kept, but takes the other two numbers of the 1828 layout.
Layout layoutForStride(ULONG stride) {
  switch (stride) {
    case 1828: return {stride, 10, 1742};
    case 1836: return {stride, 12, 1750};
    case 2084: return {stride, 10, 1998};
    case 2092: return {stride, 12, 2006};
    default: return {stride, 10, 1742};
  }
}

KernelBuilder::KernelBuilder(ULONG taskStride) : layout_(layoutForStride(taskStride)) {
  // The object table's record comes first: the object table is found through it.
  const std::pair<USHORT, ULONG> tables[] = {
      {kOwnerObjects, kObjects}, {kOwnerContexts, kContexts}, {kOwnerVp, kVp},         {kOwnerPf, kPf},
      {kOwnerPtda, kTasks},      {kOwnerModHeap, kModHeap},   {kOwnerSysPte, kSysPte}, {kOwnerBitmap, kBitmapObj}};
  // The object record is made first because the arena record refers to it by number. The arena's
  // first word stays 0 here; build() puts the table's page count there.
  for (const auto &t : tables) {
    USHORT obj = addObject(t.second, kObjectFlags, t.first);
    USHORT rec = addArena(0, t.second, kArenaUsed, obj, 0);
    tables_[t.first] = TableObject{obj, rec, t.second};
  }
  // The system arena's head (its word at +0x10 above 0x1FFF0) and its circular chain.
  sysHead_ = addArena(0, 0, kArenaUsed | kArenaHead, 0, 2);
  // Linking has to wait until the head has its number.
  for (const auto &kv : tables_) link(sysHead_, sysLast_, kv.second.record);
  // The shared arena's head, marked by 0x1FFF0 at +0x10.
  sharedHead_ = addArena(0, 0, kArenaUsed | kArenaHead2, 0xFFF0, 1);
}

// The number returned is the position plus one. The limit keeps it at 0xFFFE or below, so the cast
// to USHORT loses nothing.
USHORT KernelBuilder::addObject(ULONG address, USHORT flags, USHORT owner, USHORT nameCode) {
  if (objects_.size() >= 0xFFFE) throw std::length_error("too many object records");
  objects_.push_back({address, flags, owner, nameCode});
  return static_cast<USHORT>(objects_.size());
}

// The record is in no chain until link() puts it there. Base and flags share one word in the
// image, so only the base's upper 20 bits and the flags' low 12 survive.
USHORT KernelBuilder::addArena(ULONG firstWord, ULONG base, USHORT flags, USHORT obj, USHORT ctx) {
  if (arena_.size() >= 0xFFFE) throw std::length_error("too many arena records");
  arena_.push_back({firstWord, base, flags, 0, obj, ctx});
  return static_cast<USHORT>(arena_.size());
}

// Appends n to a circular chain, where last == 0 means that the chain is empty. With head 9,
// adding 1 gives 9 -> 1 -> 9, and adding 2 gives 9 -> 1 -> 2 -> 9. The caller must keep last
// together with its head.
void KernelBuilder::link(USHORT head, USHORT &last, USHORT n) {
  if (last == 0)
    arena_.at(head - 1).next = n;
  else
    arena_.at(last - 1).next = n;
  arena_.at(n - 1).next = head;
  last = n;
}

// An empty name20 takes the value of name12. The lengths are limited to 255 because each is stored
// in one byte, and are checked before any heap space is taken.
USHORT KernelBuilder::addModule(const std::string &name12, const std::string &name20) {
  Module m{moduleHeapUsed_, name12, name20.empty() ? name12 : name20};
  if (m.name12.size() > 255 || m.name20.size() > 255) throw std::length_error("module name too long");
  // A 0x40-byte record, two length bytes and both names, rounded up to 4: two four-letter names
  // take 64 + 2 + 8 = 74, so the next module starts 76 bytes on.
  moduleHeapUsed_ += 0x40 + 2 + static_cast<ULONG>(m.name12.size() + m.name20.size());
  moduleHeapUsed_ = (moduleHeapUsed_ + 3) & ~3u;
  modules_.push_back(m);
  return addObject(kModHeap + m.offset, 0x8000, kOwnerModule);
}

// Adds only the object record: with no entry in modules_, build() writes no module record or names
// for it.
USHORT KernelBuilder::addModuleOutsideHeap() { return addObject(0x00010000, 0x8000, kOwnerModule); }

// Returns the index that the other methods take as p, not the pid. Task areas lie one stride apart
// from kTasks + 0x40, and each process gets its own arena head with an empty chain.
int KernelBuilder::addProcess(USHORT pid, USHORT moduleWord, USHORT nextWord) {
  Process p;
  p.address = kTasks + 0x40 + static_cast<ULONG>(procs_.size()) * layout_.stride;
  p.obj = addObject(p.address, 0x8000, kOwnerPtda);
  p.pid = pid;
  p.next = nextWord;
  p.moduleWord = moduleWord;
  p.head = addArena(0, 0, kArenaUsed | kArenaHead, 0, 0);
  p.last = 0;
  procs_.push_back(p);
  return static_cast<int>(procs_.size() - 1);
}

// low fills the table from its start and high ends at entry 127, so together they must not exceed
// 128 or they would overlap.
void KernelBuilder::setPageTable(int p, std::vector<ULONG> low, std::vector<ULONG> high) {
  if (low.size() + high.size() > 128) throw std::length_error("a page table holds 128 entries");
  procs_.at(p).low = std::move(low);
  procs_.at(p).high = std::move(high);
}

// The range matters only when there are entries, because build() derives their place in the table
// from linear. Without entries, any address is stored as given.
void KernelBuilder::setVdm(int p, USHORT objWord, ULONG linear, std::vector<ULONG> entries) {
  if (!entries.empty() && (linear < 0x60000000 || linear >= 0x60400000 || entries.size() > 16))
    throw std::invalid_argument("VDM page-table entries need 0x60000000 <= linear < 0x60400000");
  Process &pr = procs_.at(p);
  pr.vdmObj = objWord;
  pr.vdmLinear = linear;
  pr.vdmEntries = std::move(entries);
}

USHORT KernelBuilder::addPrivate(int p, ULONG base, ULONG pages, USHORT obj, USHORT extraFlags) {
  Process &pr = procs_.at(p);
  USHORT rec = addArena(pages, base, static_cast<USHORT>(kArenaUsed | extraFlags), obj, 0);
  link(pr.head, pr.last, rec);
  return rec;
}

// Makes one context record per user, chained in the given order, and lets the arena record point
// to the first. Starting with no contexts, users {0, 2} give records 1 -> 2, the last with next 0.
// Without users the arena's context is 0.
USHORT KernelBuilder::addShared(ULONG base, ULONG pages, USHORT obj, const std::vector<int> &users) {
  USHORT first = 0, prev = 0;
  for (int u : users) {
    if (contexts_.size() >= 0xFFFE) throw std::length_error("too many context records");
    contexts_.push_back({0, procs_.at(u).obj});
    auto n = static_cast<USHORT>(contexts_.size());
    if (prev)
      contexts_.at(prev - 1).next = n;
    else
      first = n;
    prev = n;
  }
  USHORT rec = addArena(pages, base, kArenaUsed | kArenaShared, obj, first);
  link(sharedHead_, sharedLast_, rec);
  return rec;
}

USHORT KernelBuilder::addSystem(ULONG base, ULONG pages, USHORT obj) {
  USHORT rec = addArena(pages, base, kArenaUsed, obj, 0);
  link(sysHead_, sysLast_, rec);
  return rec;
}

USHORT KernelBuilder::addKernelObject(ULONG base, ULONG pages, USHORT owner) {
  USHORT obj = addObject(base, kObjectFlags, owner);
  USHORT rec = addSystem(base, pages, obj);
  // Zero pages marks an alias: build() fills in the page count of the table with this owner, so
  // the owner must be one that its size map contains.
  if (pages == 0) aliases_.push_back({rec, owner});
  return rec;
}

// The frame goes into the upper 20 bits and the flags into the low 12: frame 0x123 with flags
// 0x067 gives 0x00123067. Frames below kMaxFrames also get the address of this entry; a later page
// with the same frame replaces it.
ULONG KernelBuilder::addPage(USHORT obj, USHORT flags, ULONG frame, USHORT w) {
  if (frame > 0xFFFFF) throw std::invalid_argument("frame number beyond 20 bits");
  if ((vp_.size() + 1) * layout_.vpEntrySize > 0xA00000) throw std::length_error("virtual-page table full");
  vp_.push_back({frame << 12 | (flags & 0xFFFu), obj, w});
  auto n = static_cast<ULONG>(vp_.size() - 1);
  if (frame < kMaxFrames) frames_[frame].vpAddress = vpEntry(n);
  return n;
}

// Leaves the back address set by addPage as it is. A frame not seen before gets an entry, and may
// so enlarge the page-frame table.
void KernelBuilder::setFrame(ULONG frame, bool flag22, uint8_t b7, uint8_t b8) {
  if (frame >= kMaxFrames) throw std::invalid_argument("frame beyond the page-frame table");
  Frame &f = frames_[frame];
  f.flag22 = flag22;
  f.b7 = b7;
  f.b8 = b8;
}

KernelImage KernelBuilder::build() const {
  KernelImage img;
  const ULONG es = layout_.vpEntrySize;

  // Sizes of the kernel's tables (in pages).
  ULONG maxFrame = 0;
  // The page-frame table must reach the highest frame in use. Range starts are cut to the last
  // frame that fits; recorded frames are below the limit already.
  for (const auto &r : ranges_) maxFrame = std::max(maxFrame, std::min<ULONG>(r.first, kMaxFrames - 1));
  if (!frames_.empty()) maxFrame = std::max(maxFrame, frames_.rbegin()->first);
  // The first 0x1000 bytes hold the VDM entries; after them each process has 128 entries of 4
  // bytes.
  ULONG sysPteCb = 0x1000 + static_cast<ULONG>(procs_.size()) * 512;
  // These counts serve both to commit the memory and to fill the tables' arena records, so the two
  // agree.
  std::map<USHORT, ULONG> pages = {
      {kOwnerObjects, pagesFor(0x20 + objects_.size() * 16)},
      {kOwnerContexts, pagesFor(0x20 + contexts_.size() * 5)},
      {kOwnerVp, pagesFor(vp_.size() * es)},
      {kOwnerPf, pagesFor((maxFrame + 1ull) * 12)},
      {kOwnerPtda, pagesFor(0x40 + procs_.size() * layout_.stride + 0x100)},
      {kOwnerModHeap, pagesFor(moduleHeapUsed_)},
      {kOwnerSysPte, pagesFor(sysPteCb)},
      {kOwnerBitmap, pagesFor(0x100 + bitmapBytes_.size())},
  };

  // Anchor: A = anchor page + the USHORT at +0x0C; A+0 -> F, A+0x18 -> B, A+0x1C -> D.
  img.setAnchor(kAnchorPage);
  img.commit(kAnchorPage, 6 * kPage);
  const ULONG a = kAnchorPage + kAnchorOffset;
  img.put16(kAnchorPage + 0x0C, static_cast<uint16_t>(kAnchorOffset));
  img.put32(a + 0x00, kArenaInfo);
  img.put32(a + 0x18, kRangeInfo);
  img.put32(a + 0x1C, kBitmapInfo);
  img.put32(kRangeInfo, kRangeTable);
  img.put32(kRangeInfo + 4, static_cast<ULONG>(ranges_.size()));
  for (size_t i = 0; i < ranges_.size(); ++i) {
    img.put32(kRangeTable + static_cast<ULONG>(i) * 8, ranges_[i].first);
    img.put32(kRangeTable + static_cast<ULONG>(i) * 8 + 4, ranges_[i].second);
  }
  img.put32(kBitmapInfo, kBitmap);
  img.put32(kBitmapInfo + 4, bitmapBits_);
  img.put32(kArenaInfo, kArena | 0x123);  // the low bits are not part of the address

  // Arena records.
  std::vector<Arena> arena = arena_;
  // Changes the local copy, so the builder's records keep their 0 and build() can run again after
  // more additions.
  for (const auto &kv : tables_) arena.at(kv.second.record - 1).firstWord = pages.at(kv.first);
  for (const auto &al : aliases_) arena.at(al.record - 1).firstWord = pages.at(al.owner);
  if (!systemArena_) arena.at(sysHead_ - 1).flags = 0;
  img.commit(kArena, pagesFor(0x20 + arena.size() * 22) * kPage);
  for (size_t i = 0; i < arena.size(); ++i) {
    const Arena &r = arena[i];
    ULONG at = arenaRecord(static_cast<USHORT>(i + 1));
    img.put32(at + 0x00, r.firstWord);
    // Base 0x00050000 with flags 0x011 becomes 0x00050011.
    img.put32(at + 0x04, (r.base & ~0xFFFu) | (r.flags & 0xFFFu));
    img.put16(at + 0x08, r.next);
    img.put16(at + 0x10, r.obj);
    img.put16(at + 0x12, r.ctx);
  }

  // Object records.
  img.commit(kObjects, pages.at(kOwnerObjects) * kPage);
  for (size_t i = 0; i < objects_.size(); ++i) {
    const Object &o = objects_[i];
    ULONG at = objectRecord(static_cast<USHORT>(i + 1));
    img.put32(at + 0x00, o.address);
    img.put16(at + 0x04, o.flags);
    img.put16(at + 0x06, o.owner);
    img.put16(at + 0x08, o.nameCode);
  }

  // Context records.
  img.commit(kContexts, pages.at(kOwnerContexts) * kPage);
  for (size_t i = 0; i < contexts_.size(); ++i) {
    ULONG at = contextRecord(static_cast<USHORT>(i + 1));
    img.put16(at + 0, contexts_[i].next);
    img.put16(at + 2, contexts_[i].owner);
  }

  // Virtual-page and page-frame tables.
  img.commit(kVp, pages.at(kOwnerVp) * kPage);
  for (size_t i = 0; i < vp_.size(); ++i) {
    ULONG at = vpEntry(static_cast<ULONG>(i));
    img.put32(at + 0, vp_[i].v);
    img.put16(at + 6, vp_[i].obj);
    img.put16(at + 8, vp_[i].w);
  }
  img.commit(kPf, pages.at(kOwnerPf) * kPage);
  for (const auto &kv : frames_) {
    ULONG at = pfEntry(kv.first);
    img.put32(at + 0, kv.second.vpAddress);
    // b7 is the top byte of this word, which is the byte at +7 in little-endian order: b7 = 0x12
    // with the flag set gives 0x12400000.
    img.put32(at + 4, (kv.second.flag22 ? 1u << 22 : 0u) | static_cast<ULONG>(kv.second.b7) << 24);
    img.put8(at + 8, kv.second.b8);
  }

  // Task areas and their page tables.
  img.commit(kTasks, pages.at(kOwnerPtda) * kPage);
  img.commit(kSysPte, pages.at(kOwnerSysPte) * kPage);
  for (size_t i = 0; i < procs_.size(); ++i) {
    const Process &p = procs_[i];
    const ULONG ta = p.address, q = ta + layout_.pidOffset;
    img.put32(ta + 0x48, p.noArena ? 0 : arenaRecord(p.head));
    // The third process, i = 2, has its table at kSysPte + 0x1400.
    const ULONG pt = kSysPte + 0x1000 + static_cast<ULONG>(i) * 512;
    img.put32(ta + 0x80 + 0x04, pt);
    img.put16(ta + 0x80 + 0x1E, static_cast<uint16_t>(p.low.size()));
    img.put16(ta + 0x80 + 0x20, static_cast<uint16_t>(p.high.size()));
    for (size_t k = 0; k < p.low.size(); ++k) img.put32(pt + static_cast<ULONG>(k) * 4, p.low[k]);
    // Aligned to the end of the table: two high entries go to 126 and 127. Entries between low and
    // high are not written.
    for (size_t k = 0; k < p.high.size(); ++k)
      img.put32(pt + static_cast<ULONG>(128 - p.high.size() + k) * 4, p.high[k]);
    img.put16(q + 0x00, p.moduleWord);
    img.put16(q + 0x02, p.vdmObj);
    img.put32(q + 0x06, p.vdmLinear);
    img.put16(q + 0x20, p.pid);
    img.put16(q + 0x22, p.next);
    if (!p.vdmEntries.empty()) {
      // Four bytes for each 4096-byte page: linear 0x60012000 is page 18, so its entry is at 72.
      // Clearing bits 10 and 11 keeps the offset a multiple of 4 when linear is not on a page
      // boundary.
      ULONG off = ((p.vdmLinear - 0x60000000u) & ~0xC00u) >> 10;
      for (size_t k = 0; k < p.vdmEntries.size(); ++k)
        img.put32(kSysPte + off + static_cast<ULONG>(k) * 4, p.vdmEntries[k]);
    }
  }

  // Module heap: module records with their name pointers at +12 and +20, names after.
  img.commit(kModHeap, pages.at(kOwnerModHeap) * kPage);
  for (const auto &m : modules_) {
    ULONG rec = kModHeap + m.offset;
    // Each name follows its length byte, with no terminator. For a four-letter name12, the length
    // is at rec + 0x40, the letters at 0x41 to 0x44, and name20 starts at rec + 0x45.
    ULONG n12 = rec + 0x40, n20 = n12 + 1 + static_cast<ULONG>(m.name12.size());
    img.put32(rec + 12, n12);
    img.put32(rec + 20, n20);
    img.put8(n12, static_cast<uint8_t>(m.name12.size()));
    img.write(n12 + 1, m.name12.data(), m.name12.size());
    img.put8(n20, static_cast<uint8_t>(m.name20.size()));
    img.write(n20 + 1, m.name20.data(), m.name20.size());
  }

  // The allocation bitmap inside its object.
  img.commit(kBitmapObj, pages.at(kOwnerBitmap) * kPage);
  if (!bitmapBytes_.empty()) img.write(kBitmap, bitmapBytes_.data(), bitmapBytes_.size());
  return img;
}

}  // namespace memimg
