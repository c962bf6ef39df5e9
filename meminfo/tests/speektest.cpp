/*
 * Makes the library's calls on behalf of the tests and turns the raw result records into plain
 * values. A test installs a kernel image in a Machine and then calls generalInfo or processInfo.
 * These fill a record with a known byte, make the 32-bit or the 16-bit call, check that no mapping
 * or exception registration is left, and read the fields by their offsets. A field the library did
 * not write therefore comes back as the fill pattern. A test with a handler of its own in the
 * chain cannot use them, since the check wants the chain empty.
 */
#include "speektest.hpp"

#include <cstddef>
#include <cstring>
#include <memory>

#include "tvxmemdrv.h"

namespace speektest {

namespace {

// Copies the bytes because the packed entries put ULONGs at odd places: the second process entry
// begins at 0x74 + 42 = 0x9E, so its first ULONG is at 0xA2, which is not aligned.
template <typename T>
T read(const uint8_t *rec, size_t off) {
  T v;
  std::memcpy(&v, rec + off, sizeof v);
  return v;
}

// Stops at max, so a name without an end zero does not run on into the next field.
std::string cString(const uint8_t *p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(reinterpret_cast<const char *>(p), n);
}

}  // namespace

// A failed save ends this function but not the test that called it. A second install in the same
// Machine writes to the same file name.
void Machine::install(const KernelImage &img) const { ASSERT_TRUE(img.save(root_.dir() + "/memdrv.img")); }

void expectReleased() {
  TVXMEMDRVSTATS s{};
  TxMemDrvQueryStats(&s);
  EXPECT_EQ(s.cMappings, 0u) << "a mapping of the driver was left behind";
  PTIB tib = nullptr;
  TxGetInfoBlocks(&tib, nullptr);
  EXPECT_EQ(tib->tib_pexchain, END_OF_CHAIN) << "the exception registration was left behind";
}

// Counts the opens that worked since the process began; a refused open does not add to it.
ULONG driverOpens() {
  TVXMEMDRVSTATS s{};
  TxMemDrvQueryStats(&s);
  return s.cOpens;
}

General generalInfo(ULONG room, bool via16) {
  std::vector<uint8_t> rec(EP_GENERAL_INFO_SIZE(room), kFill);
  // ulEntries goes both ways: it tells the library how many entries fit, and afterwards holds how
  // many were written.
  std::memcpy(rec.data() + offsetof(EP_GENERAL_INFO, ulEntries), &room, 4);
  auto *info = reinterpret_cast<EP_GENERAL_INFO *>(rec.data());
  General g;
  g.rc = via16 ? EP16_GET_GENERAL_INFO(TxFlatToFar16(info)) : EP_get_general_info(info);
  expectReleased();
  const uint8_t *r = rec.data();
  g.mapped = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulMapped));
  g.memorySize = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulMemorySize));
  g.flaggedFrames = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulFlaggedFrames));
  // The index follows the number in the field names, so P1 goes to p[1] and the nine values stored
  // elsewhere to p[2] up to p[10].
  g.p[1] = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulP1));
  for (int i = 0; i < 9; ++i) g.p[2 + i] = read<ULONG>(r, offsetof(EP_GENERAL_INFO, aulP2toP10) + 4 * i);
  for (int i = 0; i < 3; ++i) {
    g.s[i] = read<ULONG>(r, offsetof(EP_GENERAL_INFO, aulSystem) + 4 * i);
    g.z[i] = read<ULONG>(r, offsetof(EP_GENERAL_INFO, aulShared) + 4 * i);
  }
  for (int i = 0; i < 6; ++i) g.t[1 + i] = read<ULONG>(r, offsetof(EP_GENERAL_INFO, aulTotals) + 4 * i);
  g.bitmapBits = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulBitmapBits));
  g.bitmapOnes = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulBitmapOnes));
  g.bitmapHigh = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulBitmapHigh));
  g.entries = read<ULONG>(r, offsetof(EP_GENERAL_INFO, ulEntries));
  // The second condition keeps the loop inside the buffer whatever count comes back. If a call
  // leaves ulEntries alone, it still holds the room and the entries read are fill bytes.
  for (ULONG i = 0; i < g.entries && i < room; ++i) {
    const uint8_t *e = r + offsetof(EP_GENERAL_INFO, aProcesses) + i * sizeof(EP_PROCESS_ENTRY);
    ProcessEntry pe;
    pe.pid = read<USHORT>(e, offsetof(EP_PROCESS_ENTRY, usPid));
    pe.next = read<USHORT>(e, offsetof(EP_PROCESS_ENTRY, usNext));
    for (int k = 0; k < 3; ++k) {
      pe.priv[k] = read<ULONG>(e, offsetof(EP_PROCESS_ENTRY, aulPrivate) + 4 * k);
      pe.shared[k] = read<ULONG>(e, offsetof(EP_PROCESS_ENTRY, aulShared) + 4 * k);
    }
    pe.name = cString(e + offsetof(EP_PROCESS_ENTRY, szName), 10);
    std::memcpy(pe.tail.data(), e + offsetof(EP_PROCESS_ENTRY, abNameTail), 4);
    g.procs.push_back(pe);
  }
  return g;
}

