// Locating and mapping the kernel's memory tables, and the check that their layout is one
// the library knows.
#include <initializer_list>

#include "speekint.hpp"

namespace syspeek {

State g;

namespace {

constexpr ULONG kQuery = 0x5B;
constexpr ULONG kArenaMap = 0x161000;
constexpr ULONG kObjectMap = 0x100000;
constexpr ULONG kContextAsk = 0x51000;
constexpr ULONG kVpMap = 0xA00000;
constexpr ULONG kKernelBase = 0x1FFF0000;
constexpr ULONG kSharedMark = 0x1FFF0;

// Mappings start on page boundaries, so callers map pageOf(a) and then read at a & 0xFFF:
// 0x12345678 is offset 0x678 in the page 0x12345000.
ULONG pageOf(ULONG a) { return a & ~0xFFFu; }

// Records start after 0x20 bytes, and a partial one at the end is dropped: 4096 committed bytes
// hold (4096 - 32) / 16 = 254 object records. The test keeps the unsigned subtraction from
// wrapping.
ULONG recordCount(ULONG committed, ULONG size) { return committed < 0x20 ? 0 : (committed - 0x20) / size; }

// The system anchor: range table, allocation bitmap and the arena's address.
ULONG locateAnchor(ULONG *arenaKa) {
  ULONG params[2] = {0x70, 0};
  ULONG k = 0;
  if (ULONG r = driverRequest(kQuery, params, 2, &k)) return r;
  if (k == 0) return EP_ERR_MAP;
  if (ULONG r = mapKernel(k, 4096, g.anchor)) return r;
  // The word at 0x0C is itself an offset into the anchor page; the three pointers followed below
  // are read relative to it. An early return may leave maps in place, which releaseTables clears.
  const ULONG a = g.anchor.u16(0x0C);

  const ULONG b = g.anchor.u32(a + 0x18);
  if (ULONG r = mapKernel(pageOf(b), 4096, g.temp)) return r;
  const ULONG rangeTable = g.temp.u32(b & 0xFFF);
  const ULONG rangeCount = g.temp.u32((b & 0xFFF) + 4);
  unmapKernel(g.temp);
  // g.ranges has room for five pairs, so a larger count must stop here, before the copy.
  if (rangeCount > 5) return EP_ERR_MAP;

  if (ULONG r = mapKernel(pageOf(rangeTable), 4096, g.temp)) return r;
  for (ULONG i = 0; i < rangeCount; ++i) {
    g.ranges[i][0] = g.temp.u32((rangeTable & 0xFFF) + i * 8);
    g.ranges[i][1] = g.temp.u32((rangeTable & 0xFFF) + i * 8 + 4);
  }
  g.rangeCount = rangeCount;
  unmapKernel(g.temp);

  const ULONG d = g.anchor.u32(a + 0x1C);
  // Two pages, because the pair may straddle a boundary: with d at offset 0xFFC, its second word
  // lies at 0x1000.
  if (ULONG r = mapKernel(pageOf(d), 8192, g.temp)) return r;
  g.bitmapKa = g.temp.u32(d & 0xFFF);
  g.bitmapBits = g.temp.u32((d & 0xFFF) + 4);
  unmapKernel(g.temp);

  const ULONG f = g.anchor.u32(a);
  if (ULONG r = mapKernel(pageOf(f), 8192, g.temp)) return r;
  *arenaKa = pageOf(g.temp.u32(f & 0xFFF));
  unmapKernel(g.temp);
  unmapKernel(g.anchor);
  return EP_OK;
}

// The tables that kernel objects above 0x1FFF0000 hold, by their owner code.
ULONG mapKernelObject(USHORT owner, ULONG base, ULONG size) {
  // Each map holds one object, so if two records carry the same owner code, mapKernel releases the
  // earlier range and the later one stays.
  switch (owner) {
    case 0xFFCB:  // tkptda: the task-data areas
      return mapKernel(base, size, g.tasks);
    case 0xFFE5: {  // vmco: the context records
      if (ULONG r = mapKernel(base, size, g.contexts)) return r;
      ULONG committed = 0;
      if (ULONG r = committedSize(g.contexts, kContextAsk, &committed)) return r;
      g.contextCount = recordCount(committed, kContextRecord);
      return EP_OK;
    }
    case 0xFFEC:  // vmkrhrw: the module heap
      return mapKernel(base, size, g.modHeap);
    case 0xFFB6:  // pgsyspte: the system page tables
      return mapKernel(base, size, g.sysPte);
    case 0xFFC4:  // smdfh: the allocation bitmap's object
      return mapKernel(base, size, g.bitmapObj);
    case 0xFFB3: {  // pgvp: the virtual-page table
      // Mapped at a fixed length, not the record's size; the committed part gives vpSize. The
      // entry count has to wait for layoutCheck, which finds the entry size.
      if (ULONG r = mapKernel(base, kVpMap, g.vp)) return r;
      return committedSize(g.vp, kVpMap, &g.vpSize);
    }
    case 0xFFB4:  // pgpf: the page-frame table
      if (ULONG r = mapKernel(base, size, g.pf)) return r;
      // Only the low word of the last range's first value counts: 0x10100 gives frame 0x100. The
      // ranges must already have been read by locateAnchor.
      g.highestFrame = g.rangeCount ? (g.ranges[g.rangeCount - 1][0] & 0xFFFF) : 0;
      return EP_OK;
    default: return EP_OK;
  }
}

ULONG layoutCheck() {
  ULONG version[3] = {};
  if (TxQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, version, sizeof version) != NO_ERROR || version[0] != 20)
    return EP_ERR_LAYOUT;
  g.nameOffset = version[1] != 0 ? 20 : 12;

