// Process entries of the general information, and the object lists of one process with
// their owner names; the room for entries and unknown processes.
#include "speektest.hpp"

namespace speektest {
namespace {

using Tail = std::array<uint8_t, 4>;
// Marks the bytes that the library must leave as they were before the call.
constexpr uint8_t F = kFill;

// The name field takes nine characters and a zero, and the tail shows what is written after it.
// LONGNAMEMODX loses its O to the zero at index 9, while D, X and the end zero stay in the tail.
// The longest name is cut to 13 characters first, so its tail ends in K, L, M and 0.
TEST(ProcessEntries, IdsWordsAndModuleNamesCutToNine) {
  Machine m;
  StandardKernel k;
  USHORT ten = k.b.addModule("TENCHARSAB");
  USHORT longer = k.b.addModule("ABCDEFGHIJKLMNOP");  // longer than a name buffer holds
  k.b.addProcess(0x0044, ten, 0x0404);
  k.b.addProcess(0x0055, longer, 0x0505);
  m.install(k.b);
  General g = generalInfo(8);
  ASSERT_EQ(g.rc, EP_OK);
  ASSERT_EQ(g.entries, 5u);
  struct Expect {
    USHORT pid, next;
    const char *name;
    Tail tail;
  } want[] = {
      {0x11, 0x101, "PMSHELL", {F, F, F, F}},
      {0x22, 0x202, "LONGNAMEM", {'D', 'X', 0, F}},
      {0x33, 0x303, "VDM", {F, F, F, F}},
      {0x44, 0x404, "TENCHARSA", {0, F, F, F}},
      {0x55, 0x505, "ABCDEFGHI", {'K', 'L', 'M', 0}},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(g.procs[i].pid, want[i].pid);
    EXPECT_EQ(g.procs[i].next, want[i].next);
    EXPECT_EQ(g.procs[i].name, want[i].name);
    EXPECT_EQ(g.procs[i].tail, want[i].tail);
  }
}

TEST(ProcessEntries, OnlyTaskAreasWithAnArenaInsideTheAreasCount) {
  Machine m;
  StandardKernel k;
  // The process keeps its task area and id but loses the pointer to its arena, and that alone
  // takes it out of the entries.
  k.b.clearArenaPointer(k.longName);
  // A task-data record outside the mapped areas is no process either.
  k.b.addObject(0x00700000, 0x8000, memimg::kOwnerPtda);
  m.install(k.b);
  General g = generalInfo(8);
  ASSERT_EQ(g.rc, EP_OK);
  ASSERT_EQ(g.entries, 2u);
  EXPECT_EQ(g.procs[0].pid, 0x11);
  EXPECT_EQ(g.procs[1].pid, 0x33);
  EXPECT_EQ(g.t[1], 2u * 2256) << "2256 per entry written";
  // Its own list is empty, not an error.
  Process p = processInfo(0x22);
  // The id is still found, so the result is an empty list and not EP_ERR_NO_PROCESS.
  EXPECT_EQ(p.rc, EP_OK);
  EXPECT_EQ(p.nPrivate, 0);
}

// The kernel has three processes. With less room the entries that fit are still written and
// counted, and the result is EP_ERR_ROOM; more room than needed changes nothing.
TEST(ProcessEntries, TheRoomForEntries) {
  struct Case {
    ULONG room, rc, entries;
  } cases[] = {{0, EP_ERR_ROOM, 0}, {1, EP_ERR_ROOM, 1}, {2, EP_ERR_ROOM, 2}, {3, EP_OK, 3}, {9, EP_OK, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.room);
    Machine m;
    StandardKernel k;
    k.b.setBitmap(8, {0x05});
    m.install(k.b);
    General g = generalInfo(c.room);
    EXPECT_EQ(g.rc, c.rc);
    EXPECT_EQ(g.entries, c.entries);
    EXPECT_EQ(g.procs.size(), c.entries);
    // The totals follow the entries written and not the processes there are: with room for 2 this
    // is 4512.
    EXPECT_EQ(g.t[1], c.entries * 2256);
    EXPECT_EQ(g.t[2], c.entries * 4096);
    EXPECT_EQ(g.bitmapOnes, 2u) << "the bitmap is read after the entries stop";
  }
}

// The shell's objects, one per way of naming an owner.
class ObjectLists : public ::testing::Test {
 protected:
  // The order of the calls is the order the tests expect in the list, so a new object must be
  // added to the table of expected values at the same place.
  void SetUp() override {
    KernelBuilder &b = k.b;
    const int p = k.shell;
    ULONG base = 0x00010000;
    auto add = [&](USHORT obj, ULONG pages) {
      b.addPrivate(p, base, pages, obj, 0x0F0);  // flag bits that are no part of the base
      base += 0x10000;
    };
    add(0, 1);  // before any object: nothing to take flags and a name from
    // Of these flags 0x1FFC comes out: bits 0, 1 and 15 are dropped.
    USHORT objA = b.addObject(0x00020000, 0x9FFF, 0xFF75);
    add(objA, 2);
    // Object number 0 means that the record goes on with the object before it, so it must follow
    // objA directly to get its flags and its name.
    add(0, 3);  // a continuation of objA
    // The fourth argument names a module. It goes before the name that the owner code 0xFF75 gives
    // by itself, which is infoseg.
    add(b.addObject(0x40000, 0x0004, 0xFF75, k.modLong), 1);
    add(b.addObject(0x50000, 0x0008, k.modOutside), 1);
    add(b.addObject(0x60000, 0x000C, 0), 1);
    // The owner is a valid object number, but that object is neither a module nor a process, so no
    // name can be found.
    add(b.addObject(0x70000, 0x0010, objA), 1);
    // With a process in place of a module the name is that of the process's own module, here
    // PMSHELL.
    add(b.addObject(0x80000, 0x0014, 0xFF75, b.processObject(k.shell)), 1);
    add(b.addObject(0x90000, 0x0018, 0xFF75, b.processObject(k.vdm)), 1);
    add(b.addObject(0xA0000, 0x001C, 0xFF2E), 1);
    add(b.addObject(0xB0000, 0x0020, 0xFFF8), 1);
    // The inner object looks like a task area but lies outside the mapped ones, so its process
    // cannot be read and the owner is Unknown.
    add(b.addObject(0xC0000, 0x0024, b.addObject(0x00700000, 0x8000, memimg::kOwnerPtda)), 1);
    b.addPage(objA, 0x008, 5);
    USHORT s1 = b.addObject(0x1A000000, 0x0100, 0xFFF7);
    USHORT s2 = b.addObject(0x1B000000, 0x0200, 0xFFF6);
    b.addShared(0x1A000000, 4, s1, {k.longName, k.shell});
    // The number is kept so that a test can clear the shared flag of this one record later.
    sharedOnlyLong = b.addShared(0x1B000000, 5, s2, {k.longName});
    b.addPage(s1, 0x410, 7);
  }

