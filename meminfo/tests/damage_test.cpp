// Damaged kernel tables: numbers and addresses outside their tables, chains that never end
// and name lookups that go round in circles give 0xFFFE (and terminate); and nothing the
// driver mapped stays mapped, also when a kernel object shows up twice.
#include <functional>

#include "speektest.hpp"

namespace speektest {
namespace {

// The standard kernel with a private chain of two records and a shared object for the
// shell, plus a VDM process area, before a damage is done to it.
struct Damageable {
  // The two private records share object A, so the shell has a chain of two links whose numbers a
  // case can bend. The shared object belongs to the context of the LONGNAME process, which gives
  // the context cases a record to damage.
  Damageable() {
    KernelBuilder &b = k.b;
    objA = b.addObject(0x00010000, 0, 0xFF75);
    r1 = b.addPrivate(k.shell, 0x00010000, 1, objA);
    r2 = b.addPrivate(k.shell, 0x00020000, 1, objA);
    USHORT objS = b.addObject(0x1A000000, 0, 0xFFF7);
    shared = b.addShared(0x1A000000, 1, objS, {k.longName});
    b.addPage(objA, 0x008, 5);
  }
  // The record numbers below are kept because a case needs them after the build, to ask the
  // builder for the address of the record it wants to overwrite.
  StandardKernel k;
  USHORT objA = 0, r1 = 0, r2 = 0, shared = 0;
};

using KB = KernelBuilder;

struct DamageCase {
  const char *what;
  std::function<void(Damageable &)> before;                // changes to the builder
  std::function<void(Damageable &, KernelImage &)> after;  // changes to the built image
  // The two results are given apart because a damage may touch tables that one call reads and the
  // other does not. EP_OK in one column demands that this call still succeeds with the damage in
  // place.
  ULONG general, process;                                  // results of both calls
};

// A case changes one thing in an otherwise good kernel and then makes both calls on the same
// image. Since generalInfo and processInfo check for left mappings themselves, a refused table is
// also a test of the cleanup on that way out.
TEST(DamagedTables, AreReportedAsFFFE) {
  const ULONG X = EP_ERR_ACCESS;
  auto none = [](Damageable &) {};
  auto same = [](Damageable &, KernelImage &) {};
  const DamageCase cases[] = {
      {"a physical range that ends at 0xFFFFFFFF",
       [](Damageable &d) {
         // Each pair gives the end of a range first and its start second. The second end is the
         // largest ULONG, so adding one to it gives 0 and a loop up to and including it would not
         // end by comparison alone.
         d.k.b.setRanges({{0xFFF, 0}, {0xFFFFFFFF, 0xFFFFFFF0}});
       },
       same, X, EP_OK},
      {"an arena record's object number beyond the object table", none,
       [](Damageable &d, KernelImage &img) { img.put16(d.k.b.arenaRecord(d.r2) + 0x10, 0xFFF0); }, X, X},
      {"a VDM object number beyond the counters", [](Damageable &d) { d.k.b.setVdm(d.k.shell, 0xFFF0, 0x60010000); },
       same, EP_OK, X},
      {"a VDM area below 0x60000000", [](Damageable &d) { d.k.b.setVdm(d.k.shell, d.objA, 0x50000000); }, same, X,
       EP_OK},
      {"a process named by its own task area",
       [](Damageable &d) {
         // The task area is the next object to be added, so its number can be told before it
         // exists: with 20 objects it is 21. Given as the module, it leads the name lookup back to
         // the object it began with.
         auto self = static_cast<USHORT>(d.k.b.objectCount() + 1);
         d.k.b.addProcess(0x66, self);
       },
       same, X, EP_OK},
      {"two processes named by each other",
       [](Damageable &d) {
         // The first process names an object that is added one line later, the second names the
         // first. This needs addProcess to add exactly one object, or first + 1 would be some
         // other object and the circle would not close.
         auto first = static_cast<USHORT>(d.k.b.objectCount() + 1);
         d.k.b.addProcess(0x66, static_cast<USHORT>(first + 1));
         d.k.b.addProcess(0x77, first);
       },
       same, X, EP_OK},
      {"an owner code beyond the object table",
       [](Damageable &d) { d.k.b.addPrivate(d.k.shell, 0x00030000, 1, d.k.b.addObject(0x30000, 0, 0xFF2D)); }, same,
       EP_OK, X},
      {"an arena pointer below the arena", none,
       [](Damageable &d, KernelImage &img) { img.put32(d.k.b.taskArea(d.k.shell) + 0x48, 0x1000); }, X, X},
      {"an arena pointer past the arena's records", none,
       [](Damageable &d, KernelImage &img) { img.put32(d.k.b.taskArea(d.k.shell) + 0x48, KB::kArena + 0x100000); }, X,
       X},
      {"a private chain that never returns to its head", none,
       [](Damageable &d, KernelImage &img) { img.put16(d.k.b.arenaRecord(d.r2) + 8, d.r1); }, X, X},
      {"a next number beyond the arena", none,
       [](Damageable &d, KernelImage &img) { img.put16(d.k.b.arenaRecord(d.r1) + 8, 0xFFF0); }, X, X},
      {"a system chain that never returns to its head", none,
       [](Damageable &d, KernelImage &img) {
         // The last record of the chain (the object table's) leads to the first again.
         const KernelBuilder &b = d.k.b;
         // Offset 8 holds a record's next number. The number copied from the head is that of the
         // first record, so the loop closes behind the head and a walk that waits for the head
         // would go round without end.
         img.put16(b.arenaRecord(1) + 8, img.get16(b.arenaRecord(b.systemArenaRecord()) + 8));
       },
       X, EP_OK},
      {"a circular context chain", none,
       [](Damageable &d, KernelImage &img) {
         // The word at 0x12 of a shared arena record is the number of its first context record.
         // Writing that number into the context record's own link makes the shortest possible
         // circle, one record long.
         const USHORT ctx = img.get16(d.k.b.arenaRecord(d.shared) + 0x12);
         img.put16(d.k.b.contextRecord(ctx), ctx);
       },
       X, X},
      {"a context number beyond the context records", none,
       [](Damageable &d, KernelImage &img) { img.put16(d.k.b.arenaRecord(d.shared) + 0x12, 0xFFF0); }, X, X},
      {"more than 128 high page-table entries", none,
       [](Damageable &d, KernelImage &img) { img.put16(d.k.b.taskArea(d.k.shell) + 0x80 + 0x20, 129); }, X, X},
      {"a page table below the system page tables", none,
       [](Damageable &d, KernelImage &img) { img.put32(d.k.b.taskArea(d.k.shell) + 0x84, 0x1000); }, X, X},
      {"a present page of a frame beyond the page-frame table",
       [](Damageable &d) { d.k.b.setPageTable(d.k.shell, {0xFFFFFu << 12 | 1}, {}); }, same, X, X},
      {"a swapped page beyond the virtual-page table",
       [](Damageable &d) { d.k.b.setPageTable(d.k.shell, {0xFFFFFu << 12}, {}); }, same, X, X},
      {"a module name outside the module heap", none,
       [](Damageable &d, KernelImage &img) {
         // The first dword of an object record is the address of the object, here the shell's
         // module record. The pointer to its name is the dword at +20 there, and 0x1000 lies
         // outside the module heap.
         const ULONG rec = img.get32(d.k.b.objectRecord(d.k.modShell));
         img.put32(rec + 20, 0x1000);
       },
       X, EP_OK},
      {"a bitmap before its object", none,
       [](Damageable &, KernelImage &img) { img.put32(KB::kBitmapInfo, KB::kBitmapObj - 0x100); }, X, EP_OK},
      {"a bitmap longer than its object", none,
       [](Damageable &, KernelImage &img) { img.put32(KB::kBitmapInfo + 4, 0x7FFFFFF8); }, X, EP_OK},
      {"a kernel object larger than the address space", none,
       [](Damageable &d, KernelImage &img) { img.put32(d.k.b.arenaRecord(3), 0x100000); }, X, X},
      {"no arena records at all", none, [](Damageable &, KernelImage &img) { img.decommit(KB::kArena, 0x1000); }, X, X},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    Damageable d;
    // The order matters: the builder is changed before the image is made from it, and the image
    // before it is installed. A change to the builder after build() would not reach this image.
    c.before(d);
    KernelImage img = d.k.b.build();
    c.after(d, img);
    m.install(img);
    // Room for eight is more than the five processes of the largest case, so a failure here cannot
    // come from a lack of room.
    EXPECT_EQ(generalInfo(8).rc, c.general);
    // 0x11 is the shell, the process whose task area, chain and page table the cases damage.
    EXPECT_EQ(processInfo(0x11).rc, c.process);
  }
}

// The first pair of calls gives the figures of the plain kernel, the second must repeat them with
// the doubled records. A table that was mapped or counted a second time would show as a left
// mapping or as a larger total.
TEST(Mappings, AKernelObjectFoundTwiceIsMappedOnce) {
  Machine m;
  Damageable d;
  // One bit is set in each of the two bytes, which makes the 2 ones expected after the doubling.
  d.k.b.setBitmap(16, {0x01, 0x80});
  m.install(d.k.b);
  General plain = generalInfo(8);
  ASSERT_EQ(plain.rc, EP_OK);
  Process plainP = processInfo(0x11);
  ASSERT_EQ(plainP.rc, EP_OK);

  // Every table object again, as a second record in the system chain.
  const std::pair<ULONG, USHORT> tables[] = {
      {KB::kContexts, memimg::kOwnerContexts},
      {KB::kVp, memimg::kOwnerVp},
      {KB::kPf, memimg::kOwnerPf},
      {KB::kTasks, memimg::kOwnerPtda},
      {KB::kModHeap, memimg::kOwnerModHeap},
      {KB::kSysPte, memimg::kOwnerSysPte},
      {KB::kBitmapObj, memimg::kOwnerBitmap},
  };
  // The builder is extended, not made anew, so the two runs differ in these seven records alone.
  for (const auto &t : tables) d.k.b.addKernelObject(t.first, 0, t.second);
  m.install(d.k.b);
  General twice = generalInfo(8);  // checks that nothing stays mapped
  ASSERT_EQ(twice.rc, EP_OK);
  EXPECT_EQ(twice.entries, plain.entries);
  EXPECT_EQ(twice.t, plain.t);
  EXPECT_EQ(twice.bitmapOnes, 2u);
  Process twiceP = processInfo(0x11);
  EXPECT_EQ(twiceP.rc, EP_OK);
  EXPECT_EQ(twiceP.nPrivate, plainP.nPrivate);
}

TEST(Mappings, ObjectsOutsideTheKernelRangeAreNotMapped) {
  // An object below 0x1FFF0000 with a table's owner code is not a kernel table.
  Machine m;
  Damageable d;
  // The owner code is that of the task-data areas, so a check of the code alone would take this
  // object for their table. Its address has to rule it out.
  d.k.b.addKernelObject(0x1FFF0000, 1, memimg::kOwnerPtda);
  m.install(d.k.b);
  General g = generalInfo(8);
  ASSERT_EQ(g.rc, EP_OK);
  // These are the three processes of the standard kernel; the added object brings no entry.
  EXPECT_EQ(g.entries, 3u);
}

}  // namespace
}  // namespace speektest
