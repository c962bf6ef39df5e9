// Internals of syspeek: the per-process state of a call, the mapped kernel tables and
// bounded reads from them.
#pragma once

#include <cstdint>
#include <cstring>

#include "syspeek.h"
#include "tarvex/tx.h"

namespace syspeek {

// Thrown when a kernel table is damaged: a number or address outside its table, a chain
// that does not end. The call's result is then EP_ERR_ACCESS.
struct Damaged {};
[[noreturn]] inline void damaged() { throw Damaged{}; }

// A kernel range mapped through the driver.
struct Map {
  ULONG address = 0;  // where the driver mapped it (0: not mapped)
  ULONG ka = 0;       // kernel linear address
  ULONG cb = 0;       // bytes mapped from address
  bool mapped() const { return address != 0; }
  const uint8_t *at(uint64_t off, uint64_t n) const {
    if (!address || off > cb || n > cb - off) damaged();
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address)) + off;
  }
  uint8_t u8(uint64_t off) const { return *at(off, 1); }
  uint16_t u16(uint64_t off) const {
    const uint8_t *p = at(off, 2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t u32(uint64_t off) const {
    const uint8_t *p = at(off, 4);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  // Whether a kernel address lies within the mapped range.
  bool holds(ULONG kaddr) const { return address && kaddr >= ka && kaddr - ka < cb; }
};

constexpr ULONG kArenaRecord = 22;
constexpr ULONG kObjectRecord = 16;
constexpr ULONG kContextRecord = 5;
constexpr ULONG kFrameEntry = 12;
constexpr ULONG kCounterEntry = 20;  // ten USHORT page counts per object

// Per-process state (no locks: calls must not overlap).
struct State {
  // The driver, opened once per process.
  HFILE driver = 0;
  bool open = false;
  // The mappings of one call.
  Map anchor, temp, arena, objects, contexts, vp, pf, modHeap, tasks, bitmapObj, sysPte;
  ULONG arenaCount = 0, objectCount = 0, contextCount = 0;
  ULONG vpSize = 0, vpCount = 0, highestFrame = 0;
  ULONG ranges[5][2] = {};
  ULONG rangeCount = 0;
  ULONG bitmapKa = 0, bitmapBits = 0;
  USHORT sharedArena = 0;
  uint16_t *counters = nullptr;  // (objectCount + 1) entries of ten counts
  // The layout check's findings.
  bool vp12 = false;  // 12-byte virtual-page entries
  ULONG vpEntrySize = 10, pidOffset = 0, nameOffset = 20;
  ULONG room = 0;  // capacity in force
  char name[14] = {};
};

extern State g;

// ---- driver.cpp ----
ULONG openDriver();
// Zeroes the data block, makes the request and applies the result rule.
ULONG driverRequest(ULONG function, ULONG *params, ULONG count, ULONG *address);
// Maps cb bytes at ka into m (a range already in m is released first).
ULONG mapKernel(ULONG ka, ULONG cb, Map &m);
void unmapKernel(Map &m);
// Committed bytes at the start of m, asked from a length of cb (0 when not committed).
ULONG committedSize(const Map &m, ULONG cb, ULONG *size);

// ---- tables.cpp ----
ULONG mapTables();
void releaseTables();
// Arena, object and context records by their 1-based number (damaged when out of range).
ULONG arenaOffset(ULONG n);
ULONG objectOffset(ULONG n);
ULONG contextOffset(ULONG n);
uint16_t *countersOf(ULONG obj);

// ---- owners.cpp ----
// The owner name of a code into g.name (NUL-ended, at most 13 characters).
void ownerName(USHORT code);

// ---- counting.cpp ----
ULONG generalInfo(EP_GENERAL_INFO *info);
ULONG processInfo(USHORT pid, EP_PROCESS_INFO *info);

// Little-endian stores into the caller's records.
inline void put16(void *rec, size_t off, uint16_t v) { std::memcpy(static_cast<char *>(rec) + off, &v, 2); }
inline void put32(void *rec, size_t off, uint32_t v) { std::memcpy(static_cast<char *>(rec) + off, &v, 4); }
inline uint32_t get32(const void *rec, size_t off) {
  uint32_t v;
  std::memcpy(&v, static_cast<const char *>(rec) + off, 4);
  return v;
}

}  // namespace syspeek
