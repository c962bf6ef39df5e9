// Page counting over the virtual-page table, arena chains, process entries and object
// lists.
#include <cstring>

#include "speekint.hpp"

namespace syspeek {

namespace {

constexpr USHORT kOwnerPtda = 0xFFCB;

// Flag bits of a virtual-page entry (the low 12 bits of its first ULONG) as the page walk
// classifies by them: the kind of page (none of the three: private), then its state.
constexpr ULONG kVpShared = 0x100;
constexpr ULONG kVpMapped = 0x400;
constexpr ULONG kVpSystem = 0x800;
constexpr ULONG kVpLocked = 0x08;
constexpr ULONG kVpResident = 0x10;
constexpr ULONG kVpSwapped = 0x20;

// The counters c0 to c8 of an object (countersOf), named after the pages each counts: a
// resident page is locked or present, "other" neither present nor swapped.
enum Counter {
  kPrivateResident = 0,  // c0
  kPrivateSwapped = 1,   // c1
  kPrivateOther = 2,     // c2
  kSharedResident = 3,   // c3
  kSharedSwapped = 4,    // c4
  kSharedOther = 5,      // c5
  kSystemResident = 6,   // c6
  kSystemOther = 7,      // c7 (a system page is resident or this)
  kMapped = 8,           // c8, present mapped pages; bit 15 is not part of the count
};
constexpr uint16_t kMappedCount = 0x7FFF;
constexpr ULONG kSystemMark = 0x1FFF0;
constexpr ULONG kProcessEntry = sizeof(EP_PROCESS_ENTRY);
constexpr ULONG kObjectEntry = sizeof(EP_OBJECT_ENTRY);

// The page walk's own counts A to L.
struct Walk {
  ULONG a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0;
};

// Bytes +7 and +8 of a frame's page-frame entry.
uint8_t frameByte(ULONG frame, ULONG at) { return g.pf.u8(static_cast<uint64_t>(frame) * kFrameEntry + at); }

// Classifies every virtual-page entry and charges it to its object's counters.
void pageWalk(Walk &w) {
  const ULONG es = g.vpEntrySize;
  for (ULONG n = 0; n < g.vpCount; ++n) {
    const uint64_t off = static_cast<uint64_t>(n) * es;
    const ULONG v = g.vp.u32(off);
    const USHORT obj = g.vp.u16(off + 6);
    const USHORT word = g.vp.u16(off + 8);
    if (word == 0 || word >= 0x1000 || obj == 0 || obj > g.objectCount) continue;
    const ULONG frame = v >> 12;
    if (frame > g.highestFrame) continue;
    const ULONG flags = v & 0xFFF;
    uint16_t *c = countersOf(obj);
    if (flags & kVpShared) {
      if (flags & kVpLocked)
        ++c[kSharedResident], ++w.a;
      else if (flags & kVpResident)
        ++c[kSharedResident], ++w.b;
      else if (flags & kVpSwapped)
        ++c[kSharedSwapped], ++w.c;
      else
        ++c[kSharedOther], ++w.d;
    } else if (flags & kVpMapped) {
      if ((flags & kVpResident) && frame != 0) ++c[kMapped], ++w.e;
    } else if (flags & kVpSystem) {
      if (flags & kVpLocked) {
        ++c[kSystemResident], ++w.f;
      } else if (flags & kVpResident) {
        ++c[kSystemResident], ++w.g;
        if (frameByte(frame, 7)) ++w.h;
        if (frameByte(frame, 8)) ++w.i;
      } else {
        ++c[kSystemOther], ++w.j;
      }
    } else {
      if (flags & kVpLocked) {
        ++c[kPrivateResident], ++w.a;
      } else if (flags & kVpResident) {
        ++c[kPrivateResident], ++w.b;
        if (frameByte(frame, 7)) ++w.k;
        if (frameByte(frame, 8)) ++w.l;
      } else if (flags & kVpSwapped) {
        ++c[kPrivateSwapped], ++w.c;
      } else {
        ++c[kPrivateOther], ++w.d;
      }
    }
  }
}

// Frames of the physical ranges whose page-frame entry has bit 22 set (a 16-bit count).
USHORT flaggedFrames() {
  USHORT count = 0;
  for (ULONG r = 0; r < g.rangeCount; ++r) {
    // 64-bit, so a range that ends at 0xFFFFFFFF ends.
    for (uint64_t f = g.ranges[r][1]; f <= g.ranges[r][0]; ++f)
      if (g.pf.u32(f * kFrameEntry + 4) & (1u << 22)) ++count;
  }
  return count;
}

USHORT nextOf(ULONG rec) { return g.arena.u16(arenaOffset(rec) + 8); }
USHORT flagsOf(ULONG rec) { return g.arena.u16(arenaOffset(rec) + 4); }
USHORT objectOf(ULONG rec) { return g.arena.u16(arenaOffset(rec) + 0x10); }

// Whether the context chain from ctx holds a context owned by object `owner`.
bool contextsHold(USHORT ctx, USHORT owner) {
  ULONG steps = 0;
  while (ctx != 0) {
    const ULONG o = contextOffset(ctx);
    if (g.contexts.u16(o + 2) == owner) return true;
    ctx = g.contexts.u16(o);
    if (++steps > g.contextCount) damaged();  // a circular chain
  }
  return false;
}

// Follows an arena chain from its head (not taken) and calls take(record, last non-zero
// object number seen) for each record the filter admits; take returns false to stop.
template <typename Take>
void walkChain(USHORT head, USHORT filter, Take take) {
  if (head == 0) return;  // no such arena: nothing to walk
  USHORT cur = head, lastObj = 0;
  ULONG steps = 0;
  for (;;) {
    const USHORT next = nextOf(cur);
    if (next == 0 || nextOf(next) == 0 || (flagsOf(next) & 6)) return;
    if (++steps > g.arenaCount) damaged();  // a chain that never ends
    cur = next;
    const USHORT obj = objectOf(cur);
    if (obj) lastObj = obj;
    if (filter != 0 && filter != 0xFFFF &&
        !(obj != 0 && (flagsOf(cur) & 0x200) && contextsHold(g.arena.u16(arenaOffset(cur) + 0x12), filter)))
      continue;
    if (!take(cur, lastObj)) return;
  }
}

struct Sums {
  ULONG s1 = 0, s2 = 0, s3 = 0;
};

Sums sumsOf(const uint16_t *c) {
  return {
      static_cast<ULONG>((c[kMapped] & kMappedCount) + c[kSharedResident] + c[kSystemResident] + c[kPrivateResident]),
      static_cast<ULONG>(c[kPrivateSwapped] + c[kSharedSwapped] + c[kSystemOther]),
      static_cast<ULONG>(c[kPrivateOther] + c[kSharedOther])};
}

// The three sums of a chain's records into out (+0, +4, +8) and its byte estimate.
ULONG chainSums(USHORT head, USHORT filter, void *out, size_t at) {
  ULONG n = 0;
  Sums t;
  walkChain(head, filter, [&](USHORT rec, USHORT) {
    Sums s = sumsOf(countersOf(objectOf(rec)));
    t.s1 += s.s1, t.s2 += s.s2, t.s3 += s.s3;
    ++n;
    return true;
  });
  put32(out, at, t.s1);
  put32(out, at + 4, t.s2);
  put32(out, at + 8, t.s3);
  ULONG bytes = 38 * n + (filter != 0 ? 5 * n : 0) + (t.s1 + t.s2 + t.s3) * g.vpEntrySize + 12 * t.s1;
  return bytes;
}

// The first arena record that heads the system arena, or 0.
USHORT systemArena() {
  for (ULONG n = 1; n <= g.arenaCount; ++n) {
    const ULONG off = arenaOffset(n);
    const USHORT flags = g.arena.u16(off + 4);
    if ((flags & 1) && (flags & 6) && g.arena.u32(off + 0x10) > kSystemMark) return static_cast<USHORT>(n);
  }
  return 0;
}

// The task area of a task-data object (its offset in the mapped areas), or false.
bool taskAreaOf(ULONG obj, ULONG *ta) {
  const ULONG o = objectOffset(obj);
  if (g.objects.u16(o + 4) != 0x8000 || g.objects.u16(o + 6) != kOwnerPtda) return false;
  const ULONG address = g.objects.u32(o);
  if (!g.tasks.holds(address)) return false;
  *ta = address - g.tasks.ka;
  return true;
}

// The arena record that heads a process's private objects (0: none).
USHORT processArena(ULONG ta) {
  const ULONG ka = g.tasks.u32(ta + 0x48);
  if (ka == 0) return 0;
  if (ka < g.arena.ka) damaged();
  const ULONG n = (ka - g.arena.ka) / kArenaRecord;
  arenaOffset(n);  // must be a record of the arena
  return static_cast<USHORT>(n);
}

// The pages that a process's page tables map. Mode 0 (general info): six totals, low and
// high part apart, with the VDM's page tables; mode 1 (process info): three totals.
void processPages(ULONG ta, ULONG *totals, int mode) {
  const ULONG block = ta + 0x80;
  const ULONG ptKa = g.tasks.u32(block + 4);
  if (ptKa < g.sysPte.ka) damaged();
  const uint64_t pt = ptKa - g.sysPte.ka;
  const ULONG low = g.tasks.u16(block + 0x1E), high = g.tasks.u16(block + 0x20);
  if (high > 128) damaged();
  ULONG a = 0, b = 0, c = 0;
  auto page = [&](ULONG e) {
    if (e == 0) return;
    if (e & 1) {
      const ULONG vpKa = g.pf.u32(static_cast<uint64_t>(e >> 12) * kFrameEntry);
      if (vpKa < g.vp.ka) damaged();
      if (g.vp.u32(vpKa - g.vp.ka) & kVpMapped)
        a += 4096;
      else
        b += 4096;
    } else {
      const ULONG n = e >> 12;
      if (n >= g.vpCount) damaged();
      if (g.vp.u8(static_cast<uint64_t>(n) * g.vpEntrySize) & kVpResident)
        b += 4096;
      else
        c += 4096;
    }
  };
  for (ULONG i = 0; i < low; ++i) page(g.sysPte.u32(pt + 4 * i));
  if (mode == 0) totals[0] += a, totals[1] += b, totals[2] += c, a = b = c = 0;
  for (ULONG i = 128 - high; i < 128; ++i) page(g.sysPte.u32(pt + 4 * i));
  if (mode == 0) totals[3] += a, totals[4] += b, totals[5] += c, a = b = c = 0;

  const ULONG q = ta + g.pidOffset;
  const USHORT vdmObj = g.tasks.u16(q + 2);
  const ULONG linear = g.tasks.u32(q + 6);
  if (vdmObj != 0 && linear != 0) {
    if (mode == 0) {
      if (linear < 0x60000000) damaged();
      const ULONG off = ((linear - 0x60000000) & ~0xC00u) >> 10;
      for (ULONG i = 0; i < 16; ++i) {
        const ULONG e = g.sysPte.u32(static_cast<uint64_t>(off) + 4 * i);
        if (e & 1)
          (i < 6 ? totals[1] : totals[4]) += 4096;
        else if ((e & ~0xFFFu) != 0x1000)
          totals[5] += 4096;
      }
    } else {
      const uint16_t *k = countersOf(vdmObj);
      a += (k[kMapped] & kMappedCount) * 4096;
      b += (k[kSharedResident] + k[kSystemResident] + k[kPrivateResident]) * 4096u;
      c += (k[kPrivateSwapped] + k[kSharedSwapped] + k[kSystemOther]) * 4096u;
    }
  }
  if (mode == 1) totals[0] += a, totals[1] += b, totals[2] += c;
}

// Lists a chain's objects into entries from `first` on; 122 when the room runs out.
ULONG objectList(USHORT head, USHORT filter, EP_PROCESS_INFO *info, ULONG first, USHORT *number) {
  ULONG written = 0, result = EP_OK;
  char *base = reinterpret_cast<char *>(info) + offsetof(EP_PROCESS_INFO, aObjects);
  walkChain(head, filter, [&](USHORT rec, USHORT lastObj) {
    if (written == g.room) {
      result = EP_ERR_ROOM;
      return false;
    }
    char *e = base + static_cast<size_t>(first + written) * kObjectEntry;
    const ULONG off = arenaOffset(rec);
    const uint16_t *c = countersOf(g.arena.u16(off + 0x10));
    const Sums s = sumsOf(c);
    USHORT flags = 0;
    if (lastObj) {
      const ULONG o = objectOffset(lastObj);
      flags = g.objects.u16(o + 4) & 0x1FFC;
      const USHORT nameCode = g.objects.u16(o + 8);
      ownerName(nameCode ? nameCode : g.objects.u16(o + 6));
    } else {
      // No object record yet: nothing to take the flags and the name from.
      std::strcpy(g.name, "Unknown");
    }
    BYTE kind = 0;
    if (c[kMapped] & kMappedCount) kind |= 1;
    if (c[kPrivateResident] | c[kPrivateSwapped] | c[kPrivateOther] | c[kSharedResident] | c[kSharedSwapped] |
        c[kSharedOther])
      kind |= 2;
    if (c[kSystemResident] | c[kSystemOther]) kind |= 4;
    put32(e, offsetof(EP_OBJECT_ENTRY, ulBase), g.arena.u32(off + 4) & ~0xFFFu);
    put16(e, offsetof(EP_OBJECT_ENTRY, usFlags), flags);
    e[offsetof(EP_OBJECT_ENTRY, bKind)] = static_cast<char>(kind);
    e[offsetof(EP_OBJECT_ENTRY, bReserved)] = 0;
    put32(e, offsetof(EP_OBJECT_ENTRY, ulFirstWord), g.arena.u32(off));
    put32(e, offsetof(EP_OBJECT_ENTRY, aulSums), s.s1);
    put32(e, offsetof(EP_OBJECT_ENTRY, aulSums) + 4, s.s2);
    put32(e, offsetof(EP_OBJECT_ENTRY, aulSums) + 8, s.s3);
    std::memcpy(e + offsetof(EP_OBJECT_ENTRY, szOwner), g.name, sizeof g.name);
    ++written;
    return true;
  });
  *number = static_cast<USHORT>(written);
  return result;
}

}  // namespace

ULONG generalInfo(EP_GENERAL_INFO *info) {
  if (!info) damaged();  // as a fault on the record would
  put32(info, offsetof(EP_GENERAL_INFO, ulMapped), 1);
  ULONG totals[6] = {};
  for (int i = 0; i < 6; ++i) put32(info, offsetof(EP_GENERAL_INFO, aulTotals) + 4 * i, 0);
  g.room = get32(info, offsetof(EP_GENERAL_INFO, ulEntries));
  put32(info, offsetof(EP_GENERAL_INFO, ulEntries), 0);
  ULONG size = 0;
  for (ULONG r = 0; r < g.rangeCount; ++r) size += g.ranges[r][0] - g.ranges[r][1];
  put32(info, offsetof(EP_GENERAL_INFO, ulMemorySize), size);
  put32(info, offsetof(EP_GENERAL_INFO, ulFlaggedFrames), flaggedFrames());

  Walk w;
  pageWalk(w);
  const size_t p = offsetof(EP_GENERAL_INFO, aulP2toP10);
  put32(info, offsetof(EP_GENERAL_INFO, ulP1), w.e);
  const ULONG pages[9] = {w.a + w.b, w.f + w.g, w.j, w.c, w.d, w.l, w.i, w.k, w.h};
  for (int i = 0; i < 9; ++i) put32(info, p + 4 * i, pages[i]);

  // The system arena's chain, up to and including the record that leads back to its head.
  const USHORT sys = systemArena();
  if (sys == 0) return EP_ERR_NO_ARENA;
  ULONG s1 = 0, s2 = 0, s3 = 0, steps = 0;
  for (USHORT rec = nextOf(sys);; rec = nextOf(rec)) {
    if (++steps > g.arenaCount) damaged();
    const uint16_t *c = countersOf(objectOf(rec));
    s1 += c[kMapped];
    s2 += c[kPrivateSwapped] + c[kSharedSwapped] + c[kSystemOther];
    s3 += c[kSharedResident] + c[kSystemResident] + c[kPrivateResident];
    if (nextOf(rec) == sys) break;
  }
  put32(info, offsetof(EP_GENERAL_INFO, aulSystem), s1);
  put32(info, offsetof(EP_GENERAL_INFO, aulSystem) + 4, s2);
  put32(info, offsetof(EP_GENERAL_INFO, aulSystem) + 8, s3);

  totals[3] += chainSums(g.sharedArena, 0xFFFF, info, offsetof(EP_GENERAL_INFO, aulShared));

  // One entry per process.
  ULONG result = EP_OK, written = 0;
  char *entries = reinterpret_cast<char *>(info) + offsetof(EP_GENERAL_INFO, aProcesses);
  for (ULONG n = 1; n <= g.objectCount; ++n) {
    ULONG ta = 0;
    if (!taskAreaOf(n, &ta) || g.tasks.u32(ta + 0x48) == 0) continue;
    if (written == g.room) {
      result = EP_ERR_ROOM;
      break;
    }
    char *e = entries + static_cast<size_t>(written) * kProcessEntry;
    const ULONG q = ta + g.pidOffset;
    put16(e, offsetof(EP_PROCESS_ENTRY, usPid), g.tasks.u16(q + 0x20));
    put16(e, offsetof(EP_PROCESS_ENTRY, usNext), g.tasks.u16(q + 0x22));
    totals[0] += chainSums(processArena(ta), 0, e, offsetof(EP_PROCESS_ENTRY, aulPrivate));
    chainSums(g.sharedArena, static_cast<USHORT>(n), e, offsetof(EP_PROCESS_ENTRY, aulShared));
    // The module name as a string copy would leave it: whole (up to 13 characters and its
    // NUL, which the record has room for), then cut after 9.
    ownerName(static_cast<USHORT>(n));
    std::memcpy(e + offsetof(EP_PROCESS_ENTRY, szName), g.name, std::strlen(g.name) + 1);
    e[offsetof(EP_PROCESS_ENTRY, szName) + 9] = '\0';
    processPages(ta, totals, 0);
    ++written;
    put32(info, offsetof(EP_GENERAL_INFO, ulEntries), written);
  }
  totals[0] += 2256 * written;
  totals[1] += 4096 * written;
  for (int i = 0; i < 6; ++i) put32(info, offsetof(EP_GENERAL_INFO, aulTotals) + 4 * i, totals[i]);

  // The allocation bitmap.
  if (g.bitmapKa < g.bitmapObj.ka) damaged();
  const uint64_t at = g.bitmapKa - g.bitmapObj.ka;
  const ULONG bytes = g.bitmapBits / 8;
  const uint8_t *bits = bytes ? g.bitmapObj.at(at, bytes) : nullptr;
  ULONG ones = 0, high = 0;
  for (ULONG i = 0; i < bytes; ++i)
    for (ULONG bit = 0; bit < 8; ++bit)
      if (bits[i] & (1u << bit)) ++ones, high = i * 8 + bit + 1;
  put32(info, offsetof(EP_GENERAL_INFO, ulBitmapBits), g.bitmapBits);
  put32(info, offsetof(EP_GENERAL_INFO, ulBitmapOnes), ones);
  put32(info, offsetof(EP_GENERAL_INFO, ulBitmapHigh), high);
  return result;
}

ULONG processInfo(USHORT pid, EP_PROCESS_INFO *info) {
  if (!info) damaged();  // as a fault on the record would
  Walk w;
  pageWalk(w);
  g.room = EP_MAX_OBJECTS;
  for (ULONG n = 1; n <= g.objectCount; ++n) {
    ULONG ta = 0;
    if (!taskAreaOf(n, &ta)) continue;
    for (int i = 0; i < 3; ++i) put32(info, offsetof(EP_PROCESS_INFO, aulTotals) + 4 * i, 0);
    if (g.tasks.u16(ta + g.pidOffset + 0x20) != pid) continue;

    USHORT nPrivate = 0, nShared = 0;
    ULONG r = objectList(processArena(ta), 0, info, 0, &nPrivate);
    put16(info, offsetof(EP_PROCESS_INFO, usPrivate), nPrivate);
    if (r == EP_ERR_ROOM) {
      put16(info, offsetof(EP_PROCESS_INFO, usShared), 0);
      return r;
    }
    g.room -= nPrivate;
    r = objectList(g.sharedArena, static_cast<USHORT>(n), info, nPrivate, &nShared);
    put16(info, offsetof(EP_PROCESS_INFO, usShared), nShared);
    if (r == EP_ERR_ROOM) return r;

    // Process totals.
    ULONG totals[3] = {2256, 4096, 0};
    const ULONG count = static_cast<ULONG>(nPrivate) + nShared;
    totals[0] += 38 * count + 5 * nShared;
    const char *entries = reinterpret_cast<const char *>(info) + offsetof(EP_PROCESS_INFO, aObjects);
    for (ULONG i = 0; i < count; ++i) {
      const char *e = entries + static_cast<size_t>(i) * kObjectEntry;
      const ULONG s1 = get32(e, offsetof(EP_OBJECT_ENTRY, aulSums));
      const ULONG s2 = get32(e, offsetof(EP_OBJECT_ENTRY, aulSums) + 4);
      const ULONG s3 = get32(e, offsetof(EP_OBJECT_ENTRY, aulSums) + 8);
      totals[0] += 12 * s1 + (s1 + s2 + s3) * g.vpEntrySize;
    }
    processPages(ta, totals, 1);
    for (int i = 0; i < 3; ++i) put32(info, offsetof(EP_PROCESS_INFO, aulTotals) + 4 * i, totals[i]);
    return EP_OK;
  }
  return EP_ERR_NO_PROCESS;
}

}  // namespace syspeek
