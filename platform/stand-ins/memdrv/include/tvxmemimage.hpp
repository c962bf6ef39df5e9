// Builders of kernel memory images for the memory driver's stand-in (tests only).
//
// KernelImage is raw kernel memory: committed pages with their bytes, the query answer and
// scripted request answers, saved in the stand-in's file form. KernelBuilder lays out a
// whole kernel's memory-management tables in one: the anchor and what it points to
// (physical ranges, allocation bitmap, arena), the arena's records (system, shared and
// per-process chains), object records with owner codes, context records, the virtual-page
// and page-frame tables, task-data areas at a chosen stride, the module heap with module
// names, and the system page tables. Tests add processes, objects and pages, build, and
// may then damage the image through the addresses the builder reports.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tvxdefs.h"
#include "tvxmemdrv.h"

namespace memimg {

// Owner codes the tables are found by.
enum : USHORT {
  kOwnerPtda = 0xFFCB,      // task-data areas
  kOwnerContexts = 0xFFE5,  // context records
  kOwnerModHeap = 0xFFEC,   // module heap
  kOwnerSysPte = 0xFFB6,    // system page tables
  kOwnerBitmap = 0xFFC4,    // allocation bitmap object
  kOwnerVp = 0xFFB3,        // virtual-page table
  kOwnerPf = 0xFFB4,        // page-frame table
  kOwnerObjects = 0xFFF1,   // the object table itself
  kOwnerModule = 0xFFA6,    // module record
};

// Arena record flag bits.
enum : USHORT { kArenaUsed = 0x001, kArenaHead = 0x002, kArenaHead2 = 0x004, kArenaShared = 0x200 };

class KernelImage {
 public:
  // Commits the pages of [ka, ka + cb) (zero-filled where new).
  void commit(ULONG ka, ULONG cb);
  // Removes the pages of [ka, ka + cb) from the image.
  void decommit(ULONG ka, ULONG cb);
  bool committed(ULONG ka) const;
  // Writes bytes, committing pages as needed.
  void write(ULONG ka, const void *p, size_t cb);
  void put8(ULONG ka, uint8_t v) { write(ka, &v, 1); }
  void put16(ULONG ka, uint16_t v);
  void put32(ULONG ka, uint32_t v);
  uint8_t get8(ULONG ka) const;
  uint16_t get16(ULONG ka) const;
  uint32_t get32(ULONG ka) const;

  // The query request's answer.
  void setAnchor(ULONG ka) { anchor_ = ka; }
  ULONG anchor() const { return anchor_; }
  // A scripted answer (first match applies; see TVXMEMDRV_RULE).
  void answer(ULONG function, ULONG ka, ULONG rc, ULONG status, bool grant);

  // The stand-in's file form, and writing it (false on failure).
  std::string bytes() const;
  bool save(const std::string &hostPath) const;

 private:
  ULONG anchor_ = 0;
  std::vector<TVXMEMDRV_RULE> rules_;
  std::map<ULONG, std::array<uint8_t, 4096>> pages_;  // page number -> bytes
};

// The kernel's record layout that goes with a task-data stride: 1828 and 2084 give
// 10-byte virtual-page entries, 1836 and 2092 12-byte ones; the process id lies 86 bytes
// before the stride's end. Other strides keep 10-byte entries and process-id offset 1742.
struct Layout {
  ULONG stride;
  ULONG vpEntrySize;
  ULONG pidOffset;
};
Layout layoutForStride(ULONG stride);

class KernelBuilder {
 public:
  // Kernel linear addresses of the tables.
  static constexpr ULONG kAnchorPage = 0xFFF00000;           // the query answer
  static constexpr ULONG kAnchorOffset = 0x80;               // A = anchor page + this
  static constexpr ULONG kRangeInfo = kAnchorPage + 0x1010;  // B: {range table, count}
  static constexpr ULONG kRangeTable = kAnchorPage + 0x2020;
  static constexpr ULONG kBitmapInfo = kAnchorPage + 0x3FFC;  // D: {bitmap, bits}, across a page end
  static constexpr ULONG kArenaInfo = kAnchorPage + 0x5FFC;   // F: the arena's address
  static constexpr ULONG kArena = 0xFE000000;
  static constexpr ULONG kObjects = 0xFE200000;
  static constexpr ULONG kContexts = 0xFE400000;
  static constexpr ULONG kVp = 0xFE500000;
  static constexpr ULONG kPf = 0xFEF00000;
  static constexpr ULONG kTasks = 0xFF000000;
  static constexpr ULONG kModHeap = 0xFF100000;
  static constexpr ULONG kSysPte = 0xFF200000;
  static constexpr ULONG kBitmapObj = 0xFF300000;
  static constexpr ULONG kBitmap = kBitmapObj + 0x100;  // the bitmap within its object

  explicit KernelBuilder(ULONG taskStride = 1828);

  const Layout &layout() const { return layout_; }

  // ---- physical ranges and the allocation bitmap ----
  // Pairs {first word, second word}; the default is {{0xFFF, 0}}. The page-frame table
  // covers every frame up to the largest first word (at most 0x15000 frames).
  void setRanges(std::vector<std::pair<ULONG, ULONG>> ranges) { ranges_ = std::move(ranges); }
  void setBitmap(ULONG bits, std::vector<uint8_t> bytes) { bitmapBits_ = bits, bitmapBytes_ = std::move(bytes); }

  // ---- object records (numbers from 1) ----
  USHORT addObject(ULONG address, USHORT flags, USHORT owner, USHORT nameCode = 0);
  // A module record in the module heap (object flags 0x8000, owner 0xFFA6) whose name
  // pointer at +12 leads to name12 and at +20 to name20 (one name for both by default).
  USHORT addModule(const std::string &name12, const std::string &name20 = std::string());
  // A module object whose record lies outside the module heap.
  USHORT addModuleOutsideHeap();
  // Sets the object record's fields after the fact.
  void setObjectFlags(USHORT obj, USHORT flags) { objects_.at(obj - 1).flags = flags; }