Process processInfo(USHORT pid, bool via16) {
  // Kept on the heap because the record is over 150 KB, a lot for a stack.
  auto rec = std::make_unique<std::array<uint8_t, sizeof(EP_PROCESS_INFO)>>();
  rec->fill(kFill);
  auto *info = reinterpret_cast<EP_PROCESS_INFO *>(rec->data());
  Process p;
  p.rc = via16 ? EP16_GET_PROCESS_INFO(pid, TxFlatToFar16(info)) : EP_get_process_info(pid, info);
  expectReleased();
  const uint8_t *r = rec->data();
  for (int i = 0; i < 3; ++i) p.u[1 + i] = read<ULONG>(r, offsetof(EP_PROCESS_INFO, aulTotals) + 4 * i);
  p.nPrivate = read<USHORT>(r, offsetof(EP_PROCESS_INFO, usPrivate));
  p.nShared = read<USHORT>(r, offsetof(EP_PROCESS_INFO, usShared));
  ULONG n = 0;
  // A count that still has the fill pattern was not written and must not be taken for 52685
  // objects.
  if (p.nPrivate != 0xCDCD) n += p.nPrivate;
  if (p.nShared != 0xCDCD) n += p.nShared;
  for (ULONG i = 0; i < n && i < EP_MAX_OBJECTS; ++i) {
    const uint8_t *e = r + offsetof(EP_PROCESS_INFO, aObjects) + i * sizeof(EP_OBJECT_ENTRY);
    ObjectEntry o;
    o.base = read<ULONG>(e, offsetof(EP_OBJECT_ENTRY, ulBase));
    o.flags = read<USHORT>(e, offsetof(EP_OBJECT_ENTRY, usFlags));
    o.kind = e[offsetof(EP_OBJECT_ENTRY, bKind)];
    o.reserved = e[offsetof(EP_OBJECT_ENTRY, bReserved)];
    o.firstWord = read<ULONG>(e, offsetof(EP_OBJECT_ENTRY, ulFirstWord));
    for (int k = 0; k < 3; ++k) o.sums[k] = read<ULONG>(e, offsetof(EP_OBJECT_ENTRY, aulSums) + 4 * k);
    o.owner = cString(e + offsetof(EP_OBJECT_ENTRY, szOwner), 14);
    p.objects.push_back(o);
  }
  return p;
}

// The modules come first because the processes are given their numbers. The VDM process gets
// module 0, and the library then reports it under the name VDM.
StandardKernel::StandardKernel(ULONG stride) : b(stride) {
  modShell = b.addModule("PMSHELL");
  modLong = b.addModule("LONGNAMEMODX");
  modOutside = b.addModuleOutsideHeap();
  shell = b.addProcess(0x0011, modShell, 0x0101);
  longName = b.addProcess(0x0022, modLong, 0x0202);
  vdm = b.addProcess(0x0033, 0, 0x0303);
}

}  // namespace speektest