  // The smallest distance between task-data areas tells the kernel's build.
  ULONG kept[20];
  // Addresses are compared with the first 20 kept, and best = 0 means no distance yet. Areas at
  // 0x1000, 0x1724 and 0x1E48 lie 1828 and 3656 apart, so best is 1828. With fewer than two
  // distinct addresses it stays 0 and the layout is refused.
  ULONG nKept = 0, best = 0;
  for (ULONG n = 1; n <= g.objectCount; ++n) {
    const ULONG o = objectOffset(n);
    // The whole flags word must equal 0x8000 here, while ownerName tests just that bit.
    if (g.objects.u16(o + 4) != 0x8000 || g.objects.u16(o + 6) != 0xFFCB) continue;
    const ULONG addr = g.objects.u32(o);
    for (ULONG i = 0; i < nKept; ++i) {
      ULONG d = addr > kept[i] ? addr - kept[i] : kept[i] - addr;
      if (d != 0 && (best == 0 || d < best)) best = d;
    }
    if (nKept < 20) kept[nKept++] = addr;
  }
  switch (best) {
    // In all four layouts pidOffset lies 86 bytes before the end of the area, and the two sizes
    // that are 8 bytes larger go with 12-byte entries.
    case 1828: g.vpEntrySize = 10, g.pidOffset = 1742; break;
    case 1836: g.vpEntrySize = 12, g.pidOffset = 1750; break;
    case 2084: g.vpEntrySize = 10, g.pidOffset = 1998; break;
    case 2092: g.vpEntrySize = 12, g.pidOffset = 2006; break;
    default: return EP_ERR_LAYOUT;
  }
  g.vp12 = g.vpEntrySize == 12;
  g.vpCount = g.vpSize / g.vpEntrySize;
  return EP_OK;
}

}  // namespace

ULONG arenaOffset(ULONG n) {
  if (n == 0 || n > g.arenaCount) damaged();
  return 0x20 + (n - 1) * kArenaRecord;
}

ULONG objectOffset(ULONG n) {
  if (n == 0 || n > g.objectCount) damaged();
  return 0x20 + (n - 1) * kObjectRecord;
}

ULONG contextOffset(ULONG n) {
  if (n == 0 || n > g.contextCount) damaged();
  return 0x20 + (n - 1) * kContextRecord;
}