  // ---- processes ----
  // A process: a task-data object (flags 0x8000, owner 0xFFCB) at the next stride, its task
  // area with the process id, the word after it and the module word (an owner code: the
  // module's object number, 0 for a VDM), and an arena head for its private objects.
  int addProcess(USHORT pid, USHORT moduleWord, USHORT nextWord = 0);
  USHORT processObject(int p) const { return procs_.at(p).obj; }
  // Clears the task area's arena pointer (+0x48).
  void clearArenaPointer(int p) { procs_.at(p).noArena = true; }
  // Page-table entries of the process's page-table block (low part first, then high part).
  void setPageTable(int p, std::vector<ULONG> low, std::vector<ULONG> high);
  // The word at process-id offset + 2 and the ULONG at + 6 of the task area; with
  // entries, the 16 system page-table ULONGs that the linear address leads to.
  void setVdm(int p, USHORT objWord, ULONG linear, std::vector<ULONG> entries = {});

  // ---- arena records (numbers from 1) ----
  // A private object of process p, appended to its chain.
  USHORT addPrivate(int p, ULONG base, ULONG pages, USHORT obj, USHORT extraFlags = 0);
  // A shared object (flag 0x200) in the shared arena's chain, with a context chain naming
  // the task-data objects of the processes in users.
  USHORT addShared(ULONG base, ULONG pages, USHORT obj, const std::vector<int> &users);
  // A record in the system arena's chain.
  USHORT addSystem(ULONG base, ULONG pages, USHORT obj);
  // A kernel object above 0x1FFF0000 with its own record in the system chain, so the
  // tables of owner code owner are found (again) there; pages 0 gives it the size of the
  // builder's own table of that owner.
  USHORT addKernelObject(ULONG base, ULONG pages, USHORT owner);
  // Leaves out the system arena's head record.
  void omitSystemArena() { systemArena_ = false; }

  // ---- pages ----
  // A virtual-page entry {frame << 12 | flags, object, w}; the frame's page-frame entry
  // points back at it. Returns the entry's number.
  ULONG addPage(USHORT obj, USHORT flags, ULONG frame, USHORT w = 1);
  // Page-frame entry extras: bit 22 of its ULONG at +4, its bytes at +7 and +8.
  void setFrame(ULONG frame, bool flag22, uint8_t b7 = 0, uint8_t b8 = 0);

  // ---- building ----
  KernelImage build() const;

  // Addresses in the built image, for tests that damage it.
  ULONG arenaRecord(USHORT n) const { return kArena + 0x20 + (n - 1u) * 22u; }
  ULONG objectRecord(USHORT n) const { return kObjects + 0x20 + (n - 1u) * 16u; }
  ULONG contextRecord(USHORT n) const { return kContexts + 0x20 + (n - 1u) * 5u; }
  ULONG taskArea(int p) const { return procs_.at(p).address; }
  ULONG vpEntry(ULONG n) const { return kVp + n * layout_.vpEntrySize; }
  ULONG pfEntry(ULONG frame) const { return kPf + frame * 12u; }
  USHORT systemArenaRecord() const { return sysHead_; }
  USHORT sharedArenaRecord() const { return sharedHead_; }
  USHORT processArenaRecord(int p) const { return procs_.at(p).head; }
  ULONG objectCount() const { return static_cast<ULONG>(objects_.size()); }

 private:
  struct Object {
    ULONG address;
    USHORT flags, owner, nameCode;
  };
  struct Arena {
    ULONG firstWord, base;
    USHORT flags, next, obj, ctx;
  };
  struct Context {
    USHORT next, owner;
  };
  struct Process {
    USHORT obj, pid, next, moduleWord, head, last;
    ULONG address;
    bool noArena = false;
    std::vector<ULONG> low, high;
    USHORT vdmObj = 0;
    ULONG vdmLinear = 0;
    std::vector<ULONG> vdmEntries;
  };
  struct Module {
    ULONG offset;  // in the module heap
    std::string name12, name20;
  };
  struct Vp {
    ULONG v;
    USHORT obj, w;
  };
  struct Frame {
    ULONG vpAddress = 0;
    bool flag22 = false;
    uint8_t b7 = 0, b8 = 0;
  };

  USHORT addArena(ULONG firstWord, ULONG base, USHORT flags, USHORT obj, USHORT ctx);
  // Links record n after record `after` in a circular chain headed by head.
  void link(USHORT head, USHORT &last, USHORT n);

  Layout layout_;
  std::vector<std::pair<ULONG, ULONG>> ranges_{{0xFFF, 0}};
  ULONG bitmapBits_ = 0;
  std::vector<uint8_t> bitmapBytes_;
  std::vector<Object> objects_;
  std::vector<Arena> arena_;
  std::vector<Context> contexts_;
  std::vector<Process> procs_;
  std::vector<Module> modules_;
  std::vector<Vp> vp_;
  std::map<ULONG, Frame> frames_;
  bool systemArena_ = true;
  USHORT sysHead_ = 0, sysLast_ = 0, sharedHead_ = 0, sharedLast_ = 0;
  // Objects and arena records of the kernel's own tables, sized at build time.
  struct TableObject {
    USHORT obj, record;
    ULONG base;
  };
  std::map<USHORT, TableObject> tables_;  // by owner code
  struct Alias {
    USHORT record, owner;
  };
  std::vector<Alias> aliases_;  // kernel objects sized like the table of their owner code
  ULONG moduleHeapUsed_ = 0x40;
};

}  // namespace memimg