  StandardKernel k;
  USHORT sharedOnlyLong = 0;
};

TEST_F(ObjectLists, PrivateThenSharedWithOwnerNames) {
  Machine m;
  m.install(k.b);
  Process p = processInfo(0x11);
  ASSERT_EQ(p.rc, EP_OK);
  ASSERT_EQ(p.nPrivate, 12);
  ASSERT_EQ(p.nShared, 1);
  struct Expect {
    ULONG base;
    USHORT flags;
    // This is the number of pages given to addPrivate or addShared.
    ULONG firstWord;
    const char *owner;
  } want[] = {
      {0x10000, 0x0000, 1, "Unknown"},      {0x20000, 0x1FFC, 2, "infoseg"},      {0x30000, 0x1FFC, 3, "infoseg"},
      {0x40000, 0x0004, 1, "LONGNAMEMODX"}, {0x50000, 0x0008, 1, "doscalls"},     {0x60000, 0x000C, 1, "VDM"},
      {0x70000, 0x0010, 1, "Unknown"},      {0x80000, 0x0014, 1, "PMSHELL"},      {0x90000, 0x0018, 1, "VDM"},
      {0xA0000, 0x001C, 1, "demver"},       {0xB0000, 0x0020, 1, "ldrprlobject"}, {0xC0000, 0x0024, 1, "Unknown"},
      {0x1A000000, 0x0100, 4, "shrd"},
  };
  ASSERT_EQ(p.objects.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.objects[i].base, want[i].base);
    EXPECT_EQ(p.objects[i].flags, want[i].flags);
    EXPECT_EQ(p.objects[i].firstWord, want[i].firstWord);
    EXPECT_EQ(p.objects[i].owner, want[i].owner);
    // The record was filled with 0xCD before the call, so a 0 proves that the library writes this
    // byte.
    EXPECT_EQ(p.objects[i].reserved, 0);
  }
  EXPECT_EQ(p.objects[1].sums, (std::array<ULONG, 3>{1, 0, 0}));
  EXPECT_EQ(p.objects[2].sums, (std::array<ULONG, 3>{0, 0, 0})) << "a continuation has its own counts (of 0)";
  EXPECT_EQ(p.objects[12].sums, (std::array<ULONG, 3>{1, 0, 0}));
  EXPECT_EQ(p.objects[12].kind, 1);
}

TEST_F(ObjectLists, SharedObjectsAreThoseWhoseContextsNameTheProcess) {
  Machine m;
  m.install(k.b);
  Process p = processInfo(0x22);
  ASSERT_EQ(p.rc, EP_OK);
  EXPECT_EQ(p.nPrivate, 0);
  ASSERT_EQ(p.nShared, 2);
  EXPECT_EQ(p.objects[0].owner, "shrd");
  EXPECT_EQ(p.objects[1].owner, "getseg");
  // U1 counts 5 more bytes for each shared entry.
  EXPECT_EQ(p.u[1], 2256u + 38 * 2 + 5 * 2 + (12 * 1 + 1 * 10));

  // Without the shared flag a record is not the process's, whatever its contexts say.
  KernelImage img = k.b.build();
  // The word at +4 of an arena record holds its flags, and 0x200 is the shared one. The context
  // list stays as it is, so the flag alone makes the difference.
  const ULONG at = k.b.arenaRecord(sharedOnlyLong) + 4;
  img.put16(at, static_cast<uint16_t>(img.get16(at) & ~0x200));
  m.install(img);
  p = processInfo(0x22);
  ASSERT_EQ(p.rc, EP_OK);
  EXPECT_EQ(p.nShared, 1);
  General g = generalInfo(4);
  EXPECT_EQ(g.z, (std::array<ULONG, 3>{1, 0, 0})) << "the shared arena's own sums take every record";
}

TEST_F(ObjectLists, UnknownProcessesLeaveTheCountsAlone) {
  Machine m;
  m.install(k.b);
  Process p = processInfo(0x99);
  EXPECT_EQ(p.rc, EP_ERR_NO_PROCESS);
  // 0xCDCD is the fill pattern, so the counts were not written at all. A 0 would look like a
  // process without objects.
  EXPECT_EQ(p.nPrivate, 0xCDCD);
  EXPECT_EQ(p.nShared, 0xCDCD);
  EXPECT_EQ(p.u, (std::array<ULONG, 4>{0, 0, 0, 0})) << "the totals are cleared for every process looked at";
}

// The limit of 4096 holds for private and shared objects together. The first object too many ends
// the list with EP_ERR_ROOM, and those before it stay valid: 4095 and 2 give 4095 and 1.
TEST(ObjectRoom, AProcessWithMoreObjectsThanTheRecordHolds) {
  struct Case {
    int privateObjects, sharedObjects;
    ULONG rc;
    USHORT nPrivate, nShared;
  } cases[] = {
      {4096, 0, EP_OK, 4096, 0},
      {4097, 0, EP_ERR_ROOM, 4096, 0},
      {4095, 1, EP_OK, 4095, 1},
      {4095, 2, EP_ERR_ROOM, 4095, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.privateObjects << " + " << c.sharedObjects);
    Machine m;
    StandardKernel k;
    USHORT obj = k.b.addObject(0x00010000, 0, 0xFF75);
    // Only the first record carries the object and the others continue it, so thousands of records
    // need a single object.
    for (int i = 0; i < c.privateObjects; ++i) k.b.addPrivate(k.shell, 0x00010000 + i * 0x1000u, 1, i ? 0 : obj);
    for (int i = 0; i < c.sharedObjects; ++i) k.b.addShared(0x1A000000 + i * 0x1000u, 1, obj, {k.shell});
    m.install(k.b);
    Process p = processInfo(0x11);
    EXPECT_EQ(p.rc, c.rc);
    EXPECT_EQ(p.nPrivate, c.nPrivate);
    EXPECT_EQ(p.nShared, c.nShared);
    // Has to hold before back() is used, which is undefined on an empty list.
    ASSERT_EQ(p.objects.size(), static_cast<size_t>(c.nPrivate + c.nShared));
    // The last entry is the first shared object if one was stored, otherwise the last private one:
    // for 4096 it is 0x10000 + 4095 * 0x1000 = 0x100F000.
    EXPECT_EQ(p.objects.back().base,
              c.sharedObjects && c.nShared ? 0x1A000000u : 0x00010000u + (c.nPrivate - 1) * 0x1000u);
  }
}

}  // namespace
}  // namespace speektest