// Unlike the record lookups, number 0 is valid here, as the array has an entry for it. Object 3
// starts at index 30, since an entry is ten 16-bit counts.
uint16_t *countersOf(ULONG obj) {
  if (!g.counters || obj > g.objectCount) damaged();
  return g.counters + static_cast<size_t>(obj) * (kCounterEntry / 2);
}

// The order matters: the anchor gives the arena, the arena's first record gives the object table,
// and the object table gives the owner codes that pick the remaining maps. A failure returns with
// earlier maps still held, so the caller must run releaseTables either way.
ULONG mapTables() {
  ULONG arenaKa = 0;
  if (ULONG r = locateAnchor(&arenaKa)) return r;

  // The arena and the object table.
  if (ULONG r = mapKernel(arenaKa, kArenaMap, g.arena)) return r;
  ULONG committed = 0;
  if (ULONG r = committedSize(g.arena, kArenaMap, &committed)) return r;
  g.arenaCount = recordCount(committed, kArenaRecord);
  // Needed because a fully committed arena map would give (0x161000 - 0x20) / 22 = 65720 records.
  if (g.arenaCount > 0xFFFF) g.arenaCount = 0xFFFF;  // record numbers are 16-bit
  const ULONG objectsKa = pageOf(g.arena.u32(arenaOffset(1) + 4));
  if (ULONG r = mapKernel(objectsKa, kObjectMap, g.objects)) return r;
  if (ULONG r = committedSize(g.objects, kObjectMap, &committed)) return r;
  g.objectCount = recordCount(committed, kObjectRecord);
  if (g.objectCount > 0xFFFF) g.objectCount = 0xFFFF;

  // Counters for the object numbers 0 to the object count.
  PVOID mem = nullptr;
  if (APIRET rc = TxAllocMem(&mem, (g.objectCount + 1) * kCounterEntry, PAG_READ | PAG_WRITE | PAG_COMMIT)) return rc;
  g.counters = static_cast<uint16_t *>(mem);

  for (ULONG n = 1; n <= g.arenaCount; ++n) {
    const ULONG off = arenaOffset(n);
    // These flags are the low bits of the same word that holds the base address, which is why
    // pageOf is applied to it below.
    const USHORT flags = g.arena.u16(off + 4);
    if (!(flags & 1)) continue;
    if (flags & 6) {
      if (g.arena.u32(off + 0x10) == kSharedMark) g.sharedArena = static_cast<USHORT>(n);
      continue;
    }
    const USHORT obj = g.arena.u16(off + 0x10);
    if (obj == 0) continue;  // not an object's own record
    const ULONG base = pageOf(g.arena.u32(off + 4));
    if (base <= kKernelBase) continue;
    const USHORT owner = g.objects.u16(objectOffset(obj) + 6);
    const ULONG pages = g.arena.u32(off);
    // Also keeps the product in 32 bits: 0xFFFFF pages give 0xFFFFF000 bytes, while 0x100000 would
    // wrap to 0.
    if (pages > 0xFFFFF) damaged();  // larger than the address space
    if (ULONG r = mapKernelObject(owner, base, pages * 4096)) return r;
  }
  // Comes last, as it needs the object count and the vpSize set in the loop.
  return layoutCheck();
}

// Has to work from any partial state, since it also runs after Damaged and after an access
// violation. Empty maps are skipped and counters is nulled, so running it twice is harmless.
void releaseTables() {
  if (g.counters) TxFreeMem(g.counters);
  g.counters = nullptr;
  for (Map *m : {&g.anchor, &g.temp, &g.arena, &g.objects, &g.contexts, &g.vp, &g.pf, &g.modHeap, &g.tasks,
                 &g.bitmapObj, &g.sysPte})
    unmapKernel(*m);
  g.arenaCount = g.objectCount = g.contextCount = 0;
  g.vpSize = g.vpCount = g.highestFrame = 0;
  g.rangeCount = 0;
  g.bitmapKa = g.bitmapBits = 0;
  g.sharedArena = 0;
  g.vp12 = false;
  g.vpEntrySize = 10;
  g.pidOffset = 0;
  g.room = 0;
}

}  // namespace syspeek
