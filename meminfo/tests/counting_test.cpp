// Page counting: the virtual-page walk and its ten counters, physical ranges and flagged
// frames, the allocation bitmap, the system arena, and the totals of processes.
#include "speektest.hpp"

namespace speektest {
namespace {

struct PageCase {
  const char *what;
  USHORT flags;
  ULONG frame;
  USHORT w;
  uint8_t b7, b8;
  std::array<ULONG, 11> p;    // P1..P10 at 1..10
  std::array<ULONG, 3> sums;  // the object's three sums
  BYTE kind;
};

// One page of one private object, counted by the general walk and by the object list.
TEST(PageWalk, EachFlagCombinationLandsInItsCounters) {
  const PageCase cases[] = {
      // flags 0x100: c3 (A or B), c4 (C), c5 (D)
      {"0x100 with 0x08", 0x108, 5, 1, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      {"0x100 with 0x10", 0x110, 5, 1, 1, 1, {0, 0, 1}, {1, 0, 0}, 2},
      {"0x100 with 0x20", 0x120, 5, 1, 0, 0, {0, 0, 0, 0, 0, 1}, {0, 1, 0}, 2},
      {"0x100 alone", 0x100, 5, 1, 0, 0, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 1}, 2},
      {"0x100 before 0x400", 0x508, 5, 1, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      // flags 0x400: c8 (E) only with 0x10 and a frame
      {"0x400 with 0x10", 0x410, 5, 1, 0, 0, {0, 1}, {1, 0, 0}, 1},
      {"0x400 with 0x10 in frame 0", 0x410, 0, 1, 0, 0, {}, {0, 0, 0}, 0},
      {"0x400 without 0x10", 0x408, 5, 1, 0, 0, {}, {0, 0, 0}, 0},
      {"0x400 before 0x800", 0xC10, 5, 1, 0, 0, {0, 1}, {1, 0, 0}, 1},
      // flags 0x800: c6 (F, or G with H and I), c7 (J)
      {"0x800 with 0x08", 0x808, 5, 1, 1, 1, {0, 0, 0, 1}, {1, 0, 0}, 4},
      {"0x800 with 0x10", 0x810, 5, 1, 0, 0, {0, 0, 0, 1}, {1, 0, 0}, 4},
      {"0x800 with 0x10, byte 7", 0x810, 5, 1, 1, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0}, 4},
      {"0x800 with 0x10, byte 8", 0x810, 5, 1, 0, 1, {0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0}, 4},
      {"0x800 with 0x20", 0x820, 5, 1, 0, 0, {0, 0, 0, 0, 1}, {0, 1, 0}, 4},
      // none of them: c0 (A, or B with K and L), c1 (C), c2 (D)
      {"0x08", 0x008, 5, 1, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      {"0x10", 0x010, 5, 1, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      {"0x10, byte 7", 0x010, 5, 1, 1, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0}, 2},
      {"0x10, byte 8", 0x010, 5, 1, 0, 1, {0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0}, 2},
      {"0x20", 0x020, 5, 1, 0, 0, {0, 0, 0, 0, 0, 1}, {0, 1, 0}, 2},
      {"no flags", 0x000, 5, 1, 0, 0, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 1}, 2},
      {"the highest frame", 0x008, 0xFFF, 1, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      {"word 0xFFF", 0x008, 5, 0xFFF, 0, 0, {0, 0, 1}, {1, 0, 0}, 2},
      // skipped entries
      {"word 0", 0x008, 5, 0, 0, 0, {}, {0, 0, 0}, 0},
      {"word 0x1000", 0x008, 5, 0x1000, 0, 0, {}, {0, 0, 0}, 0},
      {"a frame above the highest", 0x008, 0x1000, 1, 0, 0, {}, {0, 0, 0}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    StandardKernel k;
    USHORT obj = k.b.addObject(0x00400000, 0, 0xFF75);
    k.b.addPrivate(k.shell, 0x00400000, 1, obj);
    k.b.addPage(obj, c.flags, c.frame, c.w);
    if (c.frame < 0x10000) k.b.setFrame(c.frame, false, c.b7, c.b8);
    m.install(k.b);

    General g = generalInfo(4);
    ASSERT_EQ(g.rc, EP_OK);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(g.p[i], c.p[i]) << "P" << i;
    EXPECT_EQ(g.procs[0].priv, c.sums);

    Process p = processInfo(0x11);
    ASSERT_EQ(p.rc, EP_OK);
    ASSERT_EQ(p.objects.size(), 1u);
    EXPECT_EQ(p.objects[0].sums, c.sums);
    EXPECT_EQ(p.objects[0].kind, c.kind);
  }
}

TEST(PageWalk, EntriesOfNoObjectOrAnUnknownOneAreSkipped) {
  Machine m;
  StandardKernel k;
  KernelBuilder &b = k.b;
  USHORT obj = b.addObject(0x00400000, 0, 0xFF75);
  b.addPrivate(k.shell, 0x00400000, 1, obj);
  b.addPage(obj, 0x008, 5);
  b.addPage(0, 0x008, 5);
  // The object count comes from the table's committed pages, zero records included.
  const ULONG committed = (0x20 + b.objectCount() * 16 + 4095) / 4096 * 4096;
  const auto count = static_cast<USHORT>((committed - 0x20) / 16);
  b.addPage(count, 0x008, 5);  // a zero record: counted, but in no chain
  b.addPage(static_cast<USHORT>(count + 1), 0x008, 5);
  b.addPage(0xFFFF, 0x008, 5);
  m.install(b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.p[2], 2u) << "only the pages of objects within the table";
}

TEST(PhysicalRanges, MemorySizeAndFlaggedFramesWithInclusiveEnds) {
  Machine m;
  StandardKernel k;
  k.b.setRanges({{0x30, 0x20}, {0xFFF, 0x100}});
  for (ULONG f : {0x1Fu, 0x20u, 0x25u, 0x30u, 0x31u, 0x50u, 0xFFu, 0x100u, 0xFFFu}) k.b.setFrame(f, true);
  k.b.setFrame(0x26, false, 0xFF, 0xFF);  // other bits of the frame entry do not count
  m.install(k.b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.memorySize, 0x10u + 0xEFFu);
  EXPECT_EQ(g.flaggedFrames, 5u) << "0x20, 0x25, 0x30, 0x100 and 0xFFF";
  EXPECT_EQ(g.mapped, 1u);
}

TEST(PhysicalRanges, TheHighestFrameIsTheLowWordOfTheLastRange) {
  Machine m;
  StandardKernel k;
  k.b.setRanges({{0xFFF, 0}, {0x10100, 0x10000}});  // highest frame 0x100
  USHORT obj = k.b.addObject(0x00400000, 0, 0xFF75);
  k.b.addPrivate(k.shell, 0x00400000, 1, obj);
  k.b.addPage(obj, 0x008, 0x100);
  for (ULONG f : {0x101u, 0xFFFu, 0x10050u}) k.b.addPage(obj, 0x008, f);
  k.b.setFrame(0x10100, true);  // the flagged-frame count still goes up to the first word
  m.install(k.b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.p[2], 1u) << "only the page in frame 0x100";
  EXPECT_EQ(g.memorySize, 0xFFFu + 0x100u);
  EXPECT_EQ(g.flaggedFrames, 1u);
}

TEST(PhysicalRanges, FlaggedFramesAreCountedIn16Bits) {
  Machine m;
  StandardKernel k;
  k.b.setRanges({{0xFFFF, 0}});
  for (ULONG f = 0; f <= 0xFFFF; ++f) k.b.setFrame(f, true);
  m.install(k.b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.flaggedFrames, 0u) << "65,536 flagged frames wrap to 0";
}

TEST(AllocationBitmap, OnesAndTheHighestOne) {
  struct Case {
    const char *what;
    ULONG bits;
    std::vector<uint8_t> bytes;
    ULONG ones, high;
  } cases[] = {
      {"empty", 64, std::vector<uint8_t>(8, 0), 0, 0},
      {"bit 0", 64, {0x01, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
      {"bits scanned from 0 to 7", 16, {0x80, 0x03}, 3, 10},
      {"bits past the whole bytes are not scanned", 12, {0x01, 0xFF}, 1, 1},
      {"no whole byte", 7, {0xFF}, 0, 0},
      {"all set", 24, {0xFF, 0xFF, 0xFF}, 24, 24},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    StandardKernel k;
    k.b.setBitmap(c.bits, c.bytes);
    m.install(k.b);
    General g = generalInfo(4);
    ASSERT_EQ(g.rc, EP_OK);
    EXPECT_EQ(g.bitmapBits, c.bits);
    EXPECT_EQ(g.bitmapOnes, c.ones);
    EXPECT_EQ(g.bitmapHigh, c.high);
  }
}

TEST(SystemArena, SumsOverItsChainWithTheWholeResidentCount) {
  Machine m;
  StandardKernel k;
  KernelBuilder &b = k.b;
  USHORT sysObj = b.addObject(0x00500000, 0, 0xFF90);
  b.addSystem(0x00500000, 1, sysObj);
  // 0x8001 resident pages: the system sum takes all 16 bits, object sums leave bit 15 out.
  for (int i = 0; i < 0x8001; ++i) b.addPage(sysObj, 0x410, 1);
  b.addPage(sysObj, 0x800, 1);  // c7
  b.addPage(sysObj, 0x020, 1);  // c1
  b.addPage(sysObj, 0x108, 1);  // c3
  b.addPage(sysObj, 0x808, 1);  // c6
  b.addPage(sysObj, 0x008, 1);  // c0
  b.addPage(sysObj, 0x100, 1);  // c5: in no system sum
  // The same object in a process's chain too.
  b.addPrivate(k.shell, 0x00500000, 1, sysObj);
  // Pages of an object outside the system chain are not summed.
  USHORT other = b.addObject(0x00600000, 0, 0xFF90);
  b.addPage(other, 0x410, 1);
  m.install(b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  EXPECT_EQ(g.s[0], 0x8001u);
  EXPECT_EQ(g.s[1], 2u);
  EXPECT_EQ(g.s[2], 3u);
  EXPECT_EQ(g.p[1], 0x8002u);
  EXPECT_EQ(g.procs[0].priv[0], 1u + 3u) << "(c8 without bit 15) + c3 + c6 + c0";

  Process p = processInfo(0x11);
  ASSERT_EQ(p.rc, EP_OK);
  ASSERT_EQ(p.objects.size(), 1u);
  EXPECT_EQ(p.objects[0].sums, (std::array<ULONG, 3>{4, 2, 1}));
  EXPECT_EQ(p.objects[0].kind, 1 | 2 | 4);
}

TEST(SystemArena, WithoutOneGeneralInfoStopsWithFFFC) {
  Machine m;
  StandardKernel k;
  k.b.omitSystemArena();
  USHORT obj = k.b.addObject(0x00400000, 0, 0xFF75);
  k.b.addPrivate(k.shell, 0x00400000, 1, obj);
  k.b.addPage(obj, 0x008, 5);
  m.install(k.b);
  General g = generalInfo(4);
  EXPECT_EQ(g.rc, EP_ERR_NO_ARENA);
  EXPECT_EQ(g.mapped, 1u);
  EXPECT_EQ(g.p[2], 1u) << "the page walk came first";
  EXPECT_EQ(g.entries, 0u);
  EXPECT_EQ(processInfo(0x11).rc, EP_OK) << "the process list does not need the system arena";
}

// One process with private and shared objects, page tables and a VDM area, worked out by
// hand for both exports.
class Totals : public ::testing::Test {
 protected:
  void SetUp() override {
    KernelBuilder &b = k.b;
    objA = b.addObject(0x00010000, 0, 0xFF75);
    b.addPrivate(k.shell, 0x00010000, 2, objA);
    b.addPrivate(k.shell, 0x00012000, 1, 0);  // a continuation of objA
    b.addPage(objA, 0x008, 5);
    b.addPage(objA, 0x008, 6);  // c0 = 2
    b.addPage(objA, 0x020, 7);  // c1 = 1
    USHORT objS = b.addObject(0x1A000000, 0, 0xFFF7);
    b.addShared(0x1A000000, 1, objS, {k.shell});
    b.addPage(objS, 0x000, 8);  // c2 = 1
    // Page-table entries: present frames whose entries have 0x400 or not, entries not
    // present by virtual-page number with 0x10 in their first byte or not, and 0.
    ULONG resident = b.addPage(0, 0x400, 100);
    ULONG present = b.addPage(0, 0x000, 101);
    ULONG swapped = b.addPage(0, 0x010, 0);
    ULONG other = b.addPage(0, 0x000, 0);
    (void)resident, (void)present;
    b.setPageTable(k.shell, {100u << 12 | 1, 101u << 12 | 1, swapped << 12, other << 12, 0}, {100u << 12 | 1});
    // The VDM area: present entries among the first six and after, one not present with
    // page 0x2000, one with 0, the others with page 0x1000 (not counted).
    std::vector<ULONG> area(16, 0x1000);
    area[0] = 0x5001;
    area[7] = 0x6001;
    area[2] = 0x2000;
    area[3] = 0;
    b.setVdm(k.shell, objA, 0x60010000, area);
  }

  StandardKernel k;
  USHORT objA = 0;
};

TEST_F(Totals, GeneralInfoTotals) {
  Machine m;
  m.install(k.b);
  General g = generalInfo(4);
  ASSERT_EQ(g.rc, EP_OK);
  ASSERT_EQ(g.entries, 3u);
  EXPECT_EQ(g.procs[0].priv, (std::array<ULONG, 3>{2, 1, 0}));
  EXPECT_EQ(g.procs[0].shared, (std::array<ULONG, 3>{0, 0, 1}));
  EXPECT_EQ(g.procs[1].shared, (std::array<ULONG, 3>{0, 0, 0})) << "the shared object is not used by it";
  EXPECT_EQ(g.z, (std::array<ULONG, 3>{0, 0, 1}));
  // T1: private chain (2 records, sums 2/1/0: 38*2 + 3*10 + 12*2 = 130), the low part's
  // resident page, and 2256 per process.
  EXPECT_EQ(g.t[1], 130u + 4096 + 3 * 2256);
  EXPECT_EQ(g.t[2], 8192u + 4096 + 3 * 4096) << "low part, VDM entry 0, 4096 per process";
  EXPECT_EQ(g.t[3], 4096u);
  EXPECT_EQ(g.t[4], 53u + 4096) << "shared chain (38 + 5 + 10) and the high part";
  EXPECT_EQ(g.t[5], 4096u) << "VDM entry 7";
  EXPECT_EQ(g.t[6], 8192u) << "VDM entries 2 and 3";
}

TEST_F(Totals, ProcessInfoTotals) {
  Machine m;
  m.install(k.b);
  Process p = processInfo(0x11);
  ASSERT_EQ(p.rc, EP_OK);
  ASSERT_EQ(p.nPrivate, 2);
  ASSERT_EQ(p.nShared, 1);
  // U1: 2256, 38 per entry and 5 per shared one, 12 * s1 + (s1 + s2 + s3) * 10 per entry
  // (54, 0 and 10), and the resident pages of the page tables (two).
  EXPECT_EQ(p.u[1], 2256u + 38 * 3 + 5 + 54 + 0 + 10 + 8192);
  // U2: 4096, the present pages without 0x400 and those swapped with 0x10 (two), and the
  // VDM object's c3 + c6 + c0 (two) pages.
  EXPECT_EQ(p.u[2], 4096u + 8192 + 8192);
  // U3: the other swapped page and the VDM object's c1 + c4 + c7 (one) page.
  EXPECT_EQ(p.u[3], 4096u + 4096);
}

}  // namespace
}  // namespace speektest
